/*
 * Turns Response values into HTTP/1.1 bytes, compresses bodies with gzip, zlib-deflate or brotli,
 * and builds Handler closures that a loopback server runs once per accepted Connection.
 * serialize_head and serialize_body together give the wire form, and send_response writes it in
 * one Connection::write. The well-behaved handler, serve, loops on read_request until the client
 * stops sending or asks to close. The others misbehave on purpose: they answer slowly, stay
 * silent, send a truncated body, or reset the connection.
 */
#include "support/http_responses.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <string_view>

#include "core/http_status.h"

#ifdef QUORVANE_TEST_HAVE_BROTLI
#include <brotli/encode.h>
#endif

namespace quorvane::test_support {

namespace {

// Header names are matched case-insensitively, so a test-given "content-length" counts as
// Content-Length and suppresses the automatic one. The size check comes first so std::equal only
// walks equal lengths.
bool has_header(const Response& response, std::string_view name) {
    return std::any_of(response.headers.begin(), response.headers.end(), [&](const auto& header) {
        return header.first.size() == name.size() &&
               std::equal(name.begin(), name.end(), header.first.begin(), [](char a, char b) {
                   return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
               });
    });
}

// windowBits 15 + 16 asks zlib for a gzip wrapper, plain 15 for a zlib one.
std::string zlib_encode(std::string_view data, int window_bits) {
    // Zero-initialising the stream leaves the allocator fields null, so zlib uses its default
    // allocator; level is best compression with memLevel 8.
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    // deflateBound gives the worst-case output size, which is what lets a single deflate call with
    // Z_FINISH complete the stream; the string is trimmed to total_out afterwards.
    std::string out(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
    // zlib's next_in is a non-const pointer, but deflate only reads the input.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    int result = deflate(&stream, Z_FINISH);
    // The stream is ended before the result is checked, so its memory is released on the throwing
    // path too.
    deflateEnd(&stream);
    if (result != Z_STREAM_END) throw std::runtime_error("deflate did not finish");
    out.resize(stream.total_out);
    return out;
}

bool send_response(Connection& connection, const Response& response) {
    return connection.write(serialize(response));
}

}  // namespace

// Falls back to "Status" for a code the standard lookup has no phrase for.
std::string reason_phrase(int status) {
    const std::string_view standard = standard_reason_phrase(status);
    return standard.empty() ? "Status" : std::string(standard);
}

// Explicit headers go out first, in their given order; a framing header is appended only if the
// test did not supply one. For example, a 5-byte body with no headers gains "Content-Length: 5".
std::string serialize_head(const Response& response) {
    std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " +
                       (response.reason.empty() ? reason_phrase(response.status) : response.reason) + "\r\n";
    for (const auto& [name, value] : response.headers) head += name + ": " + value + "\r\n";
    switch (response.framing) {
        case Framing::content_length:
            if (!has_header(response, "Content-Length"))
                head += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
            break;
        case Framing::chunked:
            if (!has_header(response, "Transfer-Encoding")) head += "Transfer-Encoding: chunked\r\n";
            break;
        // With no framing header, only the connection closing marks the end of the body, so the
        // check below adds "Connection: close".
        case Framing::until_close:
            break;
    }
    if ((response.close_connection || response.framing == Framing::until_close) && !has_header(response, "Connection"))
        head += "Connection: close\r\n";
    head += "\r\n";
    return head;
}

// Size lines are lowercase hex without leading zeros. A 5000-byte body with chunk size 4096 gives
// "1000", 4096 bytes, then "388", 904 bytes, then "0\r\n\r\n". An empty body gives just the
// terminator.
std::string chunked(std::string_view body, std::size_t chunk_size) {
    static const char* hex = "0123456789abcdef";
    // A chunk size of 0 would never shrink the body, so it is raised to 1.
    chunk_size = std::max<std::size_t>(chunk_size, 1);
    std::string out;
    while (!body.empty()) {
        auto n = std::min(chunk_size, body.size());
        std::string size_text;
        // Digits are produced from the low nibble up and inserted at the front; n is at least 1
        // here, so there is at least one digit.
        for (auto v = n; v; v >>= 4) size_text.insert(size_text.begin(), hex[v & 15]);
        out += size_text + "\r\n";
        out.append(body.substr(0, n));
        out += "\r\n";
        body.remove_prefix(n);
    }
    out += "0\r\n\r\n";
    return out;
}

std::string serialize_body(const Response& response) {
    return response.framing == Framing::chunked ? chunked(response.body, response.chunk_size) : response.body;
}

std::string serialize(const Response& response) { return serialize_head(response) + serialize_body(response); }

std::string gzip_encode(std::string_view data) { return zlib_encode(data, 15 + 16); }
std::string deflate_encode(std::string_view data) { return zlib_encode(data, 15); }

bool brotli_available() {
#ifdef QUORVANE_TEST_HAVE_BROTLI
    return true;
#else
    return false;
#endif
}

std::string brotli_encode([[maybe_unused]] std::string_view data) {
#ifdef QUORVANE_TEST_HAVE_BROTLI
    // A result of 0 means the library gave no bound; the input size plus 1024 bytes is used
    // instead.
    std::size_t size = BrotliEncoderMaxCompressedSize(data.size());
    if (size == 0) size = data.size() + 1024;
    std::string out(size, '\0');
    // size goes in as the buffer's capacity and comes back as the number of bytes written.
    if (!BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, data.size(),
                               reinterpret_cast<const uint8_t*>(data.data()), &size,
                               reinterpret_cast<uint8_t*>(out.data())))
        throw std::runtime_error("BrotliEncoderCompress failed");
    out.resize(size);
    return out;
#else
    throw std::runtime_error("built without a brotli encoder");
#endif
}

// Repeats a 56-byte line and cuts the last copy short: size 60 gives one full line plus "The ".
std::string filler(std::size_t size) {
    static const std::string_view line = "The quick brown fox jumps over the lazy dog 0123456789.\n";
    std::string out;
    out.reserve(size);
    while (out.size() < size) out.append(line.substr(0, std::min(line.size(), size - out.size())));
    return out;
}

// The result keeps the defaults, status 200 with Content-Length framing. An unknown coding throws
// before any header is set, and "br" throws inside brotli_encode when no encoder is built in.
Response encoded(std::string_view plain_body, std::string_view content_coding) {
    Response response;
    if (content_coding == "gzip")
        response.body = gzip_encode(plain_body);
    else if (content_coding == "deflate")
        response.body = deflate_encode(plain_body);
    else if (content_coding == "br")
        response.body = brotli_encode(plain_body);
    else
        throw std::invalid_argument("unknown content coding");
    response.header("Content-Encoding", std::string(content_coding));
    response.header("Content-Type", "text/plain");
    return response;
}

Handler serve(Response response) {
    // The router hands back a copy of the same response for every request.
    return serve(Router([response](const Request&) { return response; }));
}

// The connection ends when read_request yields nothing (EOF, timeout, stop or a bad request), when
// a write fails, or when either side signals close.
Handler serve(Router router) {
    return [router = std::move(router)](Connection& connection) {
        while (auto request = connection.read_request()) {
            Response response = router(*request);
            if (!send_response(connection, response)) return;
            if (response.close_connection || response.framing == Framing::until_close || request->wants_close())
                return;
        }
    };
}

Response redirect(int status, std::string location) {
    Response response;
    response.status = status;
    response.header("Location", std::move(location));
    response.body = "moved";
    return response;
}

Handler slow_body(Response response, std::size_t piece, std::chrono::milliseconds interval) {
    return [response = std::move(response), piece, interval](Connection& connection) {
        while (auto request = connection.read_request()) {
            // The head goes out at once, and only the body is dripped.
            if (!connection.write(serialize_head(response))) return;
            if (!connection.write_drip(serialize_body(response), piece, interval)) return;
            if (response.close_connection || request->wants_close()) return;
        }
    };
}

Handler delay_headers(Response response, std::chrono::milliseconds delay) {
    return [response = std::move(response), delay](Connection& connection) {
        while (auto request = connection.read_request()) {
            // sleep_for returns false when the server stops; nothing is sent then.
            if (!connection.sleep_for(delay)) return;
            if (!send_response(connection, response)) return;
            if (response.close_connection || request->wants_close()) return;
        }
    };
}

// Only one request is read. The sleep ends early when the server stops, and the server then closes
// the connection.
Handler never_answer() {
    return [](Connection& connection) {
        if (connection.read_request()) connection.sleep_for(std::chrono::minutes(10));
    };
}

Handler accept_and_hold() {
    return [](Connection& connection) { connection.sleep_for(std::chrono::minutes(10)); };
}

Handler close_after_headers(Response response) {
    return [response = std::move(response)](Connection& connection) {
        // After the handler returns, LoopbackServer::serve closes the connection, so the body
        // never arrives.
        if (connection.read_request()) connection.write(serialize_head(response));
    };
}

Handler short_body(Response response, std::size_t declared_length) {
    // Only headers named exactly "Content-Length" are removed. The new one makes serialize_head
    // add none, so a 3-byte body declared as 10 leaves the client 7 bytes short when the
    // connection closes.
    response.headers.erase(std::remove_if(response.headers.begin(), response.headers.end(),
                                          [](const auto& header) { return header.first == "Content-Length"; }),
                           response.headers.end());
    response.header("Content-Length", std::to_string(declared_length));
    response.framing = Framing::content_length;
    return [response = std::move(response)](Connection& connection) {
        if (connection.read_request()) connection.write(serialize(response));
    };
}

Handler reset_on_accept() {
    // Connection::reset closes with a zero linger, so the peer receives a RST instead of a FIN.
    return [](Connection& connection) { connection.reset(); };
}

Handler raw_reply(std::string bytes) {
    return [bytes = std::move(bytes)](Connection& connection) {
        if (connection.read_request()) connection.write(bytes);
    };
}

}  // namespace quorvane::test_support

#pragma once

// Building blocks for loopback servers: responses, content codings and
// ready-made handlers for the usual shapes of a server, good and bad.

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/loopback_server.h"

namespace quorvane::test_support {

enum class Framing {
    content_length,  // Content-Length: size of the body
    chunked,         // Transfer-Encoding: chunked
    until_close,     // neither; the body ends when the connection closes
};

struct Response {
    int status = 200;
    std::string reason;  // empty: the usual phrase for the status
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    Framing framing = Framing::content_length;
    std::size_t chunk_size = 4096;  // for chunked framing
    bool close_connection = false;  // adds "Connection: close" and closes after it

    Response& header(std::string name, std::string value) {
        headers.emplace_back(std::move(name), std::move(value));
        return *this;
    }
};

std::string reason_phrase(int status);

// Status line and header block, with the framing header unless a header of
// that name was given explicitly.
std::string serialize_head(const Response& response);
// The body as it goes on the wire for the response's framing.
std::string serialize_body(const Response& response);
std::string serialize(const Response& response);
std::string chunked(std::string_view body, std::size_t chunk_size);

// Content codings.
std::string gzip_encode(std::string_view data);
std::string deflate_encode(std::string_view data);  // zlib stream, as HTTP "deflate" means
bool brotli_available();
std::string brotli_encode(std::string_view data);  // throws when !brotli_available()

// `size` bytes of readable, compressible text.
std::string filler(std::size_t size);

// A response whose body carries `content_coding` ("gzip", "deflate", "br").
Response encoded(std::string_view plain_body, std::string_view content_coding);

using Router = std::function<Response(const Request&)>;

// Serves every request on the connection (keep-alive) until the client
// closes or asks to close.
Handler serve(Response response);
Handler serve(Router router);

// 301/302/307/308 to `location` for every request.
Response redirect(int status, std::string location);

// Headers at once (Content-Length of the whole body), then the body in
// `piece`-byte writes, `interval` apart. Keeps the connection.
Handler slow_body(Response response, std::size_t piece, std::chrono::milliseconds interval);
// Waits `delay` after each request before anything is sent.
Handler delay_headers(Response response, std::chrono::milliseconds delay);
// Reads the request and then holds the connection open, silent, until the server stops.
Handler never_answer();
// Accepts and holds the connection without reading anything.
Handler accept_and_hold();
// Sends the header block of `response` (its Content-Length included) and closes.
Handler close_after_headers(Response response);
// Declares `declared_length` bytes, sends the (shorter) body, then closes.
Handler short_body(Response response, std::size_t declared_length);
// Resets the connection (RST) as soon as it is accepted.
Handler reset_on_accept();
// Sends `bytes` verbatim after reading the request, then closes.
Handler raw_reply(std::string bytes);

}  // namespace quorvane::test_support

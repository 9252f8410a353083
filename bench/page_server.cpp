/*
 * Serves a fixed set of files over HTTP/1.1 from two loopback listeners, one per origin, on ports
 * the kernel picks. One acceptor thread polls both listeners and starts a thread per connection.
 * Each connection thread reads request heads in turn, and answer looks up (origin, path), picks a
 * precompressed body, waits out the configured delay and writes the response, which is then
 * appended to the log. mutex_ guards the files, log, counters, thread list and open descriptors,
 * and answering_ counts responses in flight so take_log can wait for them.
 */
#include "page_server.h"

#include <arpa/inet.h>
#include <brotli/encode.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "child_process.h"
#include "request_head.h"

namespace quorvane::bench {

namespace {

// The index matches listen_fds_ and ports_: 0 is the site, 1 the CDN.
constexpr const char* ORIGINS[2] = {"site", "cdn"};

bool is_text(const std::string& content_type) {
    return content_type.starts_with("text/") || content_type.starts_with("application/javascript") ||
           content_type.starts_with("application/json") || content_type.starts_with("image/svg+xml");
}

std::string gzip_of(const std::string& body) {
    z_stream stream{};
    // A windowBits of 15 + 16 makes zlib write a gzip header and trailer instead of a zlib
    // wrapper, at compression level 6.
    if (deflateInit2(&stream, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2 failed");
    }
    // Output sized by deflateBound lets a single deflate call with Z_FINISH finish the stream.
    // Anything else leaves result short of Z_STREAM_END and throws.
    std::string out(deflateBound(&stream, body.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
    stream.avail_in = static_cast<uInt>(body.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END) throw std::runtime_error("gzip failed");
    return out;
}

std::string brotli_of(const std::string& body) {
    // size is both the capacity passed in and the compressed length written back, which the resize
    // below applies.
    std::size_t size = BrotliEncoderMaxCompressedSize(body.size());
    std::string out(size, '\0');
    if (!BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, body.size(),
                               reinterpret_cast<const uint8_t*>(body.data()), &size,
                               reinterpret_cast<uint8_t*>(out.data()))) {
        throw std::runtime_error("brotli failed");
    }
    out.resize(size);
    return out;
}

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

// The value of one header of a request head, empty when it is missing.
std::string header_value(const std::string& head, std::string_view name) {
    // Scanning starts after the first CRLF, so the request line is never taken for a header. Names
    // are compared lowercased against a lowercase name.
    std::size_t at = head.find("\r\n");
    while (at != std::string::npos && at + 2 < head.size()) {
        const std::size_t start = at + 2;
        const std::size_t end = std::min(head.find("\r\n", start), head.size());
        const std::string_view line = std::string_view(head).substr(start, end - start);
        const auto colon = line.find(':');
        if (colon != std::string_view::npos && lower(line.substr(0, colon)) == name) {
            return std::string(trimmed(line.substr(colon + 1)));
        }
        at = end < head.size() ? end : std::string::npos;
    }
    return {};
}

// Whether an Accept-Encoding value takes `coding` (a q of 0 refuses it).
bool accepts(const std::string& accept_encoding, std::string_view coding) {
    // For "gzip;q=0, br", gzip matches with parameters "q=0", atof gives 0 and the answer is
    // false. br has no parameters, so it is accepted. Only the first item with the coding's name
    // counts, and "*" matches nothing.
    std::string_view rest = accept_encoding;
    while (!rest.empty()) {
        const auto comma = rest.find(',');
        std::string_view item = trimmed(rest.substr(0, comma));
        rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
        const auto semicolon = item.find(';');
        const std::string name = lower(trimmed(item.substr(0, semicolon)));
        if (name != coding) continue;
        if (semicolon == std::string_view::npos) return true;
        const std::string parameters = lower(item.substr(semicolon + 1));
        const auto q = parameters.find("q=");
        return q == std::string::npos || std::atof(parameters.c_str() + q + 2) > 0;
    }
    return false;
}

// Only 200 and 404 get a real reason phrase; any other status is sent with "Status".
const char* reason(int status) {
    switch (status) {
        case 200: return "OK";
        case 404: return "Not Found";
        default: return "Status";
    }
}

// MSG_NOSIGNAL makes a closed peer fail the send instead of raising SIGPIPE. sent_total grows per
// accepted chunk, so a failed send still leaves the bytes the socket took.
bool send_all(int fd, std::string_view bytes, std::uint64_t& sent_total) {
    while (!bytes.empty()) {
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
        sent_total += static_cast<std::uint64_t>(sent);
    }
    return true;
}

}  // namespace

// The zeroed port asks the kernel for a free one, which getsockname then reads back into ports_.
PageServer::PageServer() {
    for (int i = 0; i < 2; ++i) {
        listen_fds_[i] = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listen_fds_[i] < 0) throw std::runtime_error("socket failed");
        const int on = 1;
        ::setsockopt(listen_fds_[i], SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(listen_fds_[i], reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listen_fds_[i], 128) != 0) {
            throw std::runtime_error("could not listen on 127.0.0.1");
        }
        socklen_t size = sizeof address;
        ::getsockname(listen_fds_[i], reinterpret_cast<sockaddr*>(&address), &size);
        ports_[i] = ntohs(address.sin_port);
    }
    // The acceptor starts only after both listeners and their ports are ready.
    acceptor_ = std::thread([this] { accept_loop(); });
}

// The acceptor is joined first so connections_ stops growing before it is walked. Shutting down
// each open socket ends a connection thread's wait for its next request, so the joins can return.
PageServer::~PageServer() {
    stopping_ = true;
    acceptor_.join();
    {
        std::lock_guard lock(mutex_);
        for (int fd : open_fds_) ::shutdown(fd, SHUT_RDWR);
    }
    for (auto& connection : connections_) connection.join();
    for (int fd : listen_fds_) ::close(fd);
}

std::string PageServer::origin_url(const std::string& origin) const {
    return "http://127.0.0.1:" + std::to_string(origin == "cdn" ? cdn_port() : site_port());
}

// Compression runs outside the lock, and only the swap is locked. Non-text or empty bodies keep
// empty gzip and brotli, which answer treats as uncompressed.
void PageServer::set_files(const PageFiles& files) {
    std::map<std::pair<std::string, std::string>, Served> served;
    for (const auto& [key, file] : files) {
        Served entry{file, {}, {}};
        if (is_text(file.content_type) && !file.body.empty()) {
            entry.gzip = gzip_of(file.body);
            entry.brotli = brotli_of(file.body);
        }
        served.emplace(key, std::move(entry));
    }
    std::lock_guard lock(mutex_);
    files_ = std::move(served);
}

std::vector<LoggedRequest> PageServer::take_log() {
    // Polls each millisecond for up to five seconds; after that the log is returned even with
    // answers still in flight.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (answering_ > 0 && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::lock_guard lock(mutex_);
    return std::exchange(log_, {});
}

int PageServer::take_connection_count() {
    std::lock_guard lock(mutex_);
    return std::exchange(accepted_, 0);
}

void PageServer::accept_loop() {
    while (!stopping_) {
        pollfd waiting[2] = {{listen_fds_[0], POLLIN, 0}, {listen_fds_[1], POLLIN, 0}};
        // The 50 ms timeout bounds how long a stop request waits to be seen.
        if (::poll(waiting, 2, 50) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (!(waiting[i].revents & POLLIN)) continue;
            const int fd = ::accept4(listen_fds_[i], nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            const int on = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            std::lock_guard lock(mutex_);
            ++accepted_;
            open_fds_.push_back(fd);
            // Connection numbers start at 1 and are never reused. Threads stay in connections_
            // until destruction.
            const int index = ++next_connection_;
            connections_.emplace_back([this, fd, index, i] { serve(fd, index, ORIGINS[i]); });
        }
    }
}

bool PageServer::answer(int fd, const std::string& origin, const std::string& head, LoggedRequest& entry) {
    // For "GET /a?b HTTP/1.1" the target is "/a?b" and the lookup path is "/a". A head without two
    // spaces returns false with an empty target, so serve logs nothing and drops the connection.
    const auto first_space = head.find(' ');
    const auto second_space = head.find(' ', first_space + 1);
    if (first_space == std::string::npos || second_space == std::string::npos) return false;
    entry.origin = origin;
    entry.target = head.substr(first_space + 1, second_space - first_space - 1);
    entry.referer = header_value(head, "referer");
    const std::string path = entry.target.substr(0, entry.target.find('?'));
    const std::string accept_encoding = header_value(head, "accept-encoding");

    // A server's answer takes time of its own; the same for every request.
    const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(delay_ms_.load());
    std::string_view body;
    std::string content_type = "text/plain";
    {
        std::lock_guard lock(mutex_);
        const auto found = files_.find({origin, path});
        if (found == files_.end()) {
            entry.status = 404;
            body = "not found\n";
        } else {
            const Served& served = found->second;
            entry.status = served.file.status;
            content_type = served.file.content_type;
            body = served.file.body;
            // br is preferred whenever both codings exist and are accepted.
            if (!served.brotli.empty() && accepts(accept_encoding, "br")) {
                entry.coding = "br";
                body = served.brotli;
            } else if (!served.gzip.empty() && accepts(accept_encoding, "gzip")) {
                entry.coding = "gzip";
                body = served.gzip;
            }
        }
    }
    // The bodies stay put until the next set_files, which is never called
    // while a client loads the page.
    std::this_thread::sleep_until(due);
    std::string headers = "HTTP/1.1 " + std::to_string(entry.status) + " " + reason(entry.status) +
                          "\r\nServer: quorvane-bench\r\nContent-Type: " + content_type +
                          "\r\nContent-Length: " + std::to_string(body.size()) +
                          "\r\nAccess-Control-Allow-Origin: *\r\nCache-Control: max-age=3600\r\n";
    if (!entry.coding.empty()) headers += "Content-Encoding: " + entry.coding + "\r\n";
    headers += "Vary: Accept-Encoding\r\n\r\n";
    entry.content_type = content_type;
    // The body is sent only after the headers went out whole, and bytes_sent adds up both.
    const bool ok = send_all(fd, headers, entry.bytes_sent) && send_all(fd, body, entry.bytes_sent);
    entry.last_byte_ns = steady_clock_ns();
    entry.complete = ok;
    return ok;
}

void PageServer::serve(int fd, int index, const std::string& origin) {
    std::string pending;
    // pending is passed back on every call so bytes read past one head stay for the next request.
    // The loop ends when no head is returned.
    while (const std::optional<std::string> head = next_request_head(fd, pending, stopping_)) {
        // The counter is raised before answering and lowered only after the entry is logged, so
        // take_log never returns while an entry is still on its way.
        ++answering_;
        LoggedRequest entry;
        entry.arrival_ns = steady_clock_ns();
        entry.connection = index;
        const bool ok = answer(fd, origin, *head, entry);
        if (!entry.target.empty()) {
            std::lock_guard lock(mutex_);
            log_.push_back(std::move(entry));
        }
        --answering_;
        if (!ok) break;
    }
    std::lock_guard lock(mutex_);
    // The descriptor leaves open_fds_ under the lock before it is closed, so the destructor never
    // shuts down a closed or reused number.
    open_fds_.remove(fd);
    ::close(fd);
}

}  // namespace quorvane::bench

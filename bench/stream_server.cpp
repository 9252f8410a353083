/*
 * Runs a loopback HTTP server whose bodies are cut from one in-memory file of generated bytes and
 * sent with sendfile. The constructor fills that file, binds a kernel-chosen port and then starts
 * the acceptor thread. The acceptor gives each connection its own thread running serve, which
 * reads heads through next_request_head and picks a reply by the target's prefix. Threads and open
 * sockets are listed under mutex_, so the destructor can stop accepting, shut down every open
 * socket and join every thread. stopping_ is polled by the acceptor, the head reader, and the
 * paced and delayed replies.
 */
#include "stream_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "request_head.h"

namespace quorvane::bench {

namespace {

// Sent over and over to make up a body; large enough that one sendfile call
// fills the socket buffer several times.
constexpr std::size_t BODY_BLOCK = 4u << 20;

// Reads the decimal digits after `prefix` and stops at the first non-digit, so "/paced/10/5"
// yields 10. from_chars leaves `value` untouched when nothing parses or the number overflows, so
// "/bytes/abc" gives a 0-byte body.
std::uint64_t number_after(std::string_view target, std::string_view prefix) {
    std::uint64_t value = 0;
    const auto digits = target.substr(prefix.size());
    std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return value;
}

// "/paced/N/R" -> {N, R}; R is 0 when missing.
std::pair<std::uint64_t, std::uint64_t> numbers_after(std::string_view target, std::string_view prefix) {
    // The second slash is looked for only past the prefix. "/paced/1000/50" gives {1000, 50}, and
    // "/paced/1000" gives {1000, 0}, which send_paced_body sends unpaced.
    const auto slash = target.find('/', prefix.size());
    if (slash == std::string_view::npos) return {number_after(target, prefix), 0};
    return {number_after(target, prefix), number_after(target.substr(slash + 1), "")};
}

// Loops because send may take only part of the buffer. MSG_NOSIGNAL turns a closed peer into an
// error return instead of SIGPIPE.
bool send_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

std::string headers_for(std::uint64_t length) {
    return "HTTP/1.1 200 OK\r\nServer: quorvane-bench\r\nContent-Type: application/octet-stream\r\n"
           "Content-Length: " +
           std::to_string(length) + "\r\n\r\n";
}

}  // namespace

StreamServer::StreamServer() {
    body_fd_ = ::memfd_create("quorvane-bench-body", 0);
    if (body_fd_ < 0) throw std::runtime_error("memfd_create failed");
    // Bytes that no client would decode as anything; the clients only count them.
    std::vector<char> block(BODY_BLOCK);
    std::uint32_t state = 2463534242u;
    for (auto& byte : block) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<char>(state);
    }
    if (::write(body_fd_, block.data(), block.size()) != static_cast<ssize_t>(block.size())) {
        throw std::runtime_error("could not fill the body file");
    }

    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_fd_ < 0) throw std::runtime_error("socket failed");
    const int on = 1;
    ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, which getsockname reads back for port().
    address.sin_port = 0;
    if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listen_fd_, 64) != 0) {
        throw std::runtime_error("could not listen on 127.0.0.1");
    }
    socklen_t size = sizeof address;
    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    // Started last because the thread uses listen_fd_ and body_fd_ at once.
    acceptor_ = std::thread([this] { accept_loop(); });
}

// Joining the acceptor first means no connection can be added to the lists afterwards. shutdown
// then wakes each serve thread blocked in poll, recv or sendfile, so the joins below finish.
StreamServer::~StreamServer() {
    stopping_ = true;
    acceptor_.join();
    {
        std::lock_guard lock(mutex_);
        for (int fd : open_fds_) ::shutdown(fd, SHUT_RDWR);
    }
    for (auto& connection : connections_) connection.join();
    ::close(listen_fd_);
    ::close(body_fd_);
}

void StreamServer::accept_loop() {
    while (!stopping_) {
        pollfd waiting{listen_fd_, POLLIN, 0};
        // The 50 ms timeout bounds how long this loop takes to see stopping_.
        if (::poll(&waiting, 1, 50) <= 0) continue;
        const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        std::lock_guard lock(mutex_);
        open_fds_.push_back(fd);
        connections_.emplace_back([this, fd] { serve(fd); });
    }
}

bool StreamServer::send_body(int fd, std::uint64_t length) {
    while (length > 0) {
        // The offset restarts at 0 for each piece, so a long body repeats the block: 10 MiB goes
        // out as 4 + 4 + 2 MiB.
        off_t offset = 0;
        const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(length, BODY_BLOCK));
        std::size_t left = piece;
        while (left > 0) {
            const ssize_t sent = ::sendfile(fd, body_fd_, &offset, left);
            if (sent < 0 && errno == EINTR) continue;
            if (sent <= 0) return false;
            left -= static_cast<std::size_t>(sent);
        }
        length -= piece;
    }
    return true;
}

bool StreamServer::send_paced_body(int fd, std::uint64_t length, std::uint64_t mbps) {
    constexpr std::size_t PIECE = 64u << 10;
    if (mbps == 0) return send_body(fd, length);
    // Each piece leaves at its own time on one schedule from the first, so a
    // late wake-up is caught up and never adds up over the body.
    const auto start = std::chrono::steady_clock::now();
    // At 80 Mbit/s this is 1e-7 s per byte, so the piece after 1 MiB (1048576 bytes) is due about
    // 0.105 s after start.
    const double seconds_per_byte = 8.0 / (static_cast<double>(mbps) * 1e6);
    std::uint64_t sent_total = 0;
    while (sent_total < length && !stopping_) {
        const auto due = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                     std::chrono::duration<double>(static_cast<double>(sent_total) * seconds_per_byte));
        std::this_thread::sleep_until(due);
        // The offset wraps within the block, and each piece is cut to end at the block's end, so
        // sendfile never reads past the file. Partial sends still count toward sent_total, which
        // keeps the next due time exact.
        off_t offset = static_cast<off_t>(sent_total % BODY_BLOCK);
        std::size_t left = static_cast<std::size_t>(
            std::min<std::uint64_t>({length - sent_total, PIECE, BODY_BLOCK - static_cast<std::uint64_t>(offset)}));
        while (left > 0) {
            const ssize_t sent = ::sendfile(fd, body_fd_, &offset, left);
            if (sent < 0 && errno == EINTR) continue;
            if (sent <= 0) return false;
            left -= static_cast<std::size_t>(sent);
            sent_total += static_cast<std::uint64_t>(sent);
        }
    }
    // False when stopping_ cut the body short.
    return sent_total == length;
}

void StreamServer::serve(int fd) {
    std::string pending;
    while (const std::optional<std::string> request = next_request_head(fd, pending, stopping_)) {
        const std::string& head = *request;
        const auto first_space = head.find(' ');
        const auto second_space = head.find(' ', first_space + 1);
        if (first_space == std::string::npos || second_space == std::string::npos) break;
        // The target is the text between the first two spaces: "/bytes/100" from "GET /bytes/100
        // HTTP/1.1".
        const std::string_view target = std::string_view(head).substr(first_space + 1, second_space - first_space - 1);

        bool ok = false;
        if (target.starts_with("/bytes/")) {
            const std::uint64_t length = number_after(target, "/bytes/");
            ok = send_all(fd, headers_for(length)) && send_body(fd, length);
        } else if (target.starts_with("/paced/")) {
            const auto [length, mbps] = numbers_after(target, "/paced/");
            ok = send_all(fd, headers_for(length)) && send_paced_body(fd, length, mbps);
        } else if (target.starts_with("/delay/")) {
            const auto wait = std::chrono::steady_clock::now() + std::chrono::milliseconds(number_after(target, "/delay/"));
            // Sleeps in slices of at most 20 ms, so setting stopping_ cuts the wait short.
            while (!stopping_ && std::chrono::steady_clock::now() < wait) {
                const auto left = std::chrono::duration_cast<std::chrono::microseconds>(wait - std::chrono::steady_clock::now());
                std::this_thread::sleep_for(std::min<std::chrono::microseconds>(left, std::chrono::milliseconds(20)));
            }
            ok = send_all(fd, headers_for(2) + "ok");
        } else {
            ok = send_all(fd, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
        }
        if (!ok) break;
    }
    // Removal and close both happen under the lock. The destructor therefore never shuts down a
    // descriptor number that was closed and then reused.
    std::lock_guard lock(mutex_);
    open_fds_.remove(fd);
    ::close(fd);
}

}  // namespace quorvane::bench

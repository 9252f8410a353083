#include "support/loopback_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <stdexcept>
#include <system_error>

namespace quorvane::test_support {

namespace {

// read_request checks this limit before each 4096-byte read, so the buffer can go past it by up to
// one read before parsing gives up.
constexpr std::size_t MAX_HEADER_BLOCK = 64 * 1024;

[[noreturn]] void throw_errno(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Strips spaces and tabs at the front, and spaces, tabs and CR at the end: "  text/plain \r"
// becomes "text/plain". An all-blank value becomes empty.
std::string trim(std::string_view text) {
    auto begin = text.find_first_not_of(" \t");
    if (begin == std::string_view::npos) return {};
    auto end = text.find_last_not_of(" \t\r");
    return std::string(text.substr(begin, end - begin + 1));
}

// A loopback listener on an ephemeral port; returns (fd, port).
std::pair<int, int> open_listener(bool listen_too) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw_errno("socket");
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Port 0 lets the kernel pick a free port; getsockname reads it back.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        throw_errno("bind");
    }
    // Without listen, the port is bound but not listening, so connects to it are refused.
    if (listen_too && ::listen(fd, 64) != 0) {
        ::close(fd);
        throw_errno("listen");
    }
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return {fd, ntohs(address.sin_port)};
}

void open_pipe(int (&fds)[2]) {
    // The pipe is never read. Once stop writes a byte, every later poll on the read end reports
    // POLLIN, which is what keeps all waiters waking after a stop. Non-blocking mode keeps that
    // write from ever stalling.
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) throw_errno("pipe2");
}

void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// A peer that vanishes mid-write must not kill the test process.
void ignore_sigpipe() {
    // A function-local static initialiser runs once, thread-safely, however many servers start.
    static const bool done = [] {
        std::signal(SIGPIPE, SIG_IGN);
        return true;
    }();
    (void)done;
}

std::string ssl_errors() {
    std::string text;
    // Drains OpenSSL's thread-local error queue into one "; "-joined string.
    while (unsigned long code = ERR_get_error()) {
        char buffer[256];
        ERR_error_string_n(code, buffer, sizeof buffer);
        if (!text.empty()) text += "; ";
        text += buffer;
    }
    return text;
}

SSL* as_ssl(void* p) { return static_cast<SSL*>(p); }
SSL_CTX* as_ctx(void* p) { return static_cast<SSL_CTX*>(p); }

}  // namespace

// ---------------------------------------------------------------- Request

std::optional<std::string> Request::header(std::string_view name) const {
    // The first header whose name matches case-insensitively wins.
    for (const auto& [key, value] : headers)
        if (iequals(key, name)) return value;
    return std::nullopt;
}

bool Request::wants_close() const {
    auto connection = header("Connection");
    if (connection && iequals(*connection, "close")) return true;
    // HTTP/1.0 closes by default unless it asks for keep-alive; HTTP/1.1 closes only on
    // "Connection: close".
    return version == "HTTP/1.0" && !(connection && iequals(*connection, "keep-alive"));
}

// ---------------------------------------------------------------- Connection

Connection::Connection(LoopbackServer& server, int fd, int number)
    : server_(server), fd_(fd), number_(number) {}

// Releases the TLS state and the socket only if close or reset has not done so already.
Connection::~Connection() {
    if (ssl_) SSL_free(as_ssl(ssl_));
    if (fd_ >= 0) ::close(fd_);
}

bool Connection::stopping() const { return server_.stopping(); }

// Polls the socket together with the wake pipe, in slices of at most 1000 ms so stopping() is
// rechecked. It returns true only when the socket is ready, and false on timeout, stop or a poll
// error other than EINTR.
bool Connection::wait_fd(short events, std::chrono::milliseconds limit) {
    if (fd_ < 0) return false;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!stopping()) {
        // Rounding up keeps a remaining 0.3 ms from becoming 0 and ending the wait early.
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd fds[2] = {{fd_, events, 0}, {server_.wake_pipe_[0], POLLIN, 0}};
        int n = ::poll(fds, 2, static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (n < 0 && errno != EINTR) return false;
        if (fds[1].revents) return false;
        if (fds[0].revents) return true;
    }
    return false;
}

long Connection::read_some(char* buffer, std::size_t size, std::chrono::milliseconds limit) {
    if (fd_ < 0) return -1;
    if (ssl_) {
        // Bytes OpenSSL has already decrypted never show on the socket, so the poll happens only
        // when none are pending.
        if (SSL_pending(as_ssl(ssl_)) <= 0 && !wait_fd(POLLIN, limit)) return -1;
        int n = SSL_read(as_ssl(ssl_), buffer, static_cast<int>(std::min<std::size_t>(size, 1 << 30)));
        if (n > 0) return n;
        // A clean TLS close_notify reads as 0, like a plain EOF; any other failure is -1.
        return SSL_get_error(as_ssl(ssl_), n) == SSL_ERROR_ZERO_RETURN ? 0 : -1;
    }
    if (!wait_fd(POLLIN, limit)) return -1;
    for (;;) {
        // Returns 0 on an orderly close, and -1 on error; a timeout or stop is also reported as
        // -1, from wait_fd.
        ssize_t n = ::recv(fd_, buffer, size, 0);
        if (n < 0 && errno == EINTR) continue;
        return n;
    }
}

long Connection::write_some(const char* data, std::size_t size) {
    if (fd_ < 0 || stopping()) return -1;
    if (ssl_) {
        int n = SSL_write(as_ssl(ssl_), data, static_cast<int>(std::min<std::size_t>(size, 1 << 30)));
        return n > 0 ? n : -1;
    }
    for (;;) {
        // MSG_NOSIGNAL keeps a vanished peer from raising SIGPIPE on this send.
        ssize_t n = ::send(fd_, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        return n;
    }
}

std::optional<Request> Connection::read_request(std::chrono::milliseconds idle_limit) {
    std::size_t end;
    // buffer_ keeps any bytes past the current request, so a pipelined request is parsed from it
    // on the next call.
    while ((end = buffer_.find("\r\n\r\n")) == std::string::npos) {
        if (buffer_.size() > MAX_HEADER_BLOCK) return std::nullopt;
        char chunk[4096];
        long n = read_some(chunk, sizeof chunk, idle_limit);
        if (n <= 0) return std::nullopt;
        buffer_.append(chunk, static_cast<std::size_t>(n));
    }
    std::string block = buffer_.substr(0, end);
    // Drops the header block together with its terminating blank line (4 bytes).
    buffer_.erase(0, end + 4);

    Request request;
    std::size_t line_end = block.find("\r\n");
    request.request_line = block.substr(0, line_end);
    {
        std::string_view line = request.request_line;
        auto first = line.find(' ');
        auto last = line.rfind(' ');
        request.method = std::string(line.substr(0, first));
        // The target lies between the first and last spaces, so "GET /a b HTTP/1.1" gives target
        // "/a b". With fewer than two spaces, target and version stay empty.
        if (first != std::string_view::npos && last > first) {
            request.target = std::string(line.substr(first + 1, last - first - 1));
            request.version = std::string(line.substr(last + 1));
        }
    }
    // With no CRLF in the block, the request line is all there is and no headers are parsed.
    std::size_t position = line_end == std::string::npos ? block.size() : line_end + 2;
    while (position < block.size()) {
        std::size_t next = block.find("\r\n", position);
        if (next == std::string::npos) next = block.size();
        std::string_view line(block.data() + position, next - position);
        auto colon = line.find(':');
        // Lines without a colon are skipped.
        if (colon != std::string_view::npos)
            request.headers.emplace_back(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
        position = next + 2;
    }

    if (auto length = request.header("Content-Length")) {
        // A body is read only when Content-Length is present. A non-numeric value makes stoul
        // throw, and LoopbackServer::serve then ends the connection.
        std::size_t wanted = std::stoul(*length);
        while (buffer_.size() < wanted) {
            char chunk[4096];
            long n = read_some(chunk, sizeof chunk, idle_limit);
            if (n <= 0) return std::nullopt;
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
        request.body = buffer_.substr(0, wanted);
        buffer_.erase(0, wanted);
    }

    // Counted and recorded only once the body is complete, so requests() never shows a half-read
    // request.
    ++requests_read_;
    server_.record(request);
    return request;
}

// Loops over partial sends. On failure, an unknown prefix of the bytes may already have gone out.
bool Connection::write(std::string_view bytes) {
    while (!bytes.empty()) {
        long n = write_some(bytes.data(), bytes.size());
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Pauses before every piece but the first: 10 bytes in pieces of 4 go out as 4, 4 and 2 with two
// pauses. A stop during a pause returns false.
bool Connection::write_drip(std::string_view bytes, std::size_t piece, std::chrono::milliseconds pause) {
    piece = std::max<std::size_t>(piece, 1);
    bool first = true;
    while (!bytes.empty()) {
        if (!first && !sleep_for(pause)) return false;
        first = false;
        auto n = std::min(piece, bytes.size());
        if (!write(bytes.substr(0, n))) return false;
        bytes.remove_prefix(n);
    }
    return true;
}

void Connection::shutdown_write() {
    // fd_mutex_ serialises with stop(), which shuts the socket from another thread.
    std::lock_guard lock(fd_mutex_);
    if (fd_ < 0) return;
    if (ssl_) SSL_shutdown(as_ssl(ssl_));
    ::shutdown(fd_, SHUT_WR);
}

void Connection::close() {
    std::lock_guard lock(fd_mutex_);
    if (fd_ < 0) return;
    if (ssl_) {
        // Sends close_notify before freeing, so a TLS peer sees a clean end.
        SSL_shutdown(as_ssl(ssl_));
        SSL_free(as_ssl(ssl_));
        ssl_ = nullptr;
    }
    ::close(fd_);
    fd_ = -1;
}

void Connection::reset() {
    std::lock_guard lock(fd_mutex_);
    if (fd_ < 0) return;
    // A zero linger makes close send a RST and discard any unsent data; no close_notify is sent.
    linger option{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &option, sizeof option);
    if (ssl_) {
        SSL_free(as_ssl(ssl_));
        ssl_ = nullptr;
    }
    ::close(fd_);
    fd_ = -1;
}

// true when the whole duration passed, false when the server stopped first.
bool Connection::sleep_for(std::chrono::milliseconds duration) { return !server_.wait_stop(duration); }

// ---------------------------------------------------------------- LoopbackServer

LoopbackServer::LoopbackServer(Handler handler) { start(std::move(handler)); }

// Loads the certificate chain and key and checks that they match. The context is freed here if
// start throws, because a constructor that throws never runs its destructor.
LoopbackServer::LoopbackServer(Handler handler, const TlsIdentity& tls) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    if (!ctx) throw std::runtime_error("SSL_CTX_new: " + ssl_errors());
    if (SSL_CTX_use_certificate_chain_file(ctx, tls.cert_file.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx, tls.key_file.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_check_private_key(ctx) != 1) {
        std::string errors = ssl_errors();
        SSL_CTX_free(ctx);
        throw std::runtime_error("TLS identity: " + errors);
    }
    ssl_ctx_ = ctx;
    try {
        start(std::move(handler));
    } catch (...) {
        SSL_CTX_free(ctx);
        throw;
    }
}

// The handler and wake pipe are set before the listener opens and the accept thread starts, since
// that thread reads both.
void LoopbackServer::start(Handler handler) {
    ignore_sigpipe();
    handler_ = std::move(handler);
    open_pipe(wake_pipe_);
    std::tie(listen_fd_, port_) = open_listener(true);
    accept_thread_ = std::thread([this] { accept_loop(); });
}

LoopbackServer::~LoopbackServer() {
    // stop joins every thread before the pipe they poll is closed.
    stop();
    close_fd(wake_pipe_[0]);
    close_fd(wake_pipe_[1]);
    if (ssl_ctx_) SSL_CTX_free(as_ctx(ssl_ctx_));
}

std::string LoopbackServer::base_url() const {
    // Uses the numeric address, so reaching the server needs no name lookup.
    return std::string(is_tls() ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

// After a stop, the unread pipe byte makes poll return at once, and the loop sees stopping_.
bool LoopbackServer::wait_stop(std::chrono::milliseconds duration) const {
    const auto deadline = std::chrono::steady_clock::now() + duration;
    while (!stopping_.load()) {
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd fd{wake_pipe_[0], POLLIN, 0};
        ::poll(&fd, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
    }
    return true;
}

void LoopbackServer::accept_loop() {
    while (!stopping_.load()) {
        pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_pipe_[0], POLLIN, 0}};
        // A 1-second poll timeout, or an interrupted poll, just loops back to check stopping_.
        if (::poll(fds, 2, 1000) <= 0) continue;
        if (fds[1].revents) break;
        int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // A bound on blocking TLS reads and writes should a peer stall.
        timeval limit{30, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);

        std::lock_guard lock(mutex_);
        // Connections are numbered from 1 in accept order. Everything here happens under mutex_,
        // so wait_for_accepted only sees the new count once the connection is tracked and its
        // worker exists.
        int number = accepted_.load() + 1;
        // The worker holds the owning reference and live_ only observes it, so the Connection is
        // destroyed when its worker finishes.
        auto connection = std::shared_ptr<Connection>(new Connection(*this, fd, number));
        live_.push_back(connection);
        accepted_.store(number);
        workers_.emplace_back([this, connection]() mutable { serve(std::move(connection)); });
        changed_.notify_all();
    }
}

void LoopbackServer::serve(std::shared_ptr<Connection> connection) {
    // The handshake runs in the worker so a slow client cannot stall accepting, and the 30-second
    // socket timeouts bound it.
    if (ssl_ctx_) {
        SSL* ssl = SSL_new(as_ctx(ssl_ctx_));
        SSL_set_fd(ssl, connection->fd_);
        {
            // ssl_ is set under fd_mutex_ because close and reset read it under that lock.
            std::lock_guard lock(connection->fd_mutex_);
            connection->ssl_ = ssl;
        }
        if (SSL_accept(ssl) != 1) {
            ERR_clear_error();
            // A failed handshake is counted and never reaches the handler.
            handshake_failures_.fetch_add(1);
            connection->close();
            return;
        }
    }
    try {
        handler_(*connection);
    } catch (...) {
        // A handler's failure only ends its own connection.
    }
    connection->close();
}

void LoopbackServer::record(const Request& request) {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
    changed_.notify_all();
}

std::vector<Request> LoopbackServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

bool LoopbackServer::wait_for_accepted(int count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return accepted_.load() >= count; });
}

void LoopbackServer::stop() {
    // Only the first caller tears down; a later caller returns at once, even while the first is
    // still joining.
    if (stopping_.exchange(true)) {
        // Someone else stops (or stopped) it; the joins below are theirs.
        return;
    }
    char byte = 1;
    // The byte is never read, so every poll on the pipe wakes from now on.
    [[maybe_unused]] auto ignored = ::write(wake_pipe_[1], &byte, 1);
    if (accept_thread_.joinable()) accept_thread_.join();
    close_fd(listen_fd_);

    std::list<std::thread> workers;
    {
        std::lock_guard lock(mutex_);
        // shutdown rather than close unblocks the worker's reads and writes while the Connection
        // keeps the descriptor and closes it itself.
        for (auto& weak : live_)
            if (auto connection = weak.lock()) {
                std::lock_guard fd_lock(connection->fd_mutex_);
                if (connection->fd_ >= 0) ::shutdown(connection->fd_, SHUT_RDWR);
            }
        // The workers are taken out under the lock and joined outside it, because a worker still
        // finishing may call record, which takes mutex_.
        workers.swap(workers_);
        live_.clear();
    }
    for (auto& worker : workers)
        if (worker.joinable()) worker.join();
}

// ---------------------------------------------------------------- AcceptOnlyListener

AcceptOnlyListener::AcceptOnlyListener(int stop_listening_after) : stop_listening_after_(stop_listening_after) {
    // Each accepted connection is closed at once. After stop_listening_after_ accepts the listener
    // closes, so later connects are refused; a value below 1 never matches.
    open_pipe(wake_pipe_);
    std::tie(listen_fd_, port_) = open_listener(true);
    thread_ = std::thread([this] { loop(); });
}

AcceptOnlyListener::~AcceptOnlyListener() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    char byte = 1;
    [[maybe_unused]] auto ignored = ::write(wake_pipe_[1], &byte, 1);
    if (thread_.joinable()) thread_.join();
    close_fd(listen_fd_);
    close_fd(wake_pipe_[0]);
    close_fd(wake_pipe_[1]);
}

void AcceptOnlyListener::loop() {
    for (;;) {
        pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_pipe_[0], POLLIN, 0}};
        // An EINTR leaves revents at zero, so the loop comes back to poll.
        if (::poll(fds, 2, 1000) < 0 && errno != EINTR) break;
        if (fds[1].revents) break;
        if (!fds[0].revents) continue;
        int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        ::close(fd);
        std::lock_guard lock(mutex_);
        const int accepted = accepted_.fetch_add(1) + 1;
        // Closed before anyone hears of the accept, so a waiter sees the refusal.
        if (accepted == stop_listening_after_) close_fd(listen_fd_);
        changed_.notify_all();
        // Ends the thread once the listener is closed, since there is nothing left to poll.
        if (listen_fd_ < 0) break;
    }
}

bool AcceptOnlyListener::wait_for_accepted(int count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return accepted_.load() >= count; });
}

// ---------------------------------------------------------------- RefusingPort

RefusingPort::RefusingPort() { std::tie(fd_, port_) = open_listener(false); }

// Closing the bound socket frees the port.
RefusingPort::~RefusingPort() { close_fd(fd_); }

// -------------------------------------------------------------- UnansweredPort

UnansweredPort::UnansweredPort(int port) {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_fd_ < 0) throw_errno("socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK + 1);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    // A backlog of 0 queues one connection; once it is taken, further SYNs are dropped.
    if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listen_fd_, 0) != 0) {
        close_fd(listen_fd_);
        throw_errno("bind 127.0.0.2");
    }
    // The filler's connection takes the single queue slot and is never accepted, so the next
    // client's connect gets no answer.
    filler_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (filler_fd_ < 0 || ::connect(filler_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close_fd(filler_fd_);
        close_fd(listen_fd_);
        throw_errno("connect 127.0.0.2");
    }
}

// Closing the filler and the listener lets waiting clients fail instead of hanging.
UnansweredPort::~UnansweredPort() {
    close_fd(filler_fd_);
    close_fd(listen_fd_);
}

}  // namespace quorvane::test_support

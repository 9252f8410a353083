#pragma once

// A small HTTP/1.1 (and HTTPS) server on 127.0.0.1 for the network tests.
// Each accepted connection runs the test's handler on its own thread; the
// handler decides byte by byte what the client sees, so well-behaved and
// hostile servers are written the same way.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace quorvane::test_support {

// PEM files of the server's certificate (chain) and private key.
struct TlsIdentity {
    std::string cert_file;
    std::string key_file;
};

// One request's header block as it arrived.
struct Request {
    std::string method;
    std::string target;
    std::string version;
    std::string request_line;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;  // only when the request declared a Content-Length

    // First header of that name, compared without regard to case.
    std::optional<std::string> header(std::string_view name) const;
    // HTTP/1.1 keeps the connection unless the client said "close".
    bool wants_close() const;
};

class LoopbackServer;

// The server side of one accepted connection, handed to the handler.
// Every wait is bounded and ends early once the server is stopping.
class Connection {
public:
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection();

    // Reads up to the end of the next header block (and a declared request
    // body). Empty on end of stream, error, oversize block, idle time-out or stop.
    std::optional<Request> read_request(std::chrono::milliseconds idle_limit = std::chrono::seconds(30));

    // Sends everything; false when the peer is gone or the server is stopping.
    bool write(std::string_view bytes);
    // Sends in pieces of `piece` bytes with `pause` between them.
    bool write_drip(std::string_view bytes, std::size_t piece, std::chrono::milliseconds pause);

    void shutdown_write();
    // Orderly close (TLS close_notify first when TLS is on).
    void close();
    // Abortive close: SO_LINGER 0, so the peer sees a reset.
    void reset();

    // Sleeps up to `duration`; false when cut short because the server stops.
    bool sleep_for(std::chrono::milliseconds duration);
    bool stopping() const;

    bool is_tls() const { return ssl_ != nullptr; }
    // 1 for the server's first accepted connection, 2 for the next...
    int number() const { return number_; }
    int requests_read() const { return requests_read_; }
    bool is_open() const { return fd_ >= 0; }

private:
    friend class LoopbackServer;
    Connection(LoopbackServer& server, int fd, int number);

    // Raw reads/writes through TLS when it is on; -1 on error, 0 on EOF.
    long read_some(char* buffer, std::size_t size, std::chrono::milliseconds limit);
    long write_some(const char* data, std::size_t size);
    bool wait_fd(short events, std::chrono::milliseconds limit);

    LoopbackServer& server_;
    int fd_;
    int number_;
    int requests_read_ = 0;
    void* ssl_ = nullptr;  // SSL*, kept opaque so users need no OpenSSL headers
    std::string buffer_;
    std::mutex fd_mutex_;
};

using Handler = std::function<void(Connection&)>;

class LoopbackServer {
public:
    // Plain HTTP.
    explicit LoopbackServer(Handler handler);
    // HTTPS with the given identity; a failed handshake ends that connection
    // before the handler runs (it still counts as accepted).
    LoopbackServer(Handler handler, const TlsIdentity& tls);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:PORT" (or https), no trailing slash.
    std::string base_url() const;
    bool is_tls() const { return ssl_ctx_ != nullptr; }

    int accepted_count() const { return accepted_.load(); }
    int handshake_failures() const { return handshake_failures_.load(); }
    // Waits (bounded) until at least `count` connections have been accepted.
    bool wait_for_accepted(int count, std::chrono::milliseconds limit = std::chrono::seconds(5)) const;

    // Every request any handler has read, in arrival order.
    std::vector<Request> requests() const;

    // Closes the listener and every live connection and joins all threads.
    // Idempotent; the destructor calls it.
    void stop();
    bool stopping() const { return stopping_.load(); }

private:
    friend class Connection;
    void start(Handler handler);
    void accept_loop();
    void serve(std::shared_ptr<Connection> connection);
    void record(const Request& request);
    // Waits on the wake-up pipe: true when the server began to stop.
    bool wait_stop(std::chrono::milliseconds duration) const;

    Handler handler_;
    void* ssl_ctx_ = nullptr;  // SSL_CTX*
    int listen_fd_ = -1;
    int wake_pipe_[2] = {-1, -1};
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> accepted_{0};
    std::atomic<int> handshake_failures_{0};
    std::thread accept_thread_;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::list<std::thread> workers_;
    std::list<std::weak_ptr<Connection>> live_;
    std::vector<Request> requests_;
};

// A TCP listener that accepts and closes at once: the target of latency probes.
// With `stop_listening_after` > 0 it stops listening after that many accepts,
// so later connection attempts are refused.
class AcceptOnlyListener {
public:
    explicit AcceptOnlyListener(int stop_listening_after = 0);
    ~AcceptOnlyListener();
    AcceptOnlyListener(const AcceptOnlyListener&) = delete;
    AcceptOnlyListener& operator=(const AcceptOnlyListener&) = delete;

    int port() const { return port_; }
    int accepted_count() const { return accepted_.load(); }
    bool wait_for_accepted(int count, std::chrono::milliseconds limit = std::chrono::seconds(5)) const;

private:
    void loop();
    int listen_fd_ = -1;
    int wake_pipe_[2] = {-1, -1};
    int port_ = 0;
    int stop_listening_after_ = 0;
    std::atomic<int> accepted_{0};
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool stop_ = false;
    std::thread thread_;
};

// A loopback port on which every connection attempt is refused: the socket is
// bound (so nobody else can take the port) but never listens.
class RefusingPort {
public:
    RefusingPort();
    ~RefusingPort();
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// A listener on 127.0.0.2:port (loopback too, beside the servers' 127.0.0.1)
// whose accept queue is full, so a connect to it is neither accepted nor
// refused: it waits until the client gives up, as on a route that drops
// everything.
class UnansweredPort {
public:
    explicit UnansweredPort(int port);
    ~UnansweredPort();
    UnansweredPort(const UnansweredPort&) = delete;
    UnansweredPort& operator=(const UnansweredPort&) = delete;

private:
    int listen_fd_ = -1;
    int filler_fd_ = -1;  // the one connection the queue holds
};

}  // namespace quorvane::test_support

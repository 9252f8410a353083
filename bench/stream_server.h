#pragma once

// A small, fast HTTP/1.1 server on 127.0.0.1 for the benchmarks. It has to
// outrun both clients it is compared with, so bodies are sent with sendfile
// from an in-memory file in large pieces and nothing is formatted per byte.
//
//   GET /bytes/N     200 with an N-byte body
//   GET /delay/MS    waits MS milliseconds, then 200 with a 2-byte body
//   GET /paced/N/R   200 with an N-byte body sent at R Mbit/s, in 64 KiB
//                    pieces on a fixed schedule: a link slower than either
//                    client, so a reading shows the link and not the reader
//
// A connection that closes without a request (a connect probe) is fine.

#include <atomic>
#include <cstdint>
#include <list>
#include <mutex>
#include <thread>

namespace quorvane::bench {

class StreamServer {
public:
    StreamServer();
    ~StreamServer();
    StreamServer(const StreamServer&) = delete;
    StreamServer& operator=(const StreamServer&) = delete;

    int port() const { return port_; }

private:
    void accept_loop();
    void serve(int fd);
    bool send_body(int fd, std::uint64_t length);
    bool send_paced_body(int fd, std::uint64_t length, std::uint64_t mbps);

    int listen_fd_ = -1;
    int body_fd_ = -1;  // memfd holding BODY_BLOCK bytes
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::list<std::thread> connections_;
    std::list<int> open_fds_;
    std::thread acceptor_;
};

}  // namespace quorvane::bench

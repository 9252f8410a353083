#pragma once

// The page benchmark's server: one site over two origins on 127.0.0.1 (the
// site's port and a second one standing in for a CDN), HTTP/1.1 with
// keep-alive, every response held back by the same delay, and every request
// logged, so two clients that load the same page can be compared from what
// the server saw alone.
//
// Text bodies go out as br or gzip when the request accepts them (br first),
// compressed once when the site is set, as a server with static compression
// sends them. Every response allows any origin (web fonts and module scripts
// are fetched in CORS mode; a refusal would make a browser try another
// source).

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quorvane::bench {

struct PageFile {
    std::string content_type;
    std::string body;
    int status = 200;
};

// Keyed by origin ("site" or "cdn") and path ("/css/site.css").
using PageFiles = std::map<std::pair<std::string, std::string>, PageFile>;

struct LoggedRequest {
    std::string origin;   // "site" or "cdn"
    std::string target;   // as requested, query included
    std::string referer;  // empty without one
    std::string content_type;
    int status = 0;
    std::string coding;   // "br", "gzip" or empty
    std::uint64_t bytes_sent = 0;  // status line, headers and body, as far as the client took them
    bool complete = false;         // false when the client went away before the last byte
    long long arrival_ns = 0;    // steady clock when the request's head was in
    long long last_byte_ns = 0;  // steady clock once its last byte was handed to the socket
    int connection = 0;          // the server's number for the connection it came on
};

class PageServer {
public:
    PageServer();
    ~PageServer();
    PageServer(const PageServer&) = delete;
    PageServer& operator=(const PageServer&) = delete;

    int site_port() const { return ports_[0]; }
    int cdn_port() const { return ports_[1]; }
    std::string origin_url(const std::string& origin) const;

    // Replaces what is served; a path not among the files answers 404.
    void set_files(const PageFiles& files);
    void set_delay_ms(int delay_ms) { delay_ms_ = delay_ms; }

    // The requests logged since the last call, in the order they were
    // answered, once no answer is still being sent (a client that exited
    // mid-answer must not lend it to the next one's log).
    std::vector<LoggedRequest> take_log();
    // Connections accepted since the last call (a connect probe counts too).
    int take_connection_count();

private:
    struct Served {
        PageFile file;
        std::string gzip;    // empty when the body is not compressed
        std::string brotli;
    };

    void accept_loop();
    void serve(int fd, int index, const std::string& origin);
    bool answer(int fd, const std::string& origin, const std::string& head, LoggedRequest& entry);

    int listen_fds_[2] = {-1, -1};
    int ports_[2] = {0, 0};
    std::atomic<int> delay_ms_{0};
    std::atomic<bool> stopping_{false};
    std::atomic<int> answering_{0};
    std::mutex mutex_;
    std::map<std::pair<std::string, std::string>, Served> files_;
    std::vector<LoggedRequest> log_;
    int accepted_ = 0;
    int next_connection_ = 0;
    std::list<std::thread> connections_;
    std::list<int> open_fds_;
    std::thread acceptor_;
};

}  // namespace quorvane::bench

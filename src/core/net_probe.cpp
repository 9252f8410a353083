#include "core/net_probe.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace quorvane::net {

namespace {

using Clock = std::chrono::steady_clock;

struct AddrInfoDeleter {
    void operator()(addrinfo* list) const {
        if (list != nullptr) freeaddrinfo(list);
    }
};
using AddrInfoPtr = std::unique_ptr<addrinfo, AddrInfoDeleter>;

class Socket {
public:
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket() {
        if (fd_ >= 0) ::close(fd_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

// A lookup's answer and how long the resolver took to give it.
struct Resolved {
    AddrInfoPtr list;
    Clock::duration took{};
};

// getaddrinfo has no time-out of its own, so it runs on a helper thread that
// we stop waiting for when the time-out passes or the caller stops; the
// abandoned thread finishes on its own and frees what it found. The call is
// timed on that thread, around the call alone: starting a thread and waking
// the waiter take from microseconds to milliseconds on a busy machine, and
// neither is the resolver's answer.
struct PendingLookup {
    std::mutex mutex;
    std::condition_variable_any finished;
    bool done = false;
    Resolved result;
};

Resolved resolve(const std::string& host, int family, const char* service, std::chrono::milliseconds timeout,
                 std::stop_token stop) {
    // A NUL inside the name would silently resolve a shorter, different name.
    if (host.empty() || host.find('\0') != std::string::npos) return {};

    auto pending = std::make_shared<PendingLookup>();
    try {
        std::thread([pending, host, family, service = std::string(service ? service : "")] {
            addrinfo hints{};
            hints.ai_family = family;
            hints.ai_socktype = SOCK_STREAM;
            addrinfo* found = nullptr;
            const auto began = Clock::now();
            const int rc = ::getaddrinfo(host.c_str(), service.empty() ? nullptr : service.c_str(), &hints, &found);
            const auto ended = Clock::now();
            std::lock_guard lock(pending->mutex);
            if (rc == 0) pending->result = {AddrInfoPtr(found), ended - began};
            pending->done = true;
            pending->finished.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        return {};
    }

    std::unique_lock lock(pending->mutex);
    if (!pending->finished.wait_for(lock, stop, timeout, [&] { return pending->done; })) return {};
    return std::move(pending->result);
}

// Non-blocking connect bounded by `deadline`; polls in short slices so a stop
// request is noticed quickly. A completed connect wakes poll at once, so the
// slices add nothing to the measured time.
bool connect_before(const addrinfo& address, Clock::time_point deadline, std::stop_token stop) {
    Socket socket(::socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                           address.ai_protocol));
    if (socket.fd() < 0) return false;
    if (::connect(socket.fd(), address.ai_addr, address.ai_addrlen) == 0) return true;
    if (errno != EINPROGRESS) return false;

    for (;;) {
        if (stop.stop_requested()) return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return false;
        pollfd entry{socket.fd(), POLLOUT, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(std::min<long long>(left.count(), 50)));
        if (ready < 0 && errno != EINTR) return false;
        if (ready > 0) {
            int error = 0;
            socklen_t length = sizeof error;
            if (::getsockopt(socket.fd(), SOL_SOCKET, SO_ERROR, &error, &length) != 0) return false;
            return error == 0;
        }
    }
}

}  // namespace

std::optional<LookedUp> lookup_address(const std::string& host, std::chrono::milliseconds timeout,
                                       std::stop_token stop) {
    const Resolved found = resolve(host, AF_UNSPEC, nullptr, timeout, std::move(stop));
    const addrinfo* chosen = nullptr;
    for (const addrinfo* entry = found.list.get(); entry != nullptr; entry = entry->ai_next) {
        if (entry->ai_family == AF_INET) {
            chosen = entry;
            break;
        }
        if (entry->ai_family == AF_INET6 && chosen == nullptr) chosen = entry;
    }
    if (chosen == nullptr) return std::nullopt;
    char text[INET6_ADDRSTRLEN] = {};
    const void* address = chosen->ai_family == AF_INET
                              ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(chosen->ai_addr)->sin_addr)
                              : static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(chosen->ai_addr)->sin6_addr);
    if (::inet_ntop(chosen->ai_family, address, text, sizeof text) == nullptr) return std::nullopt;
    return LookedUp{text, std::chrono::duration<double, std::milli>(found.took).count()};
}

std::optional<double> probe_connect_ms(const std::string& host, int port, std::chrono::milliseconds timeout,
                                       std::stop_token stop) {
    const Resolved found = resolve(host, AF_UNSPEC, std::to_string(port).c_str(), timeout, stop);
    // A sample is the connect that succeeded alone: not the resolution before
    // it, nor an earlier address that never answered (an IPv6 route that
    // drops everything would otherwise add the whole time-out).
    for (const addrinfo* entry = found.list.get(); entry != nullptr; entry = entry->ai_next) {
        const auto start = Clock::now();
        if (connect_before(*entry, start + timeout, stop)) {
            return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        }
        if (stop.stop_requested()) break;
    }
    return std::nullopt;
}

bool pause_for(std::chrono::milliseconds duration, std::stop_token stop) {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    wake.wait_for(lock, stop, duration, [] { return false; });
    return !stop.stop_requested();
}

}  // namespace quorvane::net

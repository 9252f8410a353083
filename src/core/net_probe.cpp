#include "core/net_probe.h"

#include <arpa/inet.h>
#include <linux/tcp.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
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
    LookupEnd end = LookupEnd::not_found;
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

Resolved resolve(const std::string& host, std::chrono::milliseconds timeout, std::stop_token stop) {
    // A NUL inside the name would silently resolve a shorter, different name.
    if (host.empty() || host.find('\0') != std::string::npos) return {};

    auto pending = std::make_shared<PendingLookup>();
    try {
        std::thread([pending, host] {
            addrinfo hints{};
            hints.ai_family = AF_UNSPEC;
            hints.ai_socktype = SOCK_STREAM;
            addrinfo* found = nullptr;
            const auto began = Clock::now();
            const int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
            const auto ended = Clock::now();
            std::lock_guard lock(pending->mutex);
            if (rc == 0) pending->result = {AddrInfoPtr(found), ended - began, LookupEnd::answered};
            pending->done = true;
            pending->finished.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        return {};
    }

    std::unique_lock lock(pending->mutex);
    if (!pending->finished.wait_for(lock, stop, timeout, [&] { return pending->done; })) {
        Resolved abandoned;
        abandoned.end = stop.stop_requested() ? LookupEnd::stopped : LookupEnd::timed_out;
        return abandoned;
    }
    return std::move(pending->result);
}

std::optional<std::string> text_of(const sockaddr* address) {
    char text[INET6_ADDRSTRLEN] = {};
    const void* raw = address->sa_family == AF_INET
                          ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(address)->sin_addr)
                          : static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr);
    if (::inet_ntop(address->sa_family, raw, text, sizeof text) == nullptr) return std::nullopt;
    return std::string(text);
}

// Non-blocking connect bounded by `deadline`; polls in short slices so a stop
// request is noticed quickly. A completed connect wakes poll at once, so the
// slices add nothing to the measured time.
bool connect_before(const sockaddr* address, socklen_t length, Clock::time_point deadline, std::stop_token stop) {
    Socket socket(::socket(address->sa_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP));
    if (socket.fd() < 0) return false;
    if (::connect(socket.fd(), address, length) == 0) return true;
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

Lookup look_up(const std::string& host, std::chrono::milliseconds timeout, std::stop_token stop) {
    Resolved found = resolve(host, timeout, std::move(stop));
    Lookup lookup;
    lookup.end = found.end;
    lookup.ms = std::chrono::duration<double, std::milli>(found.took).count();
    for (const addrinfo* entry = found.list.get(); entry != nullptr; entry = entry->ai_next) {
        if (entry->ai_family != AF_INET && entry->ai_family != AF_INET6) continue;
        if (entry->ai_addrlen > sizeof(sockaddr_storage)) continue;
        Address address;
        std::memcpy(&address.storage, entry->ai_addr, entry->ai_addrlen);
        address.length = entry->ai_addrlen;
        const auto text = text_of(entry->ai_addr);
        if (!text) continue;
        address.text = *text;
        lookup.addresses.push_back(std::move(address));
    }
    if (lookup.end == LookupEnd::answered && lookup.addresses.empty()) lookup.end = LookupEnd::not_found;
    return lookup;
}

const Address* shown_address(const std::vector<Address>& addresses) {
    for (const Address& address : addresses) {
        if (address.storage.ss_family == AF_INET) return &address;
    }
    return addresses.empty() ? nullptr : &addresses.front();
}

std::optional<Address> address_of(const std::string& text) {
    Address address;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&address.storage);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&address.storage);
    if (::inet_pton(AF_INET, text.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        address.length = sizeof(sockaddr_in);
    } else if (::inet_pton(AF_INET6, text.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        address.length = sizeof(sockaddr_in6);
    } else {
        return std::nullopt;
    }
    address.text = text;
    return address;
}

std::optional<double> probe_connect_ms(const Address& address, int port, std::chrono::milliseconds timeout,
                                       std::stop_token stop) {
    sockaddr_storage target = address.storage;
    if (target.ss_family == AF_INET) {
        reinterpret_cast<sockaddr_in*>(&target)->sin_port = htons(static_cast<std::uint16_t>(port));
    } else {
        reinterpret_cast<sockaddr_in6*>(&target)->sin6_port = htons(static_cast<std::uint16_t>(port));
    }
    const auto start = Clock::now();
    if (!connect_before(reinterpret_cast<const sockaddr*>(&target), address.length, start + timeout, stop)) {
        return std::nullopt;
    }
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::optional<std::uint64_t> bytes_received(int fd) {
    tcp_info info{};
    socklen_t length = sizeof info;
    if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0) return std::nullopt;
    // Kernels before 4.1 fill in less and leave the counter out.
    if (length < offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received) return std::nullopt;
    return info.tcpi_bytes_received;
}

bool pause_for(std::chrono::milliseconds duration, std::stop_token stop) {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    wake.wait_for(lock, stop, duration, [] { return false; });
    return !stop.stop_requested();
}

}  // namespace quorvane::net

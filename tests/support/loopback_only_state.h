#pragma once

// What the loopback guard (loopback_only_network.h) counts and answers. Any
// source file may include this; the guard's definitions live in one only.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorvane::loopback_only {

inline std::atomic<int> refused_lookups{0};
inline std::atomic<int> off_loopback_connects{0};
inline std::atomic<int> slow_lookups_started{0};

inline constexpr const char* SLOW_LOOKUP_NAME = "slow-lookup.test";
inline constexpr auto SLOW_LOOKUP_TIME = std::chrono::seconds(5);
// A name whose lookup never answers, as a resolver that drops every query.
inline constexpr const char* NEVER_ANSWERING_NAME = "never-answers.test";
inline std::atomic<int> never_answered_lookups{0};

// A name the guard answers as DNS would, with a loopback literal ("127.0.0.1"
// or "::1"), after `delay`.
struct Alias {
    std::string address;
    std::chrono::milliseconds delay{0};
    std::vector<std::string> then{};  // further addresses, in this order after the first
};

class Lookups {
public:
    static Lookups& shared() {
        // Never destroyed: an abandoned lookup thread may still record a name
        // while the process runs its exit handlers.
        static Lookups* const lookups = new Lookups;
        return *lookups;
    }
    void alias(const std::string& name, Alias alias) {
        std::lock_guard lock(mutex_);
        aliases_[name] = std::move(alias);
    }
    std::optional<Alias> alias_of(const std::string& name) const {
        std::lock_guard lock(mutex_);
        const auto found = aliases_.find(name);
        if (found == aliases_.end()) return std::nullopt;
        return found->second;
    }
    void record(const std::string& name) {
        std::lock_guard lock(mutex_);
        names_.push_back(name);
    }
    // Every name asked for since the last clear(), in order.
    std::vector<std::string> names() const {
        std::lock_guard lock(mutex_);
        return names_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        aliases_.clear();
        names_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::map<std::string, Alias> aliases_;
    std::vector<std::string> names_;
};

inline bool is_loopback_literal(const char* node) {
    in_addr v4{};
    if (inet_pton(AF_INET, node, &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (inet_pton(AF_INET6, node, &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
    return false;
}

// Addresses of other families (local sockets) stay on this machine anyway.
inline bool stays_on_this_machine(const sockaddr* address, socklen_t length) {
    if (address->sa_family == AF_INET)
        return length >= sizeof(sockaddr_in) &&
               (ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr) >> 24) == 127;
    if (address->sa_family == AF_INET6) {
        if (length < sizeof(sockaddr_in6)) return false;
        const in6_addr& v6 = reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr;
        return IN6_IS_ADDR_LOOPBACK(&v6) || (IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127);
    }
    return true;
}

}  // namespace quorvane::loopback_only

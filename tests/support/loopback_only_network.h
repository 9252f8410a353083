#pragma once

// Keeps a test executable's traffic on this machine. Odd host names would
// otherwise go to the system's DNS servers, so this header defines
// getaddrinfo() and connect() for the executable that includes it (the
// dynamic linker prefers them over the C library's, for libcurl too, when the
// executable exports its symbols): names other than "localhost" and loopback
// literals are refused, and so is any connect to an address off loopback,
// which is counted. Include it in exactly one source file of an executable.
//
// One name, SLOW_LOOKUP_NAME, is looked up slowly and then not found, so a
// test can catch the engine in its lookup.

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace quorvane::loopback_only {

inline std::atomic<int> refused_lookups{0};
inline std::atomic<int> off_loopback_connects{0};
inline std::atomic<int> slow_lookups_started{0};

inline constexpr const char* SLOW_LOOKUP_NAME = "slow-lookup.test";
inline constexpr auto SLOW_LOOKUP_TIME = std::chrono::seconds(5);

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

extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** result) {
    namespace lo = quorvane::loopback_only;
    using Real = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "getaddrinfo"));
    if (node != nullptr && std::strcmp(node, lo::SLOW_LOOKUP_NAME) == 0) {
        lo::slow_lookups_started.fetch_add(1);
        std::this_thread::sleep_for(lo::SLOW_LOOKUP_TIME);
        return EAI_NONAME;
    }
    if (node != nullptr && std::strcmp(node, "localhost") != 0 && !lo::is_loopback_literal(node)) {
        lo::refused_lookups.fetch_add(1);
        return EAI_NONAME;
    }
    return real(node, service, hints, result);
}

extern "C" int connect(int fd, const sockaddr* address, socklen_t length) {
    namespace lo = quorvane::loopback_only;
    using Real = int (*)(int, const sockaddr*, socklen_t);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "connect"));
    if (address != nullptr && !lo::stays_on_this_machine(address, length)) {
        lo::off_loopback_connects.fetch_add(1);
        errno = ENETUNREACH;
        return -1;
    }
    return real(fd, address, length);
}

#pragma once

// Keeps a test executable's traffic on this machine. Odd host names would
// otherwise go to the system's DNS servers, so this header defines
// getaddrinfo() and connect() for the executable that includes it (the
// dynamic linker prefers them over the C library's, for libcurl too, when the
// executable exports its symbols): names other than "localhost", loopback
// literals and the aliases a test set (loopback_only_state.h) are refused,
// and so is any connect to an address off loopback, which is counted.
// Include it in exactly one source file of an executable.
//
// One name, SLOW_LOOKUP_NAME, is looked up slowly and then not found, so a
// test can catch the engine in its lookup; another, NEVER_ANSWERING_NAME, is
// never answered at all.

#include <dlfcn.h>
#include <netdb.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "support/loopback_only_state.h"

extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** result) {
    namespace lo = quorvane::loopback_only;
    using Real = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "getaddrinfo"));
    if (node != nullptr) lo::Lookups::shared().record(node);
    if (node != nullptr && std::strcmp(node, lo::SLOW_LOOKUP_NAME) == 0) {
        lo::slow_lookups_started.fetch_add(1);
        std::this_thread::sleep_for(lo::SLOW_LOOKUP_TIME);
        return EAI_NONAME;
    }
    if (node != nullptr && std::strcmp(node, lo::NEVER_ANSWERING_NAME) == 0) {
        lo::never_answered_lookups.fetch_add(1);
        for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
    }
    if (node != nullptr) {
        if (const auto alias = lo::Lookups::shared().alias_of(node)) {
            std::this_thread::sleep_for(alias->delay);
            const int first = real(alias->address.c_str(), service, hints, result);
            if (first != 0) return first;
            // glibc frees a list node by node, so lists of separate calls may be joined.
            addrinfo* last = *result;
            for (const std::string& next : alias->then) {
                while (last->ai_next != nullptr) last = last->ai_next;
                if (real(next.c_str(), service, hints, &last->ai_next) != 0) last->ai_next = nullptr;
            }
            return 0;
        }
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

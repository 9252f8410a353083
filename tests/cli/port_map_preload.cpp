// Preloaded into the quorvane-cli processes the tests start, in front of the
// loopback guard: a connect to a loopback address on a port named in
// QUORVANE_TEST_PORT_MAP ("80:41234,443:41235") goes to the mapped port
// instead. So "http://localhost/" runs the whole road (lookup, probes on 443,
// GET on 80) against servers the test started, without privileged ports.

#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The mapped port for `port`, or 0.
int mapped_port(int port) {
    const char* map = std::getenv("QUORVANE_TEST_PORT_MAP");
    if (map == nullptr) return 0;
    const std::string text(map);
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find(',', at), text.size());
        const std::string entry = text.substr(at, end - at);
        const std::size_t colon = entry.find(':');
        if (colon != std::string::npos && std::atoi(entry.substr(0, colon).c_str()) == port) {
            return std::atoi(entry.substr(colon + 1).c_str());
        }
        at = end + 1;
    }
    return 0;
}

bool is_loopback(const sockaddr_in6& address) {
    const in6_addr& a = address.sin6_addr;
    return IN6_IS_ADDR_LOOPBACK(&a) || (IN6_IS_ADDR_V4MAPPED(&a) && a.s6_addr[12] == 127);
}

}  // namespace

extern "C" int connect(int fd, const sockaddr* address, socklen_t length) {
    using Real = int (*)(int, const sockaddr*, socklen_t);
    static const Real next = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "connect"));
    if (address != nullptr && address->sa_family == AF_INET && length >= sizeof(sockaddr_in)) {
        sockaddr_in copy;
        std::memcpy(&copy, address, sizeof copy);
        const int port = mapped_port(ntohs(copy.sin_port));
        if (port > 0 && (ntohl(copy.sin_addr.s_addr) >> 24) == 127) {
            copy.sin_port = htons(static_cast<uint16_t>(port));
            return next(fd, reinterpret_cast<const sockaddr*>(&copy), sizeof copy);
        }
    } else if (address != nullptr && address->sa_family == AF_INET6 && length >= sizeof(sockaddr_in6)) {
        sockaddr_in6 copy;
        std::memcpy(&copy, address, sizeof copy);
        const int port = mapped_port(ntohs(copy.sin6_port));
        if (port > 0 && is_loopback(copy)) {
            // The test servers listen on 127.0.0.1 only: reach it through the
            // IPv4-mapped form of the same socket.
            copy.sin6_addr = in6addr_any;
            copy.sin6_addr.s6_addr[10] = 0xff;
            copy.sin6_addr.s6_addr[11] = 0xff;
            copy.sin6_addr.s6_addr[12] = 127;
            copy.sin6_addr.s6_addr[15] = 1;
            copy.sin6_port = htons(static_cast<uint16_t>(port));
            return next(fd, reinterpret_cast<const sockaddr*>(&copy), sizeof copy);
        }
    }
    return next(fd, address, length);
}

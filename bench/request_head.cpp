/*
 * Splits a connection's byte stream into request heads. Bytes past each blank line stay in the
 * caller's buffer, so pipelined requests come out one at a time.
 */
#include "request_head.h"

#include <poll.h>
#include <sys/socket.h>

namespace quorvane::bench {

std::optional<std::string> next_request_head(int fd, std::string& pending, const std::atomic<bool>& stopping) {
    char buffer[8192];
    while (!stopping) {
        // Checked before any read, so a head already buffered by an earlier call returns without
        // touching the socket.
        const auto end = pending.find("\r\n\r\n");
        if (end != std::string::npos) {
            std::string head = pending.substr(0, end);
            pending.erase(0, end + 4);
            return head;
        }
        // Woken now and then to see `stopping`.
        pollfd waiting{fd, POLLIN, 0};
        const int ready = ::poll(&waiting, 1, 100);
        if (ready == 0) continue;
        if (ready < 0) break;
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) break;  // a connect probe, or the client is done
        pending.append(buffer, static_cast<std::size_t>(got));
        if (pending.size() > 65536) break;
    }
    return std::nullopt;
}

}  // namespace quorvane::bench

#pragma once

// Name lookup and TCP connect probes: the engine's only direct socket code,
// kept in one file so a port to another platform's sockets stays small.

#include <chrono>
#include <optional>
#include <stop_token>
#include <string>

namespace quorvane::net {

struct LookedUp {
    std::string address;
    double ms = 0;  // the resolver's own time, from the call to its answer
};

// First IPv4 address of `host` in dotted-decimal text, else its first IPv6
// address in standard text form; nothing when the lookup fails, exceeds
// `timeout` or is stopped.
std::optional<LookedUp> lookup_address(const std::string& host, std::chrono::milliseconds timeout,
                                       std::stop_token stop = {});

// Resolves `host` afresh, then opens a TCP connection to `port`, trying each
// address in turn with `timeout` for each; closes it at once. Returns the
// milliseconds of the connect that succeeded alone (neither the resolution
// nor the addresses tried before it), or nothing when none could be reached.
std::optional<double> probe_connect_ms(const std::string& host, int port, std::chrono::milliseconds timeout,
                                       std::stop_token stop = {});

// Sleeps for `duration` unless stopped first; returns false when stopped.
bool pause_for(std::chrono::milliseconds duration, std::stop_token stop);

}  // namespace quorvane::net

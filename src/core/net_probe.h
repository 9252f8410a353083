#pragma once

// Name lookup and TCP connect probes: the engine's only direct socket code,
// kept in one file so a port to another platform's sockets stays small.

#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace quorvane::net {

// One address a name resolved to, with its text form ("127.0.0.1", "::1").
struct Address {
    sockaddr_storage storage{};
    socklen_t length = 0;
    std::string text;
};

enum class LookupEnd { answered, not_found, timed_out, stopped };

struct Lookup {
    LookupEnd end = LookupEnd::not_found;
    std::vector<Address> addresses;  // in the resolver's order, the one libcurl tries too
    double ms = 0;                   // the resolver's own time, from the call to its answer
};

// Resolves `host` once, waiting at most `timeout`.
Lookup look_up(const std::string& host, std::chrono::milliseconds timeout, std::stop_token stop = {});

// The address shown for a lookup: its first IPv4 address, else its first IPv6 one.
const Address* shown_address(const std::vector<Address>& addresses);

// An address in text form ("::1", "192.0.2.7"); nothing when it is no literal.
std::optional<Address> address_of(const std::string& text);

// Opens a TCP connection to `address` on `port` with `timeout` and closes it
// at once: the milliseconds of the connect, or nothing when it failed.
std::optional<double> probe_connect_ms(const Address& address, int port, std::chrono::milliseconds timeout,
                                       std::stop_token stop = {});

// Every byte the kernel has received on a TCP socket, headers and TLS
// records included; nothing for a socket that is not TCP.
std::optional<std::uint64_t> bytes_received(int fd);

// Sleeps for `duration` unless stopped first; returns false when stopped.
bool pause_for(std::chrono::milliseconds duration, std::stop_token stop);

}  // namespace quorvane::net

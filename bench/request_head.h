#pragma once

// How the bench's loopback servers read a request: its head, up to the blank
// line, whatever pieces it arrives in.

#include <atomic>
#include <optional>
#include <string>

namespace quorvane::bench {

// The next request head on `fd`, without its blank line; bytes after it stay
// in `pending` for the next one. Nothing once the client is done, it sent
// 64 KiB without a blank line, or `stopping` is set.
std::optional<std::string> next_request_head(int fd, std::string& pending, const std::atomic<bool>& stopping);

}  // namespace quorvane::bench

#pragma once

#include <optional>
#include <stop_token>
#include <string>

#include "cli/cli_options.h"

namespace quorvane::cli {

// Tests every URL in turn and prints as the options say. Returns the exit
// status; EXIT_INTERRUPTED once `stop` was requested, with no line half
// written.
int run_cli(const CliOptions& options, std::stop_token stop);

// Replaces `path` with `bytes` as a whole or not at all: a temporary file
// beside it, then a rename. Returns the reason on failure.
std::optional<std::string> write_file_atomically(const std::string& path, const std::string& bytes);

}  // namespace quorvane::cli

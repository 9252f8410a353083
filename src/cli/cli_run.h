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

}  // namespace quorvane::cli

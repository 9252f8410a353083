#pragma once

// Starting a client as a child process and reading what it cost.

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace quorvane::bench {

struct ChildRun {
    int exit_code = -1;     // -1 when it did not exit normally
    std::string output;     // its standard output
    double cpu_seconds = 0; // user + system, from wait4
    double wall_seconds = 0;
    long long spawn_ns = 0; // steady clock just before the spawn
    long long exit_ns = 0;  // steady clock once the exit was reaped
};

// The steady clock in nanoseconds, the clock of every *_ns field here.
long long steady_clock_ns();

// Runs `argv` (argv[0] looked up in PATH when it has no slash) with `env`
// added to the environment; stderr goes to `stderr_path` when one is given.
// `on_line` sees each line of its output (without the newline) as it comes,
// while the child still runs.
ChildRun run_child(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
                   const std::string& stderr_path = {},
                   const std::function<void(const std::string& line)>& on_line = {});

// "key=value key=value ..." (or whitespace-separated plain values under "0", "1"...).
std::map<std::string, std::string> parse_fields(const std::string& line);

}  // namespace quorvane::bench

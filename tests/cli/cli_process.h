#pragma once

// Runs the real quorvane-cli executable as a child process, with its stdout
// and stderr captured through pipes or terminals, and its traffic held on
// loopback by the preloaded guard.

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quorvane::cli_tests {

struct CliSetup {
    std::vector<std::string> env;      // "NAME=value", added to (or replacing in) the inherited environment
    std::vector<std::string> unset;    // names taken out of it
    bool stdout_terminal = false;      // a pseudo-terminal instead of a pipe
    bool stderr_terminal = false;
    std::chrono::seconds limit{60};    // guards a hang: killed after this
    std::string stdout_path;           // non-empty: stdout is this file (/dev/full) instead of a pipe
    std::vector<int> closed;           // descriptors of 0-2 the child starts with closed
};

struct CliResult {
    int exit_status = -1;  // -1: did not exit normally
    int term_signal = 0;
    bool killed_for_hanging = false;
    std::string out;
    std::string err;
};

class CliProcess {
public:
    CliProcess(std::vector<std::string> arguments, CliSetup setup = {});
    ~CliProcess();
    CliProcess(const CliProcess&) = delete;
    CliProcess& operator=(const CliProcess&) = delete;

    pid_t pid() const { return pid_; }
    void send(int signal_number) const;
    // Waits (bounded) until stdout or stderr so far holds `text`.
    bool wait_for_out(const std::string& text, std::chrono::milliseconds limit = std::chrono::seconds(20));
    bool wait_for_err(const std::string& text, std::chrono::milliseconds limit = std::chrono::seconds(20));
    // Waits for the exit (bounded by the setup's limit) and all output.
    CliResult finish();

private:
    void collect();
    bool wait_for(const std::string CliResult::*stream, const std::string& text, std::chrono::milliseconds limit);

    pid_t pid_ = -1;
    int out_fd_ = -1;
    int err_fd_ = -1;
    std::chrono::steady_clock::time_point deadline_;
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable grew_;
    bool reading_done_ = false;
    CliResult result_;  // out and err grow under mutex_ until the reader ends
    bool finished_ = false;
};

// Runs to the end.
CliResult run_cli(std::vector<std::string> arguments, CliSetup setup = {});

// Splits at "\n"; a last piece without one is returned too.
std::vector<std::string> lines_of(const std::string& text);

}  // namespace quorvane::cli_tests

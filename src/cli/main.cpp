// quorvane-cli: the speed test from a terminal, a script or CI.

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <stop_token>
#include <thread>

#include "cli/cli_options.h"
#include "cli/cli_run.h"
#include "cli/terminal.h"

namespace {

// Outlive main(): the signal thread may still be waiting while the process exits.
std::atomic<int> caught_signal{0};
std::stop_source* const stop_source = new std::stop_source;

// Ctrl+C and SIGTERM are taken by one thread with sigwait rather than in a
// handler, so nothing else is ever interrupted mid-write: the first asks the
// test to stop, a second one ends the process at once.
void watch_signals(sigset_t signals) {
    for (;;) {
        int signal_number = 0;
        if (sigwait(&signals, &signal_number) != 0) continue;
        int expected = 0;
        if (!caught_signal.compare_exchange_strong(expected, signal_number)) _exit(128 + signal_number);
        stop_source->request_stop();
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    using namespace quorvane::cli;
    open_missing_standard_streams();
    const ParsedCommandLine parsed = parse_command_line(argc, argv);
    if (!parsed.options) {
        if (!write_all(1, parsed.out_text)) {
            write_all(2, std::string(PROGRAM_NAME) + ": cannot write to standard output: " + std::strerror(errno) + "\n");
            return EXIT_TEST_FAILED;
        }
        write_all(2, parsed.err_text);
        return parsed.exit_status;
    }

    // Blocked before any other thread starts, so every thread inherits it.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::thread(watch_signals, signals).detach();

    int status = EXIT_TEST_FAILED;
    try {
        status = run_cli(*parsed.options, stop_source->get_token());
    } catch (const std::exception& error) {
        write_all(2, std::string(PROGRAM_NAME) + ": " + error.what() + "\n");
    }
    if (status == EXIT_INTERRUPTED) {
        // A name lookup the stop abandoned may still run on its own thread:
        // leave without running static destructors under its feet. Every
        // line is already out, written with write().
        std::_Exit(caught_signal.load() != 0 ? 128 + caught_signal.load() : EXIT_INTERRUPTED);
    }
    return status;
}

#pragma once

// The window's road to the engine: a helper process, quorvane-engine, runs
// the tests. The window itself never loads libcurl and the libraries behind
// it, so it starts and idles as lightly as a window that only draws, and a
// fault inside them ends one test, not the window.

#include <atomic>
#include <stop_token>
#include <string>
#include <vector>

#include "core/engine_options.h"
#include "core/records.h"
#include "core/engine_function.h"

namespace quorvane {

// The helper's file name; the window looks for it beside itself, then in
// ../libexec/quorvane, where the package installs it.
inline constexpr const char* ENGINE_HELPER_NAME = "quorvane-engine";

struct EngineProcessSetup {
    // The helper's command line, the program's path first.
    std::vector<std::string> command;
    // NAME=VALUE entries that the helper gets on top of this process's environment.
    std::vector<std::string> environment;
};

// One helper process, started by the first test and kept for the next, so a
// second test reuses the kept-alive connection just as an engine in this
// process would. One test at a time; a stop ends the helper at once, and the
// next test starts a new one.
class EngineProcess {
public:
    EngineProcess(EngineOptions options, EngineProcessSetup setup);
    ~EngineProcess();
    EngineProcess(const EngineProcess&) = delete;
    EngineProcess& operator=(const EngineProcess&) = delete;

    // As SpeedTester::run_test. A helper that cannot be started, dies or
    // says something unreadable fails the test with TestFailed.
    TestResult run_test(const std::string& url, const ProgressCallback& progress = {}, std::stop_token stop = {},
                        const SampleCallback& samples = {});

    // The running helper's process id; -1 when none runs.
    int helper_pid() const { return pid_.load(); }

private:
    void start();
    // False when the helper is not there to take it.
    bool send_request(const std::string& url);
    // Ends the helper and says how it ended. `let_it_exit`: it closed its end
    // and is given a moment to exit by itself, so its own status is told;
    // otherwise, or past that moment, it is killed.
    std::string end(bool let_it_exit = false);

    EngineOptions options_;
    EngineProcessSetup setup_;
    std::atomic<int> pid_{-1};
    int socket_ = -1;
    // Written by a stop, so a test waiting on the helper wakes at once.
    int wake_ = -1;
};

// A TestEngine on one EngineProcess.
TestEngine helper_process_engine(EngineOptions options, EngineProcessSetup setup);

}  // namespace quorvane

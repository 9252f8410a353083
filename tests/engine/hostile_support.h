#pragma once

// Pieces shared by the hostile-server and bad-input tables and the engine
// helper's tests: the process's memory figures and a run of one test that
// classifies how it ended.

#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "engine_fixture.h"

namespace quorvane::engine_tests {

// Resident memory of this process in KiB, read from /proc/self/status.
inline long status_kib(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
    }
    return -1;
}

// The peak resident size reached while one case runs. Linux lets a process
// reset its own peak ("5" into clear_refs); where it cannot, the peak so far
// serves as the baseline and the growth is measured from it.
class PeakMemory {
public:
    PeakMemory() {
        std::ofstream("/proc/self/clear_refs") << "5";
        baseline_kib_ = status_kib("VmRSS");
    }
    // How far the peak rose above the resident size at construction, in MiB.
    double growth_mib() const { return static_cast<double>(status_kib("VmHWM") - baseline_kib_) / 1024.0; }
    bool readable() const { return baseline_kib_ > 0; }

private:
    long baseline_kib_ = 0;
};

// Sanitizers keep freed memory in quarantine and shadow what is used, so the
// bound is wider there; it still catches a client that buffers what an
// endless sender sends (hundreds of MiB).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr double MEMORY_GROWTH_LIMIT_MIB = 192.0;
#else
inline constexpr double MEMORY_GROWTH_LIMIT_MIB = 64.0;
#endif

enum class Ending { result, failure, split_error, cancelled, other_error };

inline const char* ending_name(Ending ending) {
    switch (ending) {
        case Ending::result: return "a result";
        case Ending::failure: return "a \"Test failed: \" failure";
        case Ending::split_error: return "the URL splitter's error";
        case Ending::cancelled: return "a cancellation";
        case Ending::other_error: return "some other exception";
    }
    return "?";
}

struct Outcome {
    Ending ending = Ending::other_error;
    std::optional<TestResult> result;
    std::string message;
    FailureKind kind = FailureKind::other;  // of a failure
    std::chrono::duration<double> elapsed{};
};

// Runs one test, however `run` runs it, and says how it ended; nothing
// escapes but a crash.
inline Outcome outcome_of(const std::function<TestResult()>& run) {
    Outcome outcome;
    const auto start = Clock::now();
    try {
        outcome.result = run();
        outcome.ending = Ending::result;
    } catch (const TestFailed& failure) {
        outcome.ending = Ending::failure;
        outcome.message = failure.what();
        outcome.kind = failure.kind();
    } catch (const UrlSplitError& error) {
        outcome.ending = Ending::split_error;
        outcome.message = error.what();
    } catch (const TestCancelled& cancelled) {
        outcome.ending = Ending::cancelled;
        outcome.message = cancelled.what();
    } catch (const std::exception& other) {
        outcome.ending = Ending::other_error;
        outcome.message = other.what();
    }
    outcome.elapsed = Clock::now() - start;
    return outcome;
}

inline Outcome run_one(SpeedTester& tester, const std::string& url, ProgressLog* log = nullptr) {
    return outcome_of([&] { return tester.run_test(url, log ? log->callback() : ProgressCallback{}); });
}

}  // namespace quorvane::engine_tests

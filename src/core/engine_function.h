#pragma once

// What runs a test, seen from the caller: the engine in this process, or the
// helper process that hosts it for the window.

#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <utility>

#include "core/records.h"

namespace quorvane {

// Called with (percentage 0-100, message) on the thread that runs the test.
using ProgressCallback = std::function<void(int, const std::string&)>;

// Optional feed for live pictures: (body bytes so far, seconds since the final
// response headers), at most every 20 ms during the download.
using SampleCallback = std::function<void(std::uint64_t, double)>;

// Runs one whole test, as SpeedTester::run_test does: returns the result or
// throws TestFailed, UrlSplitError or (once `stop` is requested) TestCancelled.
// One test at a time.
using TestEngine = std::function<TestResult(const std::string& url, const ProgressCallback& progress,
                                            std::stop_token stop, const SampleCallback& samples)>;

// A TestEngine on a runner with run_test's signature (SpeedTester, the
// engine helper's client), which it keeps alive.
template <typename Runner>
TestEngine test_engine_on(std::shared_ptr<Runner> runner) {
    return [runner = std::move(runner)](const std::string& url, const ProgressCallback& progress,
                                        std::stop_token stop, const SampleCallback& samples) {
        return runner->run_test(url, progress, stop, samples);
    };
}

}  // namespace quorvane

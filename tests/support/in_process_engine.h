#pragma once

// The engine in the test's own process, for window tests: this process's
// loopback guard and its counters then see every lookup and connection.

#include <memory>
#include <stop_token>
#include <string>
#include <utility>

#include "core/speed_tester.h"

namespace quorvane::test_support {

inline TestEngine in_process_engine(EngineOptions options = {}) {
    auto tester = std::make_shared<SpeedTester>(std::move(options));
    return [tester](const std::string& url, const ProgressCallback& progress, std::stop_token stop,
                    const SampleCallback& samples) { return tester->run_test(url, progress, stop, samples); };
}

}  // namespace quorvane::test_support

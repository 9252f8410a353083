#pragma once

// The engine in the test's own process, for window tests: this process's
// loopback guard and its counters then see every lookup and connection.

#include <memory>
#include <utility>

#include "core/speed_tester.h"

namespace quorvane::test_support {

inline TestEngine in_process_engine(EngineOptions options = {}) {
    return test_engine_on(std::make_shared<SpeedTester>(std::move(options)));
}

}  // namespace quorvane::test_support

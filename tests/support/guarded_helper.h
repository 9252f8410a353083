#pragma once

// The engine helper from the build tree, with the loopback guard preloaded so
// nothing it looks up or connects to leaves this machine. The including
// target defines QUORVANE_ENGINE_HELPER and QUORVANE_GUARD_PRELOAD.

#include <string>

#include "engine_process/engine_process.h"

namespace quorvane::test_support {

inline EngineProcessSetup guarded_helper_setup() {
    return {{QUORVANE_ENGINE_HELPER},
            {std::string("LD_PRELOAD=") + QUORVANE_GUARD_PRELOAD,
             // A sanitizer build's runtime would object to being loaded after the preload.
             "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=1"}};
}

}  // namespace quorvane::test_support

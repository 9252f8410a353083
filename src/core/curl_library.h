#pragma once

namespace quorvane {

// libcurl's global set-up, done once on first use, so a SpeedTester that
// never runs a test sets nothing of libcurl up.
void ensure_curl_initialised();

}  // namespace quorvane

#pragma once

// The engine's public face: SpeedTester with its records, palette and errors.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "core/config.h"
#include "core/engine_options.h"
#include "core/errors.h"
#include "core/records.h"
#include "core/engine_function.h"

namespace quorvane {

class HttpSession;
class Transfer;
struct TestDeadline;

class SpeedTester {
public:
    explicit SpeedTester(EngineOptions options = {});
    ~SpeedTester();
    SpeedTester(SpeedTester&&) noexcept;
    SpeedTester& operator=(SpeedTester&&) noexcept;
    SpeedTester(const SpeedTester&) = delete;
    SpeedTester& operator=(const SpeedTester&) = delete;

    // Runs one whole test. Throws TestFailed (message begins "Test failed: "),
    // UrlSplitError for an authority that cannot be split, or TestCancelled
    // once `stop` is requested. Every wait inside is bounded. `sample_callback`
    // gets (body bytes so far, seconds since the final headers) at most every
    // 20 ms during the download.
    TestResult run_test(const std::string& url, ProgressCallback progress_callback = {},
                        std::stop_token stop = {}, SampleCallback sample_callback = {});

    // Three TCP connects to the URL's host on the port its GET uses (or
    // `probe_port` when set): (mean ms, spread ms), (0, 0) when none succeeded.
    std::pair<double, double> measure_latency(const std::string& url, std::stop_token stop = {}) const;

    static double calculate_speed(double bytes_count, double seconds);
    static std::pair<std::string, std::string> calculate_grade(const SpeedMetrics& metrics);
    static std::vector<std::string> generate_recommendations(const SpeedMetrics& metrics);

    const EngineOptions& options() const { return options_; }

private:
    // The GET, with the retries of a connection that could not be made.
    std::unique_ptr<Transfer> fetch(const std::string& url, const ProgressCallback& progress,
                                    const SampleCallback& samples, SpeedMetrics& metrics,
                                    std::chrono::steady_clock::time_point connect_start, std::stop_token stop,
                                    const TestDeadline* deadline);
    // Set up on the first test, so constructing a tester touches no network code.
    HttpSession& http_session();

    EngineOptions options_;
    std::unique_ptr<HttpSession> session;
};

}  // namespace quorvane

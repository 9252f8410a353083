#pragma once

// Shared pieces of the engine tests: a progress recorder and the options that
// route a whole test (lookup, probes, GET) to servers on loopback.

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "core/speed_tester.h"
#include "support/http_responses.h"
#include "support/loopback_server.h"
#include "support/test_certificates.h"

namespace quorvane::engine_tests {

namespace ts = quorvane::test_support;
using Clock = std::chrono::steady_clock;
using Event = std::pair<int, std::string>;

// Records every progress report with the moment it arrived. run_test calls
// back on its own thread, so no locking is needed.
struct ProgressLog {
    std::vector<Event> events;
    std::vector<Clock::time_point> times;

    ProgressCallback callback() {
        return [this](int percentage, const std::string& message) {
            events.emplace_back(percentage, message);
            times.push_back(Clock::now());
        };
    }

    // Index of the first report with this message, or -1.
    int index_of(const std::string& message) const {
        for (std::size_t i = 0; i < events.size(); ++i)
            if (events[i].second == message) return static_cast<int>(i);
        return -1;
    }
};

// A URL "scheme://localhost/path" that libcurl is told to connect to the
// server's port, while the lookup and the probes see a plain "localhost".
inline std::string localhost_url(const ts::LoopbackServer& server, const std::string& path = "/") {
    return std::string(server.is_tls() ? "https" : "http") + "://localhost" + path;
}

inline EngineOptions loopback_options(const ts::LoopbackServer& server, int probe_port) {
    EngineOptions options;
    options.connect_to = {std::string("localhost:") + (server.is_tls() ? "443" : "80") + ":127.0.0.1:" +
                          std::to_string(server.port())};
    options.probe_port = probe_port;
    if (server.is_tls()) options.ca_file = ts::TestCertificates::shared().ca_file();
    return options;
}

// Same, with short probe pauses for tests in which the pacing plays no part.
inline EngineOptions quick_options(const ts::LoopbackServer& server, int probe_port) {
    EngineOptions options = loopback_options(server, probe_port);
    options.probe_pause = std::chrono::milliseconds(1);
    return options;
}

inline std::string local_time_text() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    char text[32];
    return std::string(text, std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts));
}

inline ts::Response page(std::string body, std::string server = "QuorvaneLoopback/1.0") {
    ts::Response response;
    if (!server.empty()) response.header("Server", std::move(server));
    response.header("Content-Type", "text/html");
    response.body = std::move(body);
    return response;
}

constexpr double MIB = 1048576.0;

// A result of a status below 400 is graded from its metrics alone.
inline void expect_graded_from_metrics(const TestResult& result) {
    const auto [grade, colour] = SpeedTester::calculate_grade(result.metrics);
    EXPECT_EQ(result.grade, grade);
    EXPECT_EQ(result.grade_color, colour);
    EXPECT_EQ(result.recommendations, SpeedTester::generate_recommendations(result.metrics));
}

}  // namespace quorvane::engine_tests

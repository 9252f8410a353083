#pragma once

#include <string>
#include <utility>
#include <vector>

namespace quorvane {

// Measured values of one test. Units are in the names; every field starts at 0.
struct SpeedMetrics {
    double download_speed_mbps = 0.0;
    double upload_speed_mbps = 0.0;
    double latency_ms = 0.0;
    double jitter_ms = 0.0;
    double dns_time_ms = 0.0;
    double connect_time_ms = 0.0;
    double ssl_time_ms = 0.0;
    double ttfb_ms = 0.0;
    double total_time_ms = 0.0;
    double page_size_mb = 0.0;
    double requests_per_second = 0.0;

    friend bool operator==(const SpeedMetrics&, const SpeedMetrics&) = default;
};

// The complete, immutable outcome of one successful test.
struct TestResult {
    TestResult(std::string url_, std::string timestamp_, std::string ip_address_, int status_code_,
               SpeedMetrics metrics_, std::string grade_, std::string grade_color_,
               std::string server_info_ = "", std::vector<std::string> recommendations_ = {})
        : url(std::move(url_)),
          timestamp(std::move(timestamp_)),
          ip_address(std::move(ip_address_)),
          status_code(status_code_),
          metrics(metrics_),
          grade(std::move(grade_)),
          grade_color(std::move(grade_color_)),
          server_info(std::move(server_info_)),
          recommendations(std::move(recommendations_)) {}

    std::string url;
    std::string timestamp;
    std::string ip_address;
    int status_code;
    SpeedMetrics metrics;
    std::string grade;
    std::string grade_color;
    std::string server_info;
    std::vector<std::string> recommendations;

    friend bool operator==(const TestResult&, const TestResult&) = default;
};

}  // namespace quorvane

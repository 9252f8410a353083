#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/records.h"

namespace quorvane {

enum class TestOutcome { completed, failed };

// One kept test: a completed one with its whole result, or a failed one with
// the message the user saw. Cancelled tests are never kept.
struct HistoryEntry {
    std::int64_t id = 0;            // 0 until stored
    std::int64_t tested_at_ms = 0;  // milliseconds since the epoch, UTC; orders the history
    std::string timestamp;          // local "%Y-%m-%d %H:%M:%S", as shown
    std::string url;
    TestOutcome outcome = TestOutcome::failed;
    std::optional<TestResult> result;  // completed tests only
    std::string failure_message;       // failed tests only
    std::string failure_sentence;      // the window's plain words for it, when it had them

    static HistoryEntry completed(TestResult result, std::int64_t tested_at_ms);
    static HistoryEntry failed(std::string url, std::string message, std::string timestamp,
                               std::int64_t tested_at_ms);

    friend bool operator==(const HistoryEntry&, const HistoryEntry&) = default;
};

// Where a test sits in the history's order: by time, then by row. A test
// not kept yet has id 0: no other test of its moment counts as before it.
struct HistoryPlace {
    std::int64_t tested_at_ms = 0;
    std::int64_t id = 0;
};
inline constexpr HistoryPlace AFTER_EVERYTHING{INT64_MAX, INT64_MAX};

// What a line of the history table needs, without the rest of the result, so a
// long history is listed quickly.
struct HistoryRow {
    std::int64_t id = 0;
    std::int64_t tested_at_ms = 0;
    std::string timestamp;
    std::string url;
    TestOutcome outcome = TestOutcome::failed;
    std::string grade;
    std::string grade_color;
    double download_speed_mbps = 0.0;
    bool download_measured = false;
    double ttfb_ms = 0.0;
    int status_code = 0;
    std::string status_reason;
    std::string failure_message;

    friend bool operator==(const HistoryRow&, const HistoryRow&) = default;
};

// One completed test of a URL on its trend; a reading that was not made is empty.
struct TrendSample {
    std::int64_t epoch_seconds = 0;
    std::optional<double> download_mbps;
    std::optional<double> ttfb_ms;
    std::optional<double> network_load_ms;  // the whole page, when it was measured

    friend bool operator==(const TrendSample&, const TrendSample&) = default;
};

}  // namespace quorvane

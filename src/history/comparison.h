#pragma once

#include <QString>

#include <optional>
#include <string>

#include "core/records.h"

namespace quorvane {

// The change since the previous test of the same URL, shown beside the grade
// as a sentence naming that test ("the test of 17 Dec, 10:42").
//
// By download speed when both tests measured it, otherwise by time to first
// byte when both have one; nothing when neither can be compared. The change is
// 100 * |current - previous| / previous, rounded to a whole number with halves
// going up:
//   "▲ 12 % faster than the test of …"           "▼ 12 % slower than …"
//   "▲ First byte 20 % sooner than the test of …" "▼ First byte 20 % later than …"
// A change that rounds to 0, or lies within the two tests' own spread (the
// jitter of their connects, against the time the figure was measured over),
// reads "Same speed as the test of …" ("Same first byte time as …").
// Two tests of which only one reused an open connection are not compared:
// the handshakes one of them skipped would pass for a faster site.
std::optional<QString> compare_with_previous(const TestResult& current, const TestResult& previous);

// When the previous test ran, as the comparison names it: "17 Dec, 10:42",
// with the year ("17 Dec 2025, 10:42") when it is not the current test's.
QString comparison_time(const std::string& timestamp, const std::string& current_timestamp);

}  // namespace quorvane

#pragma once

#include <QString>

#include <optional>
#include <string>

#include "core/records.h"

namespace quorvane {

// The change since the previous test of the same URL, shown beside the grade.
//
// By download speed when both tests measured it, otherwise by time to first
// byte when both have one; nothing when neither can be compared. The change is
// 100 * |current - previous| / previous, rounded to a whole number with halves
// going up; "faster" is more speed or less TTFB:
//   "▲ 12 % faster than 2026-12-15 14:02"       "▼ 12 % slower than …"
//   "▲ 12 % faster first byte than …"           "▼ 12 % slower first byte than …"
// A change that rounds to 0 reads "= as fast as …" ("= first byte as fast as …").
// `previous_when` is the previous test's time as it is to be shown.
std::optional<QString> compare_with_previous(const SpeedMetrics& current, const SpeedMetrics& previous,
                                             const QString& previous_when);

// A result's timestamp ("2026-12-15 14:02:37") to the minute, as the comparison shows it.
QString comparison_time(const std::string& timestamp);

}  // namespace quorvane

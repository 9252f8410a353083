#pragma once

#include <string>
#include <string_view>

#include "core/records.h"

namespace quorvane {

#ifdef _WIN32
inline constexpr std::string_view PLATFORM_LINE_ENDING = "\r\n";
#else
inline constexpr std::string_view PLATFORM_LINE_ENDING = "\n";
#endif

// The JSON test report of a result, as the exact bytes to write: pure ASCII,
// eight members in a fixed order, numbers as the shortest round-trip text.
std::string report_json(const TestResult& result, std::string_view line_ending = PLATFORM_LINE_ENDING);

}  // namespace quorvane

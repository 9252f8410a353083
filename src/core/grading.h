#pragma once

// Inside the engine: the grade step of a test, which adds the response's
// status to what SpeedTester::calculate_grade makes of the metrics.

#include <string>
#include <vector>

#include "core/records.h"

namespace quorvane {

struct Grading {
    std::string grade;
    std::string grade_color;
    std::vector<std::string> recommendations;
};

// An error status (400 or more) is graded "F" whatever was measured, and its
// own line leads the recommendations; the list stays cut to 5.
Grading grade_test(const SpeedMetrics& metrics, int status_code, const std::string& status_reason);

}  // namespace quorvane

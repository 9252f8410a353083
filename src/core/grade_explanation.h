#pragma once

// Why a result has its grade: the points each graded figure earned against
// its band, how the score was scaled when a reading was not made, and an
// error status that decides the grade on its own.

#include <optional>
#include <string>
#include <vector>

#include "core/records.h"

namespace quorvane {

// Where a graded figure's value falls: its best band, no points, or between.
enum class GradeBand { good, needs_work, poor };

struct FigureScore {
    std::string name;  // "Download"
    bool measured = true;
    int points = 0;
    int max_points = 0;
    GradeBand band = GradeBand::poor;
    // "Download 84.1 Mbps: 40 of 40 (over 50)", "Latency not measured: not counted"
    std::string line;
};

struct GradeExplanation {
    std::vector<FigureScore> figures;  // download, latency, TTFB
    int score = 0;                     // points earned by the measured figures
    int possible = 0;                  // points they could have earned
    int scaled = 0;                    // the score out of 100, as graded
    bool status_decides = false;       // a final status of 400 or more
    std::string grade;
    // The figures' lines, then the score ("Score 70 of 100: B", or scaled:
    // "Score 50 of 70, scaled to 70 of 100: B"), then, for an error status,
    // why the grade is F anyway.
    std::vector<std::string> lines;
};

GradeExplanation explain_grade(const SpeedMetrics& metrics, int status_code, const std::string& status_reason);

// The band of one graded figure's value ("Download", "Latency", "TTFB"), or
// nothing when the figure is not graded or was not measured.
std::optional<GradeBand> grade_band_of(const std::string& figure, const SpeedMetrics& metrics);

}  // namespace quorvane

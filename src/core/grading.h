#pragma once

// Inside the engine: the grade step of a test, which adds the response's
// status to what SpeedTester::calculate_grade makes of the metrics.

#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/records.h"

namespace quorvane {

// One band of a graded figure: a value beyond `limit` (above it when more is
// better, below it otherwise; strictly) earns `points`.
struct ScoreBand {
    double limit;
    int points;
};

// A figure the grade is made of, with its bands best first; a value in none
// of them earns 0.
struct GradedFigure {
    const char* name;  // "Download", as the grade's explanation names it
    const char* unit;
    int decimals;      // as its metric card shows it
    double SpeedMetrics::*value;
    bool SpeedMetrics::*measured;  // null: every finished test has it
    bool more_is_better;
    int max_points;
    std::span<const ScoreBand> bands;
};

// Download, latency and TTFB, in the order their points are added.
std::span<const GradedFigure> graded_figures();

// The points `value` earns on `figure`'s bands.
int figure_points(const GradedFigure& figure, double value);

// `score` of `possible` points scaled to 100 and rounded down to a multiple of 10.
int scaled_score(int score, int possible);

// The grade and its colour text for a score from 0 to 100.
std::pair<std::string, std::string> grade_of_score(int score);

struct Grading {
    std::string grade;
    std::string grade_color;
    std::vector<std::string> recommendations;
};

// An error status (400 or more) is graded "F" whatever was measured, and its
// own line leads the recommendations; the list stays cut to 5.
Grading grade_test(const SpeedMetrics& metrics, int status_code, const std::string& status_reason);

}  // namespace quorvane

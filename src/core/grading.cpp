/*
 * Holds the grading table and the arithmetic that both the grade and its explanation rely on.
 * figure_points and scaled_score turn values into a score out of 100, and grade_of_score maps that
 * score to a letter and colour. SpeedTester's calculate_grade and generate_recommendations read
 * only the metrics, while grade_test also takes the response status into account.
 */
#include "core/grading.h"

#include <string>
#include <utility>
#include <vector>

#include "core/speed_tester.h"

namespace quorvane {

namespace {

constexpr std::size_t MAX_RECOMMENDATIONS = 5;
// Each pair is {limit, points}, best first: download over 50 Mbps earns 40 and over 20 earns 30,
// while latency and TTFB limits are upper bounds in ms, so latency under 20 earns 30.
constexpr ScoreBand DOWNLOAD_BANDS[] = {{50, 40}, {20, 30}, {10, 20}, {5, 10}};
constexpr ScoreBand LATENCY_BANDS[] = {{20, 30}, {50, 20}, {100, 10}};
constexpr ScoreBand TTFB_BANDS[] = {{100, 30}, {300, 20}, {600, 10}};

// The maximum points add up to 100, so a test with every figure measured is not rescaled.
constexpr GradedFigure GRADED_FIGURES[] = {
    {"Download", "Mbps", 1, &SpeedMetrics::download_speed_mbps, &SpeedMetrics::download_measured, true, 40,
     DOWNLOAD_BANDS},
    {"Latency", "ms", 1, &SpeedMetrics::latency_ms, &SpeedMetrics::latency_measured, false, 30, LATENCY_BANDS},
    {"TTFB", "ms", 1, &SpeedMetrics::ttfb_ms, nullptr, false, 30, TTFB_BANDS},
};

}  // namespace

// Integer division truncates twice: 85 of 100 gives 80 (A), and 69 of 100 gives 60 (C).
int scaled_score(int score, int possible) { return score * 100 / possible / 10 * 10; }

// Checked from the top down, so each letter covers ten points: 70 to 79 is B, and anything under
// 50 is F.
std::pair<std::string, std::string> grade_of_score(int score) {
    if (score >= 90) return {"A+", std::string(Config::color("accent_success"))};
    if (score >= 80) return {"A", std::string(Config::color("accent_success"))};
    if (score >= 70) return {"B", std::string(Config::color("accent_info"))};
    if (score >= 60) return {"C", std::string(Config::color("accent_warning"))};
    if (score >= 50) return {"D", std::string(Config::color("accent_warning"))};
    return {"F", std::string(Config::color("accent_error"))};
}

std::span<const GradedFigure> graded_figures() { return GRADED_FIGURES; }

int figure_points(const GradedFigure& figure, double value) {
    for (const ScoreBand& band : figure.bands) {
        if (figure.more_is_better ? value > band.limit : value < band.limit) return band.points;
    }
    return 0;
}

std::pair<std::string, std::string> SpeedTester::calculate_grade(const SpeedMetrics& metrics) {
    // A reading that was not made neither earns nor loses points: the score
    // is scaled from what the measured readings can earn.
    int score = 0;
    int possible = 0;
    for (const GradedFigure& figure : GRADED_FIGURES) {
        // Only a figure whose flag exists and is false is skipped; TTFB has no flag and always
        // counts.
        if (figure.measured != nullptr && !(metrics.*figure.measured)) continue;
        score += figure_points(figure, metrics.*figure.value);
        possible += figure.max_points;
    }
    return grade_of_score(scaled_score(score, possible));
}

std::vector<std::string> SpeedTester::generate_recommendations(const SpeedMetrics& metrics) {
    std::vector<std::string> lines;
    // These thresholds are separate from the bands: a download of 7 Mbps still earns 10 points yet
    // draws this line.
    if (metrics.download_measured && metrics.download_speed_mbps < 10) {
        lines.emplace_back("\u26A1 Consider upgrading hosting or using a CDN");
    }
    if (metrics.latency_measured && metrics.latency_ms > 100) {
        lines.emplace_back("\U0001F30D Use a CDN to reduce global latency");
    }
    if (metrics.ttfb_ms > 500) lines.emplace_back("\U0001F680 Enable server-side caching");
    if (metrics.page_size_mb > 2) lines.emplace_back("\U0001F4E6 Optimize images and minify resources");
    if (metrics.dns_time_ms > 100) lines.emplace_back("\U0001F50D Switch to a faster DNS provider");
    if (lines.size() > MAX_RECOMMENDATIONS) lines.resize(MAX_RECOMMENDATIONS);
    return lines;
}

double SpeedTester::calculate_speed(double bytes_count, double seconds) {
    // 12,500,000 bytes over 2 s is 100,000,000 bits, so 50 Mbps; no elapsed time gives 0 instead
    // of dividing.
    if (seconds > 0) return bytes_count * 8 / seconds / 1'000'000;
    return 0;
}

Grading grade_test(const SpeedMetrics& metrics, int status_code, const std::string& status_reason) {
    const bool error_status = status_code >= 400;
    // With an error status the metrics never decide the grade, but the recommendations are still
    // drawn from them.
    auto [grade, colour] = error_status ? grade_of_score(0) : SpeedTester::calculate_grade(metrics);
    auto lines = SpeedTester::generate_recommendations(metrics);
    if (error_status) {
        std::string status = std::to_string(status_code);
        if (!status_reason.empty()) status += " " + status_reason;
        // The status line goes first, so when all five metric lines were present, the cut below
        // drops the last one, the DNS advice.
        lines.insert(lines.begin(), "\u2757 The server answered " + status + ": fix the error before tuning speed");
        if (lines.size() > MAX_RECOMMENDATIONS) lines.resize(MAX_RECOMMENDATIONS);
    }
    return {std::move(grade), std::move(colour), std::move(lines)};
}

}  // namespace quorvane

#include "cli/outcome.h"

#include <ctime>

#include "core/speed_tester.h"

namespace quorvane::cli {

const TestResult* UrlOutcome::last_success() const {
    for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
        if (const auto* result = std::get_if<TestResult>(&*run)) return result;
    }
    return nullptr;
}

const TestFailure* UrlOutcome::last_failure() const {
    for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
        if (const auto* failure = std::get_if<TestFailure>(&*run)) return failure;
    }
    return nullptr;
}

std::vector<FigureValues> UrlOutcome::measured_figures() const {
    std::vector<FigureValues> figures;
    for (const auto& run : runs) {
        if (const auto* result = std::get_if<TestResult>(&run)) figures.push_back(figures_of(*result));
    }
    return figures;
}

std::optional<RunsSummary> summarize(const UrlOutcome& outcome) {
    const auto figures = outcome.measured_figures();
    if (figures.empty()) return std::nullopt;
    RunsSummary summary;
    summary.spreads = summarize_runs(figures);
    const SpeedMetrics medians = median_metrics(summary.spreads);
    std::tie(summary.grade, summary.grade_color) = SpeedTester::calculate_grade(medians);
    summary.recommendations = SpeedTester::generate_recommendations(medians);
    return summary;
}

std::string local_timestamp() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    char text[32];
    return std::string(text, std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts));
}

}  // namespace quorvane::cli

/*
 * Answers questions about one URL's runs by scanning its outcomes: the newest success, the newest
 * failure, and the figures of every successful run in order. summarize folds those figures into
 * spreads and grades their medians with the engine's grade_test.
 */
#include "cli/outcome.h"

#include "core/grading.h"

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
    // The status judges the medians as it judges each run.
    const TestResult& last = *outcome.last_success();
    // last_success cannot be null here, because a non-empty figures list means at least one run
    // was a TestResult. The status code and reason of that newest success are graded together with
    // the medians.
    Grading grading = grade_test(median_metrics(summary.spreads), last.status_code, last.status_reason);
    summary.grade = std::move(grading.grade);
    summary.grade_color = std::move(grading.grade_color);
    summary.recommendations = std::move(grading.recommendations);
    return summary;
}
}  // namespace quorvane::cli

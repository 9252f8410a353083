#pragma once

// What the command learnt about one URL: one outcome per run.

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cli/figures.h"
#include "core/errors.h"
#include "core/presentation.h"
#include "core/records.h"

namespace quorvane::cli {

struct TestFailure {
    std::string url;
    std::string timestamp;
    std::string error;  // the engine's whole message, "Test failed: ..."
    FailureKind kind = FailureKind::other;
};

using RunOutcome = std::variant<TestResult, TestFailure>;

struct UrlOutcome {
    std::string url;                // as given on the command line
    int runs_asked = 1;
    std::vector<RunOutcome> runs;   // in order

    const TestResult* last_success() const;
    const TestFailure* last_failure() const;
    std::vector<FigureValues> measured_figures() const;
};

// Repeated runs folded into one: the spreads of every figure and the grade
// and advice of the medians. Nothing when no run succeeded.
struct RunsSummary {
    FigureSpreads spreads;
    std::string grade;
    std::string grade_color;
    std::vector<std::string> recommendations;
};

std::optional<RunsSummary> summarize(const UrlOutcome& outcome);

}  // namespace quorvane::cli

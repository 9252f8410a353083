#pragma once

// The numeric figures of a test, by name, with "not measured" kept apart from
// 0, and their median, minimum and maximum over repeated runs.

#include <array>
#include <cstddef>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

#include "core/records.h"

namespace quorvane::cli {

enum class Figure : std::size_t {
    download_speed_mbps,
    latency_ms,
    jitter_ms,
    dns_time_ms,
    ttfb_ms,
    total_time_ms,
    page_size_mb,
    page_bytes,
    // The final GET's phases.
    dns_ms,
    connect_ms,
    tls_ms,
    wait_ms,
    download_ms,
    redirect_ms,
    redirects,
};

inline constexpr std::size_t FIGURE_COUNT = static_cast<std::size_t>(Figure::redirects) + 1;
inline constexpr Figure FIRST_PHASE = Figure::dns_ms;

// The member name in the JSON output ("timeline" members for the phases).
std::string_view json_name(Figure figure);

// Empty optional: the reading was not made.
using FigureValues = std::array<std::optional<double>, FIGURE_COUNT>;

FigureValues figures_of(const TestResult& result);

inline const std::optional<double>& value_of(const FigureValues& values, Figure figure) {
    return values[static_cast<std::size_t>(figure)];
}

struct Spread {
    double median = 0;
    double min = 0;
    double max = 0;
    friend bool operator==(const Spread&, const Spread&) = default;
};

// Median (the mean of the middle two for an even count), minimum and maximum;
// nothing for no values.
std::optional<Spread> summarize(std::vector<double> values);

using FigureSpreads = std::array<std::optional<Spread>, FIGURE_COUNT>;

// A download speed in a spread for a run whose download was too quick to
// time: faster than any timed run. JSON writes it as null.
inline constexpr double TOO_QUICK_TO_TIME = std::numeric_limits<double>::infinity();

// Each figure over the runs that measured it; the download speed over all
// runs once one was timed, the untimed ones as TOO_QUICK_TO_TIME.
FigureSpreads summarize_runs(const std::vector<FigureValues>& runs);

// The engine's metrics with the medians filled in, so the grade and the advice
// of repeated runs come from the same rules as a single test's.
SpeedMetrics median_metrics(const FigureSpreads& spreads);

}  // namespace quorvane::cli

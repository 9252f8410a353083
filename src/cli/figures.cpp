/*
 * Reads a test's figures from its described form rather than from the record's fields, using
 * SOURCES in Figure order so that an enum value indexes both the table and every FigureValues
 * array. figures_of gives one run's readings as optional doubles. summarize_runs folds many runs
 * into a median, minimum and maximum for each figure. median_metrics turns those medians back into
 * SpeedMetrics so the engine's grading can judge them.
 */
#include "cli/figures.h"

#include <algorithm>
#include <cmath>

#include "core/record_json.h"

namespace quorvane::cli {

namespace {

// Where each figure is in a result's described form (core/record_json.h),
// and what says it was measured: a truth value, or a value that is null
// when it was not. Counts are kept whole; `scale` turns the page's MiB into
// bytes, which a double holds exactly.
struct FigureSource {
    std::string_view json_name;
    std::string_view value;
    std::string_view measured = {};
    double scale = 1;
};

// Must hold one entry per Figure, in the enum's order, because json_name and figures_of index it
// by the enum's value.
constexpr std::array<FigureSource, FIGURE_COUNT> SOURCES = {{
    {"download_speed_mbps", "/metrics/download_speed_mbps", "/metrics/download_measured"},
    {"latency_ms", "/metrics/latency_ms", "/metrics/latency_measured"},
    {"jitter_ms", "/metrics/jitter_ms", "/metrics/latency_measured"},
    // The engine gives no address and 0 ms when the stand-alone lookup failed.
    {"dns_time_ms", "/metrics/dns_time_ms", "/ip_address"},
    {"ttfb_ms", "/metrics/ttfb_ms"},
    {"total_time_ms", "/metrics/total_time_ms"},
    {"page_size_mb", "/metrics/page_size_mb"},
    {"page_bytes", "/metrics/page_size_mb", {}, 1048576.0},
    {"dns_ms", "/details/dns_ms"},
    {"connect_ms", "/details/connect_ms"},
    {"tls_ms", "/details/tls_ms"},
    {"wait_ms", "/details/wait_ms"},
    {"download_ms", "/details/download_ms"},
    {"redirect_ms", "/details/redirect_ms"},
    {"redirects", "/details/redirect_count"},
}};

// nlohmann's at() throws when the pointer names no member, so every pointer in SOURCES must exist
// in the described form.
const nlohmann::json& at(const nlohmann::json& described, std::string_view pointer) {
    return described.at(nlohmann::json::json_pointer(std::string(pointer)));
}

// With no flag the figure counts as measured. A boolean flag is read as it is, and any other flag
// counts as measured unless it is null.
bool measured(const nlohmann::json& described, const FigureSource& source) {
    if (source.measured.empty()) return true;
    const nlohmann::json& flag = at(described, source.measured);
    return flag.is_boolean() ? flag.get<bool>() : !flag.is_null();
}

}  // namespace

std::string_view json_name(Figure figure) { return SOURCES[static_cast<std::size_t>(figure)].json_name; }

FigureValues figures_of(const TestResult& result) {
    const nlohmann::json described = record_to_json(result);
    FigureValues values;
    for (std::size_t i = 0; i < FIGURE_COUNT; ++i) {
        const FigureSource& source = SOURCES[i];
        if (!measured(described, source)) continue;
        const double value = at(described, source.value).get<double>();
        // Only scaled figures are rounded, so page_bytes becomes a whole count: 1.5 MiB gives 1.5
        // × 1048576 = 1572864 bytes.
        values[i] = source.scale == 1 ? value : std::round(value * source.scale);
    }
    return values;
}

std::optional<Spread> summarize(std::vector<double> values) {
    if (values.empty()) return std::nullopt;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    // For an odd count, {9, 1, 5} sorts to 1, 5, 9 and gives 5. For an even count, 1, 2, 3, 4
    // gives (2 + 3) / 2 = 2.5.
    const double median = values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
    return Spread{median, values.front(), values.back()};
}

FigureSpreads summarize_runs(const std::vector<FigureValues>& runs) {
    FigureSpreads spreads;
    for (std::size_t i = 0; i < FIGURE_COUNT; ++i) {
        std::vector<double> measured;
        for (const auto& run : runs) {
            if (run[i]) measured.push_back(*run[i]);
        }
        // A download too quick to time was faster than every timed one:
        // dropping it would bias the median low.
        if (i == static_cast<std::size_t>(Figure::download_speed_mbps) && !measured.empty()) {
            // Pads the timed speeds to one per run. Three runs with two timed at 10 and 20 become
            // 10, 20, inf, giving a median of 20 and a max of inf. With none timed the list stays
            // empty and the figure gets no spread.
            measured.resize(runs.size(), TOO_QUICK_TO_TIME);
        }
        spreads[i] = summarize(std::move(measured));
    }
    return spreads;
}

SpeedMetrics median_metrics(const FigureSpreads& spreads) {
    const auto median = [&](Figure figure) {
        const auto& spread = spreads[static_cast<std::size_t>(figure)];
        // An unmeasured figure reads as 0 here; the measured flags below keep it apart from a real
        // 0.
        return spread ? spread->median : 0.0;
    };
    const auto has = [&](Figure figure) { return spreads[static_cast<std::size_t>(figure)].has_value(); };
    SpeedMetrics metrics;
    metrics.download_speed_mbps = median(Figure::download_speed_mbps);
    // When most runs were too quick to time, the median is infinite: 10, inf, inf gives inf. The
    // download then counts as unmeasured at speed 0, so infinity never reaches the grading.
    metrics.download_measured = has(Figure::download_speed_mbps) && std::isfinite(median(Figure::download_speed_mbps));
    if (!metrics.download_measured) metrics.download_speed_mbps = 0;
    metrics.latency_ms = median(Figure::latency_ms);
    metrics.jitter_ms = median(Figure::jitter_ms);
    metrics.latency_measured = has(Figure::latency_ms);
    metrics.dns_time_ms = median(Figure::dns_time_ms);
    metrics.ttfb_ms = median(Figure::ttfb_ms);
    metrics.total_time_ms = median(Figure::total_time_ms);
    metrics.page_size_mb = median(Figure::page_size_mb);
    return metrics;
}

}  // namespace quorvane::cli

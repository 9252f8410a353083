#include "cli/figures.h"

#include <algorithm>
#include <cmath>

namespace quorvane::cli {

namespace {

constexpr std::array<std::string_view, FIGURE_COUNT> JSON_NAMES = {
    "download_speed_mbps", "latency_ms", "jitter_ms", "dns_time_ms", "ttfb_ms",     "total_time_ms",
    "page_size_mb",        "page_bytes", "dns_ms",    "connect_ms",  "tls_ms",      "wait_ms",
    "download_ms",         "redirect_ms", "redirects",
};

void set(FigureValues& values, Figure figure, std::optional<double> value) {
    values[static_cast<std::size_t>(figure)] = value;
}

std::optional<double> measured_if(bool measured, double value) {
    return measured ? std::optional<double>(value) : std::nullopt;
}

}  // namespace

std::string_view json_name(Figure figure) { return JSON_NAMES[static_cast<std::size_t>(figure)]; }

FigureValues figures_of(const TestResult& result) {
    const SpeedMetrics& m = result.metrics;
    const TransferDetails& d = result.details;
    // The engine gives "Unknown" and 0 ms when the stand-alone lookup failed.
    const bool looked_up = result.ip_address != "Unknown";
    FigureValues values;
    set(values, Figure::download_speed_mbps, measured_if(m.download_measured, m.download_speed_mbps));
    set(values, Figure::latency_ms, measured_if(m.latency_measured, m.latency_ms));
    set(values, Figure::jitter_ms, measured_if(m.latency_measured, m.jitter_ms));
    set(values, Figure::dns_time_ms, measured_if(looked_up, m.dns_time_ms));
    set(values, Figure::ttfb_ms, m.ttfb_ms);
    set(values, Figure::total_time_ms, m.total_time_ms);
    set(values, Figure::page_size_mb, m.page_size_mb);
    // page_size_mb is bytes / 2^20, which a double holds exactly.
    set(values, Figure::page_bytes, std::round(m.page_size_mb * 1048576.0));
    set(values, Figure::dns_ms, d.dns_ms);
    set(values, Figure::connect_ms, d.connect_ms);
    set(values, Figure::tls_ms, d.tls_ms);
    set(values, Figure::wait_ms, d.wait_ms);
    set(values, Figure::download_ms, d.download_ms);
    set(values, Figure::redirect_ms, d.redirect_ms);
    set(values, Figure::redirects, static_cast<double>(d.redirect_count));
    return values;
}

std::optional<Spread> summarize(std::vector<double> values) {
    if (values.empty()) return std::nullopt;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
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
        spreads[i] = summarize(std::move(measured));
    }
    return spreads;
}

SpeedMetrics median_metrics(const FigureSpreads& spreads) {
    const auto median = [&](Figure figure) {
        const auto& spread = spreads[static_cast<std::size_t>(figure)];
        return spread ? spread->median : 0.0;
    };
    const auto has = [&](Figure figure) { return spreads[static_cast<std::size_t>(figure)].has_value(); };
    SpeedMetrics metrics;
    metrics.download_speed_mbps = median(Figure::download_speed_mbps);
    metrics.download_measured = has(Figure::download_speed_mbps);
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

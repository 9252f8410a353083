/*
 * Turns READINGS rows and raw measurements into shown text. look_of finds a reading's row, and the
 * reading formatters combine its decimals, unit and unmeasured reason with a value read through
 * the row's member pointers. The other formatters cover sizes, durations and timestamps.
 * shown_facts builds the connection facts from TransferDetails, and proportional_widths divides a
 * bar's width among timeline phases.
 */
#include "core/presentation.h"

#include <algorithm>
#include <ctime>
#include <numeric>

#include "core/format.h"

namespace quorvane {

const ReadingLook& look_of(Reading reading) {
    for (const ReadingLook& look : READINGS)
        if (look.reading == reading) return look;
    return READINGS.front();  // every Reading has its row; a test walks them all
}

std::string reading_number(const ReadingLook& look, double value) { return format_fixed(value, look.decimals); }

std::string reading_text(const ReadingLook& look, double value) {
    return reading_number(look, value) + " " + std::string(look.unit);
}

std::string unmeasured_text(const ReadingLook& look) {
    return std::string(NOT_MEASURED) + " (" + std::string(look.unmeasured_reason) + ")";
}

std::string shown_reading(const ReadingLook& look, const SpeedMetrics& metrics) {
    // The value is read through the row's member pointer only when is_measured allows it.
    return is_measured(look, metrics) ? reading_text(look, metrics.*look.value) : std::string(NOT_MEASURED);
}

std::string size_text(std::uint64_t bytes) {
    constexpr double KIB = 1024.0;
    constexpr double MIB = 1024.0 * 1024.0;
    // Below 1024 B it shows whole bytes, below 1 MiB whole KB, and from there MB with two
    // decimals.
    if (bytes < 1024) return std::to_string(bytes) + " B";
    if (bytes < 1024 * 1024) return format_fixed(static_cast<double>(bytes) / KIB, 0) + " KB";
    return format_fixed(static_cast<double>(bytes) / MIB, 2) + " MB";
}

std::string duration_text(double ms) {
    // 9.96 would read "10.0" with a decimal; from there whole milliseconds.
    return format_fixed(ms, ms < 9.95 ? 1 : 0) + " ms";
}

std::string local_timestamp() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    char text[32];
    // strftime returns the count of characters written, which sizes the string; 32 bytes hold the
    // 19 of this pattern.
    return std::string(text, std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts));
}

std::vector<ShownFact> shown_facts(const TransferDetails& details, const SpeedMetrics& metrics) {
    const std::string none(NOT_MEASURED);
    std::string address = none;
    if (!details.remote_ip.empty()) {
        // An IPv6 address keeps its port apart in brackets, as in a URL.
        address = details.remote_ip.find(':') != std::string::npos ? "[" + details.remote_ip + "]" : details.remote_ip;
        address += ":" + std::to_string(details.remote_port);
    }
    std::string redirects = std::to_string(details.redirect_count);
    // Two redirects taking 120 ms read "2 (120 ms)".
    if (details.redirect_count > 0) redirects += " (" + format_fixed(details.redirect_ms, 0) + " ms)";
    return {
        {"Protocol", details.http_version.empty() ? none : details.http_version},
        {"Address", address},
        {"Connection", details.reused_connection ? "reused" : "new"},
        {"Jitter", shown_reading(look_of(Reading::jitter), metrics)},
        {"Redirects", redirects},
        {"Encoding", details.content_encoding.empty() ? "none" : details.content_encoding},
        {"Transferred", size_text(details.network_bytes)},
    };
}

std::vector<double> proportional_widths(const std::vector<double>& ms, double width, double min_width) {
    const std::size_t n = ms.size();
    std::vector<double> widths(n, n > 0 ? width / static_cast<double>(n) : 0);
    const double total_ms =
        std::accumulate(ms.begin(), ms.end(), 0.0, [](double sum, double v) { return sum + std::max(v, 0.0); });
    // The equal shares made above are returned for no pieces, no positive time, or a minimum too
    // wide for all pieces.
    if (n == 0 || total_ms <= 0 || static_cast<double>(n) * min_width >= width) return widths;
    // Pieces below the minimum are pinned to it one round at a time; the rest
    // share what is left, which may push further pieces below it.
    std::vector<bool> pinned(n, false);
    bool changed = true;
    // With ms {90, 5, 5}, width 100 and min 10, the first round pins both fives; the second gives
    // the 90 all of the remaining 80 and pins none, so the result is {80, 10, 10}. A negative time
    // counts as 0.
    while (changed) {
        changed = false;
        double free_width = width;
        double free_ms = 0;
        for (std::size_t i = 0; i < n; ++i) {
            if (pinned[i]) {
                free_width -= min_width;
            } else {
                free_ms += std::max(ms[i], 0.0);
            }
        }
        for (std::size_t i = 0; i < n; ++i) {
            if (pinned[i]) continue;
            widths[i] = free_ms > 0 ? std::max(ms[i], 0.0) / free_ms * free_width : 0;
            if (widths[i] < min_width) {
                pinned[i] = true;
                changed = true;
            }
        }
        // Each repeat has pinned at least one more piece, so there are at most n rounds.
        if (!changed) break;
        for (std::size_t i = 0; i < n; ++i) {
            if (pinned[i]) widths[i] = min_width;
        }
    }
    return widths;
}

}  // namespace quorvane

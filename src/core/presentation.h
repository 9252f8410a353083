#pragma once

// How readings are shown: the one table of every figure and connection fact
// (title, unit, decimals, why it may be missing) and the formatters of sizes,
// durations and timestamps. The window, the command line, the copied summary
// and the history's CSV all read them, so a figure reads the same everywhere.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records.h"

namespace quorvane {

// Shown for an address that could not be looked up and a server that did not
// name itself.
inline constexpr std::string_view UNKNOWN_TEXT = "Unknown";

inline std::string text_or_unknown(const std::optional<std::string>& text) {
    return text ? *text : std::string(UNKNOWN_TEXT);
}

// Shown in place of a reading or a fact that was not made.
inline constexpr std::string_view NOT_MEASURED = "\u2013";

enum class Reading { download_speed, latency, jitter, page_size, ttfb, dns_time, total_time };

struct ReadingLook {
    Reading reading;
    std::string_view title;
    std::string_view unit;
    int decimals;
    std::string_view symbol;  // beside the title on the window's card
    double SpeedMetrics::*value;
    // Null for a reading the window always shows.
    bool SpeedMetrics::*measured;
    // Why it is missing. DNS Time's card shows the 0 of a failed lookup; the
    // command line, which knows the lookup failed, gives this reason instead.
    std::string_view unmeasured_reason;
    bool on_card;  // one of the window's six metric cards
};

// In the order the window's cards and the command line's rows show them.
inline constexpr std::array<ReadingLook, 7> READINGS = {{
    {Reading::download_speed, "Download Speed", "Mbps", 1, "\u26A1", &SpeedMetrics::download_speed_mbps,
     &SpeedMetrics::download_measured, "Page too small to time its download", true},
    {Reading::latency, "Latency", "ms", 1, "\U0001F4E1", &SpeedMetrics::latency_ms, &SpeedMetrics::latency_measured,
     "No connection probe succeeded", true},
    {Reading::jitter, "Jitter", "ms", 1, "", &SpeedMetrics::jitter_ms, &SpeedMetrics::latency_measured,
     "No connection probe succeeded", false},
    {Reading::page_size, "Page Size", "MB", 2, "\U0001F4E6", &SpeedMetrics::page_size_mb, nullptr, {}, true},
    {Reading::ttfb, "TTFB", "ms", 1, "\u23F1\uFE0F", &SpeedMetrics::ttfb_ms, nullptr, {}, true},
    {Reading::dns_time, "DNS Time", "ms", 1, "\U0001F50D", &SpeedMetrics::dns_time_ms, nullptr,
     "The name lookup failed", true},
    {Reading::total_time, "Total Time", "ms", 0, "\u23F2\uFE0F", &SpeedMetrics::total_time_ms, nullptr, {}, true},
}};

const ReadingLook& look_of(Reading reading);

inline bool is_measured(const ReadingLook& look, const SpeedMetrics& metrics) {
    return look.measured == nullptr || metrics.*look.measured;
}

// "42.1", with the reading's decimals.
std::string reading_number(const ReadingLook& look, double value);
// "42.1 Mbps".
std::string reading_text(const ReadingLook& look, double value);
// "– (Page too small to time its download)".
std::string unmeasured_text(const ReadingLook& look);
// The reading of `metrics` with its unit, or "–" when it was not made.
std::string shown_reading(const ReadingLook& look, const SpeedMetrics& metrics);

// "412 B", "233 KB", "1.50 MB" (KB and MB of 1024).
std::string size_text(std::uint64_t bytes);
// "0.4 ms" below 10 ms, "245 ms" from there.
std::string duration_text(double ms);
// "%Y-%m-%d %H:%M:%S", the local time now: the pattern of every result's timestamp.
std::string local_timestamp();

// The connection facts under the timeline, name and value: protocol,
// address, connection, the latency probes' jitter, redirects, encoding and
// bytes transferred ("–" where unknown or not measured).
struct ShownFact {
    std::string_view name;
    std::string value;
};
std::vector<ShownFact> shown_facts(const TransferDetails& details, const SpeedMetrics& metrics);

// Splits `width` in proportion to `ms`; a piece that would be narrower than
// `min_width` gets `min_width` and the others share the rest in proportion.
// When even that does not fit, or nothing took any time, every piece gets an
// equal share. The timeline's bar in the window and on the command line.
std::vector<double> proportional_widths(const std::vector<double>& ms, double width, double min_width);

}  // namespace quorvane

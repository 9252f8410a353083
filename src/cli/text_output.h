#pragma once

// The default, human output: grade, figures with units, the phase timeline as
// a text bar, the connection facts and the recommendations.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "cli/outcome.h"

namespace quorvane::cli {

// The final GET's phases in the order they happen.
enum class Phase { redirects, dns, connect, tls, wait, download };
inline constexpr std::size_t PHASE_COUNT = 6;
using PhaseTimes = std::array<double, PHASE_COUNT>;  // milliseconds, by Phase

struct TimelineSegment {
    Phase phase;
    int width;  // characters
    friend bool operator==(const TimelineSegment&, const TimelineSegment&) = default;
};

// Splits a bar of `width` characters among the phases in proportion to their
// times, as the window splits its timeline (core/presentation.h). A phase
// that took any time keeps at least one character so it stays visible;
// phases of 0 ms get none. Empty when no phase took any time.
std::vector<TimelineSegment> timeline_segments(const PhaseTimes& times_ms, int width);

inline constexpr int TIMELINE_WIDTH = 50;

// The block for one URL: one run in full, repeated runs as median, minimum
// and maximum. Colour adds SGR escapes from the palette.
std::string outcome_text(const UrlOutcome& outcome, bool colour);

}  // namespace quorvane::cli

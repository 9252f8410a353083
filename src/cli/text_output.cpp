/*
 * Renders one URL's outcome as human-readable text. outcome_text chooses between two layouts:
 * single_text for one asked and completed run, and runs_text for repeated runs or failures. Both
 * layouts stack the same blocks: heading, info line, figure rows, phase timeline, connection
 * facts, page text, recommendations and audits. Each block goes through a Painter, which adds SGR
 * escapes only when colour is on. figure_rows and timeline_block read their numbers through a
 * SpreadOf callback: a single run answers with min, median and max all equal, while repeated runs
 * answer with the summary's spreads.
 */
#include "cli/text_output.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>
#include <vector>
#include <optional>

#include "audits/audits.h"
#include "cli/page_text.h"
#include "cli/terminal.h"
#include "core/config.h"
#include "core/format.h"
#include "core/presentation.h"
#include "core/transfer_phases.h"

namespace quorvane::cli {

namespace {

// How one transfer phase is drawn: its name and colour, plus the letter that fills its part of the
// bar when there is no colour.
struct PhaseLook {
    std::string_view name;
    char letter;  // fills the bar without colour
    std::string_view colour;
};

// Names and colours as the window's timeline has them; the order is Phase's.
constexpr PhaseLook phase_look(std::size_t index, char letter) {
    return {TRANSFER_PHASES[index].name, letter, TRANSFER_PHASES[index].colour};
}

// Indexed by Phase's numeric value, so entry i must describe the i-th enumerator of Phase
// (redirects first, download last); look() and the legend loop both index it that way.
constexpr std::array<PhaseLook, PHASE_COUNT> PHASES = {{
    phase_look(0, 'r'),
    phase_look(1, 'n'),
    phase_look(2, 'c'),
    phase_look(3, 't'),
    phase_look(4, 'w'),
    phase_look(5, 'd'),
}};
// Guards the indexes 0 to 5 used above: the shared table must have exactly one entry per Phase.
static_assert(TRANSFER_PHASES.size() == PHASE_COUNT);

// Same index order as PHASES: entry i names the Figure holding phase i's time, used to fill
// PhaseTimes and to look up each phase's min-max range.
constexpr std::array<Figure, PHASE_COUNT> PHASE_FIGURES = {Figure::redirect_ms, Figure::dns_ms,  Figure::connect_ms,
                                                           Figure::tls_ms,      Figure::wait_ms, Figure::download_ms};

// Valid only because Phase's enumerators run from 0 without gaps in PHASES order.
const PhaseLook& look(Phase phase) { return PHASES[static_cast<std::size_t>(phase)]; }

// Holds one decision, colour or not, so every block styles text the same way.
class Painter {
public:
    explicit Painter(bool colour) : colour_(colour) {}

    // With colour the result is colour escape, optional bold, text, then a reset, so the style
    // never leaks into the text that follows; without colour the text is returned untouched.
    std::string paint(std::string_view text, std::string_view hex, bool bold = false) const {
        if (!colour_) return std::string(text);
        std::string out = sgr_colour(hex);
        if (bold) out += SGR_BOLD;
        out += text;
        out += SGR_RESET;
        return out;
    }
    std::string label(std::string_view text) const { return paint(text, Config::color("text_secondary")); }
    bool colour() const { return colour_; }

private:
    bool colour_;
};

// Pads on the right only; text already at or beyond `width` is returned whole, not cut, so an
// overlong label pushes its value to the right.
std::string padded(std::string_view text, std::size_t width) {
    std::string out(text);
    if (out.size() < width) out.append(width - out.size(), ' ');
    return out;
}

// The cli's figure of each reading of the shared table.
Figure figure_of(Reading reading) {
    // The switch names every Reading, so the return after it is reached only by a value outside
    // the enumeration.
    switch (reading) {
        case Reading::download_speed: return Figure::download_speed_mbps;
        case Reading::latency: return Figure::latency_ms;
        case Reading::jitter: return Figure::jitter_ms;
        case Reading::page_size: return Figure::page_size_mb;
        case Reading::ttfb: return Figure::ttfb_ms;
        case Reading::dns_time: return Figure::dns_time_ms;
        case Reading::total_time: return Figure::total_time_ms;
    }
    return Figure::download_speed_mbps;
}

constexpr std::size_t LABEL_WIDTH = 17;

using SpreadOf = std::function<std::optional<Spread>(Figure)>;

// Writes one row per entry of READINGS. A figure with no spread gets its unmeasured text, and a
// non-finite median is reported as too quick to time. With `ranges`, min and max follow, each
// shown the same way when non-finite.
std::string figure_rows(const Painter& painter, const SpreadOf& spread_of, bool ranges) {
    std::string out;
    for (const ReadingLook& look : READINGS) {
        out += "  " + painter.label(padded(look.title, LABEL_WIDTH));
        const auto spread = spread_of(figure_of(look.reading));
        if (!spread) {
            out += unmeasured_text(look) + "\n";
            continue;
        }
        const auto shown = [&](double value) {
            return std::isfinite(value) ? reading_number(look, value) : std::string("too quick to time");
        };
        out += std::isfinite(spread->median) ? reading_text(look, spread->median)
                                             : std::string("not measured (too quick to time)");
        // The page size row also shows the exact byte count, taken from the median of the
        // page_bytes figure when that figure exists.
        if (look.reading == Reading::page_size) {
            if (const auto bytes = spread_of(Figure::page_bytes)) {
                out += " (" + format_fixed(bytes->median, 0) + " bytes)";
            }
        }
        if (ranges) {
            out += painter.label("   min " + shown(spread->min) + ", max " + shown(spread->max));
        }
        out += '\n';
    }
    return out;
}

// With `ranges`, each phase's legend entry adds its minimum and maximum.
std::string timeline_block(const Painter& painter, const PhaseTimes& times, const SpreadOf* ranges = nullptr) {
    // Sums all six phases; zero phases add nothing, so the total matches what the drawn segments
    // cover.
    const double total = std::accumulate(times.begin(), times.end(), 0.0);
    std::string out = "  \u23f3 Where the time went";
    const auto segments = timeline_segments(times, TIMELINE_WIDTH);
    if (segments.empty()) return out + painter.label(": no phase took any time") + "\n";
    out += painter.label(" (" + duration_text(total) + ")") + "\n  ";

    // Without colour the bar is bracketed and filled with phase letters, e.g. "[nnccttwwwwdd…]";
    // with colour it is coloured full blocks.
    std::string bar = painter.colour() ? "" : "[";
    for (const auto& segment : segments) {
        const PhaseLook& phase = look(segment.phase);
        if (painter.colour()) {
            std::string blocks;
            // U+2588 is several bytes in UTF-8, so it is appended once per character instead of
            // with a repeat count.
            for (int i = 0; i < segment.width; ++i) blocks += "\u2588";
            bar += painter.paint(blocks, phase.colour);
        } else {
            bar.append(static_cast<std::size_t>(segment.width), phase.letter);
        }
    }
    if (!painter.colour()) bar += "]";
    out += bar + "\n  ";

    std::string legend;
    for (std::size_t i = 0; i < PHASE_COUNT; ++i) {
        // Skips zero and negative phases, matching timeline_segments, so the legend lists exactly
        // the phases drawn in the bar.
        if (times[i] <= 0) continue;
        const PhaseLook& phase = PHASES[i];
        if (!legend.empty()) legend += "   ";
        legend += painter.colour() ? painter.paint("\u2588", phase.colour) : std::string(1, phase.letter);
        legend.append(" ").append(phase.name).append(" ").append(duration_text(times[i]));
        if (ranges != nullptr) {
            if (const auto spread = (*ranges)(PHASE_FIGURES[i])) {
                // Range of the phase over the runs, in milliseconds with one decimal, e.g. "
                // (12.3-40.1)".
                legend += painter.label(" (" + format_fixed(spread->min, 1) + "-" + format_fixed(spread->max, 1) + ")");
            }
        }
    }
    return out + legend + "\n";
}

std::string fact(const Painter& painter, std::string_view label, const std::string& value) {
    return "  " + painter.label(padded(label, 13)) + value + "\n";
}

// With `last_run`, a heading makes clear that these facts come from one run, not from medians.
std::string connection_facts(const Painter& painter, const TestResult& result, bool last_run) {
    std::string out;
    if (last_run) out += "  " + painter.label("Connection facts of the last run") + "\n";
    std::string status = std::to_string(result.status_code);
    if (!result.status_reason.empty()) status.append(" ").append(printable(result.status_reason));
    out += fact(painter, "Status", status);
    for (const ShownFact& shown : shown_facts(result.details, result.metrics)) {
        // The rows above have the jitter, with its range over repeated runs.
        if (shown.name == "Jitter") continue;
        out += fact(painter, shown.name, printable(shown.value));
        const std::string& final_url = result.details.effective_url;
        // The final URL is added right after the Redirects fact, and only when redirects led
        // somewhere other than the requested URL.
        if (shown.name == "Redirects" && !final_url.empty() && final_url != result.url) {
            out += fact(painter, "Final URL", printable(final_url));
        }
    }
    return out;
}

std::string recommendations_block(const Painter& painter, const std::vector<std::string>& lines) {
    if (lines.empty()) return "  " + painter.label("No recommendations.") + "\n";
    std::string out = "  \U0001f4a1 Optimization Recommendations\n";
    // A line can quote the status line's reason phrase, as the server sent it.
    for (const auto& line : lines) out += "    " + printable(line) + "\n";
    return out;
}

// The audits to act on, failed first; nothing when every audit passed.
std::string audits_block(const Painter& painter, const TestResult& result, std::string_view note = {}) {
    // Audits are recomputed from the result here, not read from stored verdicts. An empty list
    // from audits_to_act_on drops the whole block, heading included.
    const auto audits = run_audits(result);
    const auto chosen = audits_to_act_on(audits);
    if (chosen.empty()) return {};
    std::string out = "\n  \U0001f50e Audits" + (note.empty() ? std::string() : painter.label(note)) + "\n";
    for (const Audit* audit : chosen) {
        const bool failed = audit->verdict == AuditVerdict::failed;
        // Failed audits take the error colour; any other chosen verdict takes the warning colour.
        const std::string_view colour = failed ? Config::color("accent_error") : Config::color("accent_warning");
        const std::string label(verdict_label(audit->verdict));
        // The verdict is padded to 10 characters so the titles line up.
        out += "    " + painter.paint(padded(label, 10), colour, true) + " " + printable(audit->title);
        const std::string saving = saving_text(*audit);
        if (!saving.empty()) out += painter.label("   saves " + saving);
        out += "\n      " + painter.label(printable(audit->evidence)) + "\n";
    }
    return out;
}

std::string heading(const Painter& painter, const std::string& url, const std::string& grade,
                    std::string_view grade_colour, std::string_view grade_note) {
    std::string out = painter.paint(printable(url), Config::color("accent_primary"), true) + "\n";
    out += "  Grade " + painter.paint(grade, grade_colour, true);
    if (!grade_note.empty()) out += painter.label(grade_note);
    return out + "\n";
}

// The IP and server name fall back to text_or_unknown's text when missing.
std::string info_line(const Painter& painter, const TestResult& result) {
    return "  " +
           painter.label("IP: " + text_or_unknown(result.ip_address) + "  \u2022  " + result.timestamp +
                         "  \u2022  Server: " + printable(text_or_unknown(result.server_info))) +
           "\n";
}

std::string single_text(const Painter& painter, const TestResult& result) {
    const FigureValues figures = figures_of(result);
    // A single run has no spread, so every figure it has becomes a spread whose min, median and
    // max are the same value; figures it lacks stay absent and show as unmeasured.
    const SpreadOf spread_of = [&](Figure figure) -> std::optional<Spread> {
        const auto& value = value_of(figures, figure);
        if (!value) return std::nullopt;
        return Spread{*value, *value, *value};
    };
    PhaseTimes times{};
    // Missing phase times become 0, which removes them from both the bar and the legend.
    for (std::size_t i = 0; i < PHASE_COUNT; ++i) times[i] = value_of(figures, PHASE_FIGURES[i]).value_or(0);

    std::string out = heading(painter, result.url, result.grade, result.grade_color, {});
    out += info_line(painter, result) + "\n";
    out += figure_rows(painter, spread_of, false) + "\n";
    out += timeline_block(painter, times) + "\n";
    out += connection_facts(painter, result, false) + "\n";
    if (result.page) out += page_text(*result.page, painter.colour()) + "\n";
    out += recommendations_block(painter, result.recommendations);
    out += audits_block(painter, result);
    return out;
}

std::string runs_text(const Painter& painter, const UrlOutcome& outcome) {
    const auto summary = summarize(outcome);
    const TestResult* last = outcome.last_success();
    // Counts the runs that ended in a TestFailure; these are reported above the figures.
    const auto failed = static_cast<int>(
        std::count_if(outcome.runs.begin(), outcome.runs.end(),
                      [](const RunOutcome& run) { return std::holds_alternative<TestFailure>(run); }));
    const std::string runs = std::to_string(outcome.runs.size());
    // With no summary or no successful run there are no figures to show, so only the URL, the "All
    // N runs failed" line and the last error are printed.
    if (!summary || last == nullptr) {
        std::string out = painter.paint(printable(outcome.url), Config::color("accent_primary"), true) + "\n";
        out += "  " + painter.paint("All " + runs + " runs failed", Config::color("accent_error"), true) + "\n";
        if (const auto* failure = outcome.last_failure()) out += "  " + printable(failure->error) + "\n";
        return out;
    }
    // The summary's spreads are indexed by Figure's numeric value.
    const SpreadOf spread_of = [&](Figure figure) { return summary->spreads[static_cast<std::size_t>(figure)]; };
    PhaseTimes times{};
    for (std::size_t i = 0; i < PHASE_COUNT; ++i) {
        const auto spread = spread_of(PHASE_FIGURES[i]);
        // Each phase is drawn at its median over the runs; a phase with no spread counts as 0 ms.
        times[i] = spread ? spread->median : 0;
    }

    std::string out = heading(painter, last->url, summary->grade, summary->grade_color,
                              "   (the medians of " + runs + " runs, each on a new connection)");
    out += info_line(painter, *last);
    // failed > 0 means at least one run holds a TestFailure, which is what last_failure() is
    // dereferenced for.
    if (failed > 0) {
        out += "  " +
               painter.paint(std::to_string(failed) + " of " + runs + " runs failed",
                             Config::color("accent_error"), true) +
               painter.label(", the last with: " + printable(outcome.last_failure()->error)) + "\n";
    }
    out.append("\n").append(figure_rows(painter, spread_of, true)).append("\n");
    out += timeline_block(painter, times, &spread_of) + "\n";
    out += connection_facts(painter, *last, true) + "\n";
    if (last->page) out += page_text(*last->page, painter.colour()) + "\n";
    out += recommendations_block(painter, summary->recommendations);
    out += audits_block(painter, *last, " (of the last run)");
    return out;
}

}  // namespace

// Keeps only the phases with positive times, in Phase order, and remembers each one's milliseconds
// for splitting.
std::vector<TimelineSegment> timeline_segments(const PhaseTimes& times_ms, int width) {
    std::vector<TimelineSegment> segments;
    std::vector<double> ms;
    for (std::size_t i = 0; i < PHASE_COUNT; ++i) {
        if (times_ms[i] <= 0) continue;
        segments.push_back({static_cast<Phase>(i), 0});
        ms.push_back(times_ms[i]);
    }
    // Also empty for a width of zero or less, so callers never get segments that add up to a wrong
    // width.
    if (segments.empty() || width <= 0) return {};

    // The window's split with a minimum of one character, then whole
    // characters: each share's whole part, and what is left by largest remainder.
    const std::vector<double> shares = proportional_widths(ms, width, 1);
    // Each segment first gets the floor of its share. Example: three equal phases on 50 characters
    // give shares of 16.67, floors of 16 each, 48 used and 2 left over.
    std::vector<double> remainders;
    int used = 0;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        segments[i].width = static_cast<int>(std::floor(shares[i]));
        remainders.push_back(shares[i] - segments[i].width);
        used += segments[i].width;
    }
    // Each leftover character goes to the largest remainder, which then drops by one so it is not
    // picked again before the others. max_element returns the first of equal maxima, so the
    // example above ends as 17, 17, 16.
    while (used < width) {
        const auto most = std::max_element(remainders.begin(), remainders.end());
        ++segments[static_cast<std::size_t>(most - remainders.begin())].width;
        *most -= 1;
        ++used;
    }
    return segments;
}

std::string outcome_text(const UrlOutcome& outcome, bool colour) {
    const Painter painter(colour);
    // The single-run layout is used only when exactly one run was asked for and one exists. A
    // failed single run prints just its URL and error; everything else goes through runs_text.
    if (outcome.runs_asked == 1 && outcome.runs.size() == 1) {
        if (const auto* result = std::get_if<TestResult>(&outcome.runs.front())) return single_text(painter, *result);
        const auto& failure = std::get<TestFailure>(outcome.runs.front());
        return painter.paint(printable(failure.url), Config::color("accent_primary"), true) + "\n  " +
               painter.paint(printable(failure.error), Config::color("accent_error")) + "\n";
    }
    return runs_text(painter, outcome);
}

}  // namespace quorvane::cli

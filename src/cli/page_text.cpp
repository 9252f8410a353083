/*
 * Renders a page's load as text. It writes a summary from page_figures and a line for each cut-off
 * bound. When the page has more than one resource, it adds the slowest resources sorted by
 * duration, each with a bar placed on a common time scale. The colour flag passes through every
 * helper; without it the text stays plain and the bars use ASCII so they remain readable.
 */
#include "cli/page_text.h"

#include <algorithm>
#include <numeric>
#include <vector>

#include "cli/terminal.h"
#include "cli/text_output.h"
#include "core/config.h"
#include "core/format.h"
#include "core/page_figures.h"
#include "core/presentation.h"
#include "core/utf8.h"

namespace quorvane::cli {

namespace {

constexpr std::size_t NAME_WIDTH = 48;

std::string paint(bool colour, std::string_view text, std::string_view hex) {
    if (!colour) return std::string(text);
    return sgr_colour(hex) + std::string(text) + std::string(SGR_RESET);
}

std::string label(bool colour, std::string_view text) { return paint(colour, text, Config::color("text_secondary")); }

// Pads by byte count, so columns line up only for ASCII text such as the numbers and type names
// given here; longer text is left as it is.
std::string right(std::string text, std::size_t width) {
    if (text.size() < width) text.insert(0, width - text.size(), ' ');
    return text;
}

std::string left(std::string text, std::size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

std::string ms_text(double ms) { return format_fixed(ms, 1) + " ms"; }

std::string figures_lines(const PageFigures& figures, bool colour) {
    std::string out = "  \U0001f4c4 Page" + label(colour, ": " + std::to_string(figures.requests) + " requests, " +
                                                             size_text(figures.network_bytes) +
                                                             " transferred (" +
                                                             size_text(figures.decoded_bytes) +
                                                             " decoded)") +
                      "\n";
    out += "    Network load " + ms_text(figures.network_load_ms) + "   " + std::to_string(figures.origins) +
           (figures.origins == 1 ? " origin" : " origins") + "   " + std::to_string(figures.connections) +
           (figures.connections == 1 ? " connection" : " connections");
    // Optional parts appear only when they are non-zero: third-party requests here, resource types
    // with requests below, and the failure line.
    if (figures.third_party_requests > 0) out += "   " + std::to_string(figures.third_party_requests) + " third-party";
    out += "\n    ";
    std::string by_type;
    for (ResourceType type : ALL_RESOURCE_TYPES) {
        const TypeFigures& part = figures.of(type);
        if (part.requests == 0) continue;
        if (!by_type.empty()) by_type += "   ";
        by_type += std::string(resource_type_name(type)) + " " + std::to_string(part.requests) + " \u00b7 " +
                   size_text(part.network_bytes);
    }
    out += by_type + "\n";
    if (figures.failed_requests > 0) {
        out += "    " +
               paint(colour,
                     std::to_string(figures.failed_requests) +
                         (figures.failed_requests == 1 ? " request failed" : " requests failed"),
                     Config::color("accent_error")) +
               "\n";
    }
    return out;
}

// One row's bar: where in the page's load it ran, on a line as wide as the load.
std::string bar(const PageResource& resource, double load_ms, bool colour) {
    // Columns per millisecond. With a 300 ms load and 30 columns, a resource starting at 150 ms
    // and lasting 40 ms gets start 15, length 4 and then 11 filler cells. A load of 0 puts every
    // bar at column 0.
    const double scale = load_ms > 0 ? WATERFALL_WIDTH / load_ms : 0.0;
    const int start = std::clamp(static_cast<int>(resource.start_ms * scale), 0, WATERFALL_WIDTH - 1);
    // Gives at least one cell, so even an instant resource shows, and never runs past the right
    // edge whatever the start.
    const int length = std::clamp(static_cast<int>(resource_duration_ms(resource) * scale + 0.5), 1,
                                  WATERFALL_WIDTH - start);
    // The filler is a space in colour, where the bar's own colour marks it, and a dot otherwise.
    std::string cells(static_cast<std::size_t>(start), colour ? ' ' : '.');
    std::string run;
    for (int i = 0; i < length; ++i) run += colour ? "\u2588" : "#";
    const std::string_view hex = resource_failed(resource) ? Config::color("accent_error") : Config::color("accent_primary");
    cells += paint(colour, run, hex);
    cells.append(static_cast<std::size_t>(WATERFALL_WIDTH - start - length), colour ? ' ' : '.');
    return "|" + cells + "|";
}

std::string status_text(const PageResource& resource) {
    // A status of 0 shows as three dashes, the same width as a real code.
    if (resource.status_code != 0) return std::to_string(resource.status_code);
    return "---";
}

std::string slowest_lines(const PageResult& page, double load_ms, bool colour) {
    std::vector<const PageResource*> rows;
    for (const PageResource& resource : page.resources) rows.push_back(&resource);
    // Stable, so resources of equal duration keep the page's order.
    std::stable_sort(rows.begin(), rows.end(), [](const PageResource* a, const PageResource* b) {
        return resource_duration_ms(*a) > resource_duration_ms(*b);
    });
    if (rows.size() > SLOWEST_SHOWN) rows.resize(SLOWEST_SHOWN);
    // The heading says "every resource" when the cut to SLOWEST_SHOWN removed none.
    std::string out = "    " + label(colour, rows.size() == page.resources.size()
                                                  ? "Every resource, slowest first"
                                                  : "The " + std::to_string(rows.size()) + " slowest resources") +
                      "\n";
    for (const PageResource* resource : rows) {
        std::string line = "    " + bar(*resource, load_ms, colour) + " " + right(ms_text(resource_duration_ms(*resource)), 10) +
                           "  " + right(status_text(*resource), 3) + "  " +
                           left(std::string(resource_type_name(resource->type)), 10) + " " +
                           right(size_text(resource->network_bytes), 10) + "  " +
                           shortened_middle(printable(resource->url), NAME_WIDTH);
        if (!resource->error.empty()) line += "  " + paint(colour, printable(resource->error), Config::color("accent_error"));
        out += line + "\n";
    }
    return out;
}

}  // namespace

std::string shortened_middle(const std::string& text, std::size_t width) {
    std::vector<std::string> characters;
    for (std::size_t i = 0; i < text.size();) {
        const auto sequence = decode_utf8(text, i);
        // A byte that starts no valid sequence counts as one character, so the loop always
        // advances.
        const std::size_t length = sequence.length == 0 ? 1 : sequence.length;
        characters.push_back(text.substr(i, length));
        i += length;
    }
    // Text that already fits, or a width too small for a head, an ellipsis and a tail, comes back
    // unchanged.
    if (characters.size() <= width || width < 3) return text;
    const std::size_t keep = width - 1;  // one for the ellipsis
    const std::size_t head = keep / 2;
    // The ellipsis takes one character and the tail gets the odd one: width 48 keeps 23 leading
    // and 24 trailing characters.
    const std::size_t tail = keep - head;
    std::string out;
    for (std::size_t i = 0; i < head; ++i) out += characters[i];
    out += "\u2026";
    for (std::size_t i = characters.size() - tail; i < characters.size(); ++i) out += characters[i];
    return out;
}

std::string page_text(const PageResult& page, bool colour) {
    const PageFigures figures = page_figures(page);
    std::string out = figures_lines(figures, colour);
    for (const std::string& cut : page.cut_off) {
        out += "    " + paint(colour, "Cut off at " + printable(cut), Config::color("accent_warning")) + "\n";
    }
    if (page.resources.size() > 1) out += slowest_lines(page, figures.network_load_ms, colour);
    return out;
}

}  // namespace quorvane::cli

/*
 * Picks the image URL a browser would load for an img element at device density 1, following the
 * HTML standard's srcset and sizes rules. parse_srcset splits srcset into URLs and descriptor
 * tokens (split_descriptors) and validates each candidate (candidate_from), dropping bad ones.
 * choose_image turns width descriptors into densities against the slot width from source_size_px,
 * adds src as a 1x fallback when needed, removes duplicate densities, and lets pick_for_screen
 * choose. image_type_supported checks a type attribute against a fixed set of image MIME types.
 */
#include "page/html_srcset.h"

#include <algorithm>
#include <charconv>
#include <set>

#include "page/css_media.h"
#include "page/css_tokenizer.h"
#include "page/discovery.h"

namespace quorvane {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// Digits only, so no sign, point or spaces; a value too large for a double makes from_chars fail
// and yields nothing.
std::optional<double> parse_non_negative_integer(std::string_view text) {
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// A valid floating-point number of the HTML standard: "-"? digits with an
// optional fraction (".5" included) and exponent; no "+", no "1." and no "inf".
std::optional<double> parse_html_float(std::string_view text) {
    std::size_t i = 0;
    const auto digits = [&] {
        const std::size_t start = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
        return i > start;
    };
    // The grammar is checked by hand because from_chars alone would accept forms the standard
    // rejects; e.g. "-.5" passes with a sign, no whole digits and fraction "5", while "1." fails
    // because a dot must be followed by digits.
    if (i < text.size() && text[i] == '-') ++i;
    const bool whole = digits();
    bool fraction = false;
    if (i < text.size() && text[i] == '.') {
        ++i;
        fraction = digits();
        if (!fraction) return std::nullopt;
    }
    if (!whole && !fraction) return std::nullopt;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        if (!digits()) return std::nullopt;
    }
    if (i != text.size()) return std::nullopt;
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Reads the descriptors after a URL, advancing pos in place so the caller resumes after a consumed
// comma. Whitespace separates tokens, a comma outside parentheses ends the candidate, and
// parentheses keep spaces and commas inside one token. The loop also runs once at pos == size to
// flush the last token. Every token pushed is non-empty.
std::vector<std::string> split_descriptors(std::string_view text, std::size_t& pos) {
    enum class State { in_descriptor, in_parens, after };
    std::vector<std::string> descriptors;
    std::string current;
    State state = State::in_descriptor;
    while (pos <= text.size()) {
        const bool end = pos == text.size();
        const char c = end ? '\0' : text[pos];
        switch (state) {
            case State::in_descriptor:
                if (end) {
                    if (!current.empty()) descriptors.push_back(current);
                    return descriptors;
                }
                if (is_space(c)) {
                    if (!current.empty()) descriptors.push_back(current);
                    current.clear();
                    state = State::after;
                } else if (c == ',') {
                    ++pos;
                    if (!current.empty()) descriptors.push_back(current);
                    return descriptors;
                } else if (c == '(') {
                    current += c;
                    state = State::in_parens;
                } else {
                    current += c;
                }
                break;
            case State::in_parens:
                if (end) {
                    descriptors.push_back(current);
                    return descriptors;
                }
                current += c;
                if (c == ')') state = State::in_descriptor;
                break;
            case State::after:
                // The pending token was already pushed when whitespace began this state.
                if (end) return descriptors;
                if (!is_space(c)) {
                    state = State::in_descriptor;
                    // Skips the ++pos so the character is read again in in_descriptor.
                    continue;  // reconsume
                }
                break;
        }
        ++pos;
    }
    return descriptors;
}

// Each descriptor's last character picks its kind and the rest is the number, e.g. "1.5x" gives
// density 1.5. A repeated kind, a mix of w and x, h beside x, or an unknown suffix drops the whole
// candidate. A valid h is checked but not stored.
std::optional<ImageCandidate> candidate_from(std::string url, const std::vector<std::string>& descriptors) {
    ImageCandidate candidate{std::move(url), std::nullopt, std::nullopt};
    std::optional<double> height;
    for (const std::string& d : descriptors) {
        const char last = d.back();
        const std::string_view number(d.data(), d.size() - 1);
        if (last == 'w') {
            const auto w = parse_non_negative_integer(number);
            if (!w || *w <= 0 || candidate.width || candidate.density) return std::nullopt;
            candidate.width = w;
        } else if (last == 'x') {
            const auto x = parse_html_float(number);
            if (!x || *x < 0 || candidate.width || candidate.density || height) return std::nullopt;
            candidate.density = x;
        } else if (last == 'h') {
            const auto h = parse_non_negative_integer(number);
            if (!h || *h <= 0 || height || candidate.density) return std::nullopt;
            height = h;
        } else {
            return std::nullopt;
        }
    }
    // A height descriptor is only allowed next to a width.
    if (height && !candidate.width) return std::nullopt;
    return candidate;
}

// The media type without parameters, trimmed and lower-cased, e.g. " Image/WebP; q=1" gives
// "image/webp".
std::string essence(std::string_view type) {
    const std::size_t semicolon = type.find(';');
    std::string_view head = type.substr(0, semicolon);
    while (!head.empty() && is_space(head.front())) head.remove_prefix(1);
    while (!head.empty() && is_space(head.back())) head.remove_suffix(1);
    return css_lower(head);
}

}  // namespace

// The URL runs to whitespace, so commas inside it stay; trailing commas end the candidate with no
// descriptors. E.g. "a.png, b.png 2x" gives "a.png" with none and "b.png" with ["2x"]. An invalid
// candidate is dropped on its own and the rest are kept.
std::vector<ImageCandidate> parse_srcset(std::string_view srcset) {
    std::vector<ImageCandidate> candidates;
    std::size_t pos = 0;
    while (true) {
        while (pos < srcset.size() && (is_space(srcset[pos]) || srcset[pos] == ',')) ++pos;
        if (pos >= srcset.size()) return candidates;
        const std::size_t start = pos;
        while (pos < srcset.size() && !is_space(srcset[pos])) ++pos;
        std::string url(srcset.substr(start, pos - start));
        std::vector<std::string> descriptors;
        // url is non-empty here because the character at start is neither space nor end.
        if (url.back() == ',') {
            while (!url.empty() && url.back() == ',') url.pop_back();
        } else {
            descriptors = split_descriptors(srcset, pos);
        }
        // A URL made only of commas gives no candidate.
        if (url.empty()) continue;
        if (auto candidate = candidate_from(std::move(url), descriptors)) candidates.push_back(std::move(*candidate));
    }
}

// Splits the component values at commas into entries. In each entry the last value is the size and
// the values before it are the media condition. The first entry with a valid, non-negative size
// whose condition is empty or matches wins, e.g. "(max-width: 600px) 100vw, 50vw". With no winner,
// the viewport width is used.
double source_size_px(std::string_view sizes) {
    const std::vector<CssNode> nodes = parse_css_component_values(sizes);
    std::vector<std::vector<CssNode>> entries(1);
    for (const CssNode& node : nodes) {
        if (node.is(CssTokenType::comma)) {
            entries.emplace_back();
        } else {
            entries.back().push_back(node);
        }
    }
    for (std::vector<CssNode>& entry : entries) {
        while (!entry.empty() && entry.back().is(CssTokenType::whitespace)) entry.pop_back();
        if (entry.empty()) continue;
        const CssNode last = entry.back();
        entry.pop_back();
        // "auto" stands for the laid-out width, which only layout knows.
        std::optional<double> size;
        if (last.is(CssTokenType::ident) && css_lower(last.token.value) == "auto") {
            size = DISCOVERY_VIEWPORT_WIDTH_PX;
        } else {
            size = css_length_px({last});
        }
        if (!size || *size < 0) continue;
        const bool unconditional =
            std::all_of(entry.begin(), entry.end(), [](const CssNode& n) { return n.is(CssTokenType::whitespace); });
        if (unconditional || media_condition_matches(entry)) return *size;
    }
    return DISCOVERY_VIEWPORT_WIDTH_PX;
}

// The smallest density of at least 1 wins, otherwise the largest; ties keep the earlier index.
// E.g. [0.5, 2, 1.5] gives 2, [0.3, 0.8] gives 1, and an empty list gives nothing.
std::optional<std::size_t> pick_for_screen(const std::vector<double>& densities) {
    std::optional<std::size_t> best_at_least_one;
    std::optional<std::size_t> largest;
    for (std::size_t i = 0; i < densities.size(); ++i) {
        const double d = densities[i];
        if (d >= 1.0 && (!best_at_least_one || d < densities[*best_at_least_one])) best_at_least_one = i;
        if (!largest || d > densities[*largest]) largest = i;
    }
    return best_at_least_one ? best_at_least_one : largest;
}

std::optional<std::string> choose_image(std::string_view srcset, std::string_view sizes, std::string_view src) {
    std::vector<ImageCandidate> candidates = parse_srcset(srcset);
    const bool any_width = std::any_of(candidates.begin(), candidates.end(), [](const auto& c) { return c.width; });
    const bool any_one_x = std::any_of(candidates.begin(), candidates.end(), [](const auto& c) {
        // A candidate with no descriptors counts as 1x.
        return !c.width && c.density.value_or(1.0) == 1.0;
    });
    std::string_view trimmed_src = src;
    while (!trimmed_src.empty() && is_space(trimmed_src.front())) trimmed_src.remove_prefix(1);
    while (!trimmed_src.empty() && is_space(trimmed_src.back())) trimmed_src.remove_suffix(1);
    // src joins as a 1x candidate only when srcset has no width descriptors and no 1x candidate
    // already.
    if (!trimmed_src.empty() && !any_width && !any_one_x) {
        candidates.push_back(ImageCandidate{std::string(trimmed_src), std::nullopt, 1.0});
    }
    const double slot = any_width ? source_size_px(sizes) : DISCOVERY_VIEWPORT_WIDTH_PX;
    std::vector<double> densities;
    std::vector<std::size_t> kept;
    std::set<double> seen;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const auto& c = candidates[i];
        double density = c.density.value_or(1.0);
        // Width over slot gives the effective density, e.g. 800w in a 400px slot is 2.0. A zero
        // slot makes the density huge, so such candidates are picked only as the largest.
        if (c.width) density = slot > 0 ? *c.width / slot : *c.width * 1e9;
        // A later candidate of the same density is a duplicate the browser drops.
        if (!seen.insert(density).second) continue;
        densities.push_back(density);
        kept.push_back(i);
    }
    const auto pick = pick_for_screen(densities);
    if (!pick) return std::nullopt;
    // kept maps an index in densities back to its candidate.
    return candidates[kept[*pick]].url;
}

bool image_type_supported(std::string_view type) {
    // JPEG XL included: current Chromium decodes it again.
    static const std::set<std::string, std::less<>> SUPPORTED{
        "image/avif", "image/webp", "image/jxl", "image/jpeg", "image/jpg", "image/pjpeg",
        "image/png", "image/x-png", "image/apng", "image/gif", "image/svg+xml", "image/bmp",
        "image/x-ms-bmp", "image/x-icon", "image/vnd.microsoft.icon", "image/x-xbitmap",
    };
    // Matched on the essence, so case and parameters are ignored.
    return SUPPORTED.count(essence(type)) > 0;
}

}  // namespace quorvane

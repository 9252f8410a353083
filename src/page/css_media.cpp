/*
 * Decides whether media queries, media conditions and CSS lengths hold for one fixed screen,
 * working on component values produced by the tokenizer. A query list is split on commas and its
 * queries are ORed. Each query strips an optional not/only prefix and media type, then condition
 * and in_parens recurse through parenthesised groups down to boolean, "name: value" and range
 * features. Feature values come from a static table and are compared with a small tolerance.
 * Lengths are evaluated by MathReader, which also computes calc(), min(), max() and clamp() in
 * pixels. Both recursions stop past 32 nesting levels, and each reader returns false or nothing
 * for input it cannot read.
 */
#include "page/css_media.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "page/discovery.h"

namespace quorvane {

namespace {

// Every viewport-relative unit and size feature below resolves against these two fixed dimensions.
constexpr double VIEWPORT_W = DISCOVERY_VIEWPORT_WIDTH_PX;
constexpr double VIEWPORT_H = DISCOVERY_VIEWPORT_HEIGHT_PX;
constexpr double FONT_SIZE_PX = 16.0;  // the initial font size of every browser

// Whitespace has no meaning in the grammars read here, so each reader drops it first; the returned
// pointers point into nodes, which must outlive the result.
std::vector<const CssNode*> significant(const std::vector<CssNode>& nodes) {
    std::vector<const CssNode*> out;
    for (const CssNode& node : nodes) {
        if (!node.is(CssTokenType::whitespace)) out.push_back(&node);
    }
    return out;
}

// Only the token is lowered, so name must be given in lowercase.
bool is_ident(const CssNode* node, std::string_view name) {
    return node->is(CssTokenType::ident) && css_lower(node->token.value) == name;
}

// Gives the pixels per unit for a dimension's unit text, matched case-insensitively. Font-relative
// units assume the 16px initial size, so 2em gives 2 * 16 = 32px and 1ch gives 8px. Absolute units
// use 96px per inch, so 1cm is 96 / 2.54, about 37.8px. An unknown unit gives nothing, which makes
// the whole length unreadable.
std::optional<double> unit_px(const std::string& unit_text) {
    static const std::map<std::string, double, std::less<>> UNITS{
        {"px", 1.0},
        {"em", FONT_SIZE_PX},
        {"rem", FONT_SIZE_PX},
        {"ex", FONT_SIZE_PX / 2},
        {"rex", FONT_SIZE_PX / 2},
        {"ch", FONT_SIZE_PX / 2},
        {"rch", FONT_SIZE_PX / 2},
        {"cap", FONT_SIZE_PX * 0.7},
        {"ic", FONT_SIZE_PX},
        {"lh", FONT_SIZE_PX * 1.2},
        {"rlh", FONT_SIZE_PX * 1.2},
        {"vw", VIEWPORT_W / 100},
        {"svw", VIEWPORT_W / 100},
        {"lvw", VIEWPORT_W / 100},
        {"dvw", VIEWPORT_W / 100},
        {"vi", VIEWPORT_W / 100},
        {"vh", VIEWPORT_H / 100},
        {"svh", VIEWPORT_H / 100},
        {"lvh", VIEWPORT_H / 100},
        {"dvh", VIEWPORT_H / 100},
        {"vb", VIEWPORT_H / 100},
        {"vmin", std::min(VIEWPORT_W, VIEWPORT_H) / 100},
        {"vmax", std::max(VIEWPORT_W, VIEWPORT_H) / 100},
        {"cm", 96.0 / 2.54},
        {"mm", 96.0 / 25.4},
        {"q", 96.0 / 101.6},
        {"in", 96.0},
        {"pt", 96.0 / 72},
        {"pc", 16.0},
    };
    const auto found = UNITS.find(css_lower(unit_text));
    if (found == UNITS.end()) return std::nullopt;
    return found->second;
}

// calc() and its relatives over numbers and lengths.
struct Quantity {
    // In CSS pixels when length is set, otherwise a plain number.
    double value = 0.0;
    // Whether the value carries one length dimension; sums need both sides to agree on it.
    bool length = false;
};

// Recursive-descent reader in which * and / bind tighter than + and -. For "10px + 2 * 3px",
// product() reads 2 * 3px = 6px, then sum() gives 10 + 6 = 16px. Each parenthesised group and each
// function argument is read by a fresh reader over its own children, one depth level deeper.
class MathReader {
public:
    explicit MathReader(std::vector<const CssNode*> nodes) : nodes_(std::move(nodes)) {}

    // All tokens must be used, so "10px 5px" fails even though "10px" alone reads.
    std::optional<Quantity> whole() {
        auto q = sum();
        if (!q || pos_ != nodes_.size()) return std::nullopt;
        return q;
    }

private:
    std::vector<const CssNode*> nodes_;
    std::size_t pos_ = 0;
    // Nesting level of this reader; factor() refuses blocks and functions past 32, so deeply
    // nested input cannot recurse without bound.
    int depth_ = 0;

    bool delim_here(char c) const { return pos_ < nodes_.size() && nodes_[pos_]->is_delim(c); }

    std::optional<Quantity> sum() {
        auto left = product();
        // A sign written directly before a digit is part of the number token. So "1px -2px" has no
        // '-' delim here and fails in whole(), while "1px - 2px" gives -1px.
        while (left && (delim_here('+') || delim_here('-'))) {
            const bool minus = delim_here('-');
            ++pos_;
            const auto right = product();
            // Adding a length to a plain number, as in "10px + 2", is unreadable.
            if (!right || right->length != left->length) return std::nullopt;
            left->value += minus ? -right->value : right->value;
        }
        return left;
    }

    std::optional<Quantity> product() {
        auto left = factor();
        while (left && (delim_here('*') || delim_here('/'))) {
            const bool divide = delim_here('/');
            ++pos_;
            const auto right = factor();
            if (!right) return std::nullopt;
            if (divide) {
                // The divisor must be a nonzero plain number; the quotient keeps the left side's
                // length flag, so "10px / 4" is 2.5px.
                if (right->length || right->value == 0.0) return std::nullopt;
                left->value /= right->value;
            } else {
                // Length times length would not be a length, so it fails; otherwise the product is
                // a length if either side was.
                if (left->length && right->length) return std::nullopt;
                left->value *= right->value;
                left->length = left->length || right->length;
            }
        }
        return left;
    }

    // Always consumes one token. Percentages and other unlisted token types are not read. The
    // depth check comes after the leaf cases, so numbers still read at any depth.
    std::optional<Quantity> factor() {
        if (pos_ >= nodes_.size()) return std::nullopt;
        const CssNode* node = nodes_[pos_++];
        if (node->is(CssTokenType::number)) return Quantity{node->token.number, false};
        if (node->is(CssTokenType::dimension)) {
            const auto px = unit_px(node->token.value);
            if (!px) return std::nullopt;
            return Quantity{node->token.number * *px, true};
        }
        if (depth_ > 32) return std::nullopt;
        if (node->is_block(CssTokenType::open_paren)) return nested(node->children);
        if (node->kind == CssNode::Kind::function) return function(*node);
        return std::nullopt;
    }

    // Children keep their whitespace, so they are filtered again, and the inner reader must
    // consume every one of them.
    std::optional<Quantity> nested(const std::vector<CssNode>& children) {
        MathReader inner(significant(children));
        inner.depth_ = depth_ + 1;
        return inner.whole();
    }

    // calc() reads like a parenthesised group. min(), max() and clamp() split their children on
    // commas and evaluate each argument separately, and every argument must match the first in
    // length-ness. Any other function name fails.
    std::optional<Quantity> function(const CssNode& node) {
        const std::string name = css_lower(node.token.value);
        if (name == "calc") return nested(node.children);
        if (name != "min" && name != "max" && name != "clamp") return std::nullopt;
        std::vector<Quantity> arguments;
        std::vector<CssNode> argument;
        // An empty argument, as in "min(1px,)", reaches factor() with no tokens and fails.
        const auto flush = [&]() -> bool {
            const auto q = nested(argument);
            argument.clear();
            if (!q || (!arguments.empty() && arguments.front().length != q->length)) return false;
            arguments.push_back(*q);
            return true;
        };
        for (const CssNode& child : node.children) {
            if (child.is(CssTokenType::comma)) {
                if (!flush()) return std::nullopt;
            } else {
                argument.push_back(child);
            }
        }
        if (!flush()) return std::nullopt;
        const auto by_value = [](const Quantity& a, const Quantity& b) { return a.value < b.value; };
        // arguments holds at least one entry here, because the last flush() either appends or
        // returns; a single argument is returned as is.
        if (name == "min") return *std::min_element(arguments.begin(), arguments.end(), by_value);
        if (name == "max") return *std::max_element(arguments.begin(), arguments.end(), by_value);
        if (arguments.size() != 3) return std::nullopt;
        Quantity q = arguments[1];
        // Computes max(low, min(preferred, high)), so clamp(10px, 30px, 20px) gives max(10,
        // min(30, 20)) = 20px. When low exceeds high, the low value wins.
        q.value = std::max(arguments[0].value, std::min(arguments[1].value, arguments[2].value));
        return q;
    }
};

// Media features: numeric ones in their canonical unit, discrete ones by value.
struct Feature {
    // Decides how a query's value is read: length, number, ratio and resolution values are
    // converted by feature_value, while discrete ones are matched by name.
    enum class Kind { length, number, ratio, resolution, discrete } kind;
    // The fixed screen's value in the feature's canonical unit: CSS pixels for lengths, width /
    // height for ratios, dots per pixel for resolution.
    double value = 0.0;
    std::vector<std::string> matching;  // discrete: the values that match
};

// Looks up a feature by exact key, so callers pass the name lowercased. The returned pointer
// points into a static map and stays valid for the program's life; nullptr means an unknown
// feature.
const Feature* feature_named(const std::string& name) {
    static const std::map<std::string, Feature, std::less<>> FEATURES{
        {"width", {Feature::Kind::length, VIEWPORT_W, {}}},
        {"height", {Feature::Kind::length, VIEWPORT_H, {}}},
        {"device-width", {Feature::Kind::length, VIEWPORT_W, {}}},
        {"device-height", {Feature::Kind::length, VIEWPORT_H, {}}},
        {"aspect-ratio", {Feature::Kind::ratio, VIEWPORT_W / VIEWPORT_H, {}}},
        {"device-aspect-ratio", {Feature::Kind::ratio, VIEWPORT_W / VIEWPORT_H, {}}},
        {"resolution", {Feature::Kind::resolution, 1.0, {}}},
        {"-webkit-device-pixel-ratio", {Feature::Kind::number, 1.0, {}}},
        {"color", {Feature::Kind::number, 8.0, {}}},
        {"color-index", {Feature::Kind::number, 0.0, {}}},
        {"monochrome", {Feature::Kind::number, 0.0, {}}},
        {"grid", {Feature::Kind::number, 0.0, {}}},
        {"orientation", {Feature::Kind::discrete, 0.0, {"landscape"}}},
        {"prefers-color-scheme", {Feature::Kind::discrete, 0.0, {"light"}}},
        {"prefers-reduced-motion", {Feature::Kind::discrete, 0.0, {"no-preference"}}},
        {"prefers-reduced-transparency", {Feature::Kind::discrete, 0.0, {"no-preference"}}},
        {"prefers-reduced-data", {Feature::Kind::discrete, 0.0, {"no-preference"}}},
        {"prefers-contrast", {Feature::Kind::discrete, 0.0, {"no-preference"}}},
        {"forced-colors", {Feature::Kind::discrete, 0.0, {"none"}}},
        {"inverted-colors", {Feature::Kind::discrete, 0.0, {"none"}}},
        {"hover", {Feature::Kind::discrete, 0.0, {"hover"}}},
        {"any-hover", {Feature::Kind::discrete, 0.0, {"hover"}}},
        {"pointer", {Feature::Kind::discrete, 0.0, {"fine"}}},
        {"any-pointer", {Feature::Kind::discrete, 0.0, {"fine"}}},
        {"scripting", {Feature::Kind::discrete, 0.0, {"enabled"}}},
        {"update", {Feature::Kind::discrete, 0.0, {"fast"}}},
        {"display-mode", {Feature::Kind::discrete, 0.0, {"browser"}}},
        {"color-gamut", {Feature::Kind::discrete, 0.0, {"srgb"}}},
        {"dynamic-range", {Feature::Kind::discrete, 0.0, {"standard"}}},
        {"video-dynamic-range", {Feature::Kind::discrete, 0.0, {"standard"}}},
        {"overflow-block", {Feature::Kind::discrete, 0.0, {"scroll"}}},
        {"overflow-inline", {Feature::Kind::discrete, 0.0, {"scroll"}}},
    };
    const auto found = FEATURES.find(name);
    return found == FEATURES.end() ? nullptr : &found->second;
}

// Converts a query's value tokens into the feature's canonical unit, so it can be compared with
// Feature::value. Discrete features and empty values give nothing, since discrete ones are
// compared by name in plain_feature.
std::optional<double> feature_value(const Feature& feature, const std::vector<const CssNode*>& value) {
    if (value.empty()) return std::nullopt;
    switch (feature.kind) {
        case Feature::Kind::length: {
            std::vector<CssNode> nodes;
            // css_length_px takes whole nodes, so the pointed-to nodes are copied into a fresh
            // vector.
            for (const CssNode* node : value) nodes.push_back(*node);
            return css_length_px(nodes);
        }
        case Feature::Kind::number:
            if (value.size() == 1 && value[0]->is(CssTokenType::number)) return value[0]->token.number;
            return std::nullopt;
        case Feature::Kind::ratio:
            // A ratio may be one number or "a / b", so "16/9" gives about 1.778; a zero
            // denominator is unreadable.
            if (value.size() == 1 && value[0]->is(CssTokenType::number)) return value[0]->token.number;
            if (value.size() == 3 && value[0]->is(CssTokenType::number) && value[1]->is_delim('/') &&
                value[2]->is(CssTokenType::number) && value[2]->token.number != 0.0) {
                return value[0]->token.number / value[2]->token.number;
            }
            return std::nullopt;
        case Feature::Kind::resolution: {
            if (value.size() != 1 || !value[0]->is(CssTokenType::dimension)) return std::nullopt;
            const std::string unit = css_lower(value[0]->token.value);
            const double n = value[0]->token.number;
            if (unit == "dppx" || unit == "x") return n;
            // 96dpi is 1dppx, so 192dpi gives 2, and dpcm is converted through 2.54 cm per inch.
            if (unit == "dpi") return n / 96.0;
            if (unit == "dpcm") return n * 2.54 / 96.0;
            return std::nullopt;
        }
        case Feature::Kind::discrete: break;
    }
    return std::nullopt;
}

// Callers always put the feature's own value on the left. The tolerance makes strict comparisons
// need a margin and lets inclusive ones accept values that are barely off. An unknown operator is
// false.
bool compare(double left, const std::string& op, double right) {
    // Lengths computed through calc() may differ in their last bits.
    constexpr double EPSILON = 1e-9;
    if (op == "<") return left < right - EPSILON;
    if (op == "<=") return left <= right + EPSILON;
    if (op == ">") return left > right + EPSILON;
    if (op == ">=") return left >= right - EPSILON;
    if (op == "=") return std::fabs(left - right) <= EPSILON;
    return false;
}

// Turns "600px < width" into the equivalent "width > 600px", so compare() can keep the feature on
// the left; "=" is unchanged.
std::string flipped(const std::string& op) {
    if (op == "<") return ">";
    if (op == "<=") return ">=";
    if (op == ">") return "<";
    if (op == ">=") return "<=";
    return op;
}

// Reads "name: value". (min-width: 600px) becomes width >= 600px, true when the fixed viewport
// width is at least 600px; a name without a prefix uses "=". Prefixed discrete features and
// unknown names do not match.
bool plain_feature(std::string name, const std::vector<const CssNode*>& value) {
    std::string op = "=";
    if (name.rfind("min-", 0) == 0) {
        op = ">=";
        name.erase(0, 4);
    } else if (name.rfind("max-", 0) == 0) {
        op = "<=";
        name.erase(0, 4);
    }
    // name[9] is the letter after "-webkit-m": 'i' for min and 'a' for max. The rest becomes
    // "-webkit-" plus the feature name, such as "-webkit-device-pixel-ratio".
    if (name.rfind("-webkit-min-", 0) == 0 || name.rfind("-webkit-max-", 0) == 0) {
        op = name[9] == 'i' ? ">=" : "<=";
        name = "-webkit-" + name.substr(12);
    }
    const Feature* feature = feature_named(name);
    if (feature == nullptr) return false;
    if (feature->kind == Feature::Kind::discrete) {
        // Discrete features accept only "=" and one identifier, matched against the values this
        // screen has.
        if (op != "=" || value.size() != 1 || !value[0]->is(CssTokenType::ident)) return false;
        const std::string wanted = css_lower(value[0]->token.value);
        return std::find(feature->matching.begin(), feature->matching.end(), wanted) != feature->matching.end();
    }
    const auto v = feature_value(*feature, value);
    return v && compare(feature->value, op, *v);
}

// A feature named alone is true unless its value is zero, "none" or "no-preference": (color) and
// (hover) are true, (grid) and (prefers-reduced-motion) false. Unknown names are false.
bool boolean_feature(const std::string& name) {
    const Feature* feature = feature_named(name);
    if (feature == nullptr) return false;
    if (feature->kind == Feature::Kind::discrete) {
        return !feature->matching.empty() && feature->matching.front() != "none" &&
               feature->matching.front() != "no-preference";
    }
    return feature->value != 0.0;
}

// A range feature: "width >= 600px", "400px < width <= 900px".
bool range_feature(const std::vector<const CssNode*>& parts) {
    // Split on comparison operators, written as one or two delims.
    std::vector<std::vector<const CssNode*>> operands(1);
    std::vector<std::string> ops;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const CssNode* node = parts[i];
        if (node->is_delim('<') || node->is_delim('>') || node->is_delim('=')) {
            std::string op = node->token.value;
            // "<=" and ">=" arrive as two delim tokens and are rejoined. "=" is never extended, so
            // "==" yields two operators around an empty operand, which fails.
            if (op != "=" && i + 1 < parts.size() && parts[i + 1]->is_delim('=')) {
                op += "=";
                ++i;
            }
            ops.push_back(op);
            operands.emplace_back();
        } else {
            operands.back().push_back(node);
        }
    }
    const auto name_of = [](const std::vector<const CssNode*>& operand) -> const Feature* {
        if (operand.size() != 1 || !operand[0]->is(CssTokenType::ident)) return nullptr;
        return feature_named(css_lower(operand[0]->token.value));
    };
    // With one operator the feature may stand on either side, as in "width >= 600px" or "600px <=
    // width"; the left side is tried as the name first.
    if (ops.size() == 1) {
        if (const Feature* f = name_of(operands[0]); f && f->kind != Feature::Kind::discrete) {
            const auto v = feature_value(*f, operands[1]);
            return v && compare(f->value, ops[0], *v);
        }
        if (const Feature* f = name_of(operands[1]); f && f->kind != Feature::Kind::discrete) {
            const auto v = feature_value(*f, operands[0]);
            return v && compare(f->value, flipped(ops[0]), *v);
        }
        return false;
    }
    // Two operators need the feature in the middle. "400px < width <= 900px" checks width > 400px,
    // by flipping the first operator, and width <= 900px.
    if (ops.size() == 2) {
        const Feature* f = name_of(operands[1]);
        if (f == nullptr || f->kind == Feature::Kind::discrete) return false;
        const auto low = feature_value(*f, operands[0]);
        const auto high = feature_value(*f, operands[2]);
        return low && high && compare(f->value, flipped(ops[0]), *low) && compare(f->value, ops[1], *high);
    }
    return false;
}

// in_parens and condition call each other for nested groups.
bool condition(const std::vector<const CssNode*>& parts, int depth);

// Only a "( )" block can be evaluated. Anything else, including a function, anything nested more
// than 32 levels deep, and an empty "()" counts as false.
bool in_parens(const CssNode* node, int depth) {
    if (!node->is_block(CssTokenType::open_paren) || depth > 32) return false;  // general-enclosed: unknown
    const auto inner = significant(node->children);
    if (inner.empty()) return false;
    // A leading block or "not" means the group holds a nested condition, such as "((width) and
    // (hover))".
    if (inner[0]->is_block(CssTokenType::open_paren) || is_ident(inner[0], "not")) return condition(inner, depth + 1);
    if (inner.size() == 1 && inner[0]->is(CssTokenType::ident)) return boolean_feature(css_lower(inner[0]->token.value));
    if (inner.size() >= 2 && inner[0]->is(CssTokenType::ident) && inner[1]->is(CssTokenType::colon)) {
        return plain_feature(css_lower(inner[0]->token.value), {inner.begin() + 2, inner.end()});
    }
    return range_feature(inner);
}

// Reads "not X", or "X and Y and ..." or "X or Y or ...", where each operand is a parenthesised
// group.
bool condition(const std::vector<const CssNode*>& parts, int depth) {
    if (parts.empty()) return false;
    // "not" takes exactly one operand, so "not (a) and (b)" is unreadable.
    if (is_ident(parts[0], "not")) return parts.size() == 2 && !in_parens(parts[1], depth);
    bool result = in_parens(parts[0], depth);
    std::string joiner;
    // Operands sit at even positions and joiners at odd ones, so a readable condition has an odd
    // length; a trailing joiner fails below.
    for (std::size_t i = 1; i < parts.size(); i += 2) {
        if (i + 1 >= parts.size()) return false;
        const bool is_and = is_ident(parts[i], "and");
        const bool is_or = is_ident(parts[i], "or");
        if (!is_and && !is_or) return false;
        // "and" and "or" may not be mixed without parentheses.
        if (!joiner.empty() && joiner != (is_and ? "and" : "or")) return false;
        joiner = is_and ? "and" : "or";
        const bool next = in_parens(parts[i + 1], depth);
        // Every operand is evaluated even once the result is decided, so an unreadable operand
        // never goes unnoticed by its own check.
        result = is_and ? (result && next) : (result || next);
    }
    return result;
}

// Reads one query: an optional "not" or "only", an optional media type, then conditions joined by
// "and"; or a bare condition with no type.
bool media_query(const std::vector<const CssNode*>& parts) {
    if (parts.empty()) return false;
    std::size_t i = 0;
    bool negate = false;
    // "not" and "only" act as prefixes only before another identifier, so "not (color)" is left to
    // condition() as a negated condition.
    if (parts[0]->is(CssTokenType::ident) && parts.size() > 1 && parts[1]->is(CssTokenType::ident)) {
        if (is_ident(parts[0], "not")) {
            negate = true;
            i = 1;
        } else if (is_ident(parts[0], "only")) {
            i = 1;
        }
    }
    if (parts[i]->is(CssTokenType::ident) && !is_ident(parts[i], "not")) {
        const std::string type = css_lower(parts[i]->token.value);
        if (type == "only" || type == "and" || type == "or") return false;
        // Only "all" and "screen" match. For any other type the conditions below are not
        // evaluated, since && stops at false.
        const bool type_matches = type == "all" || type == "screen";
        ++i;
        bool result = type_matches;
        if (i < parts.size()) {
            // After the type, "and" and at least one further token must follow.
            if (!is_ident(parts[i], "and") || i + 1 >= parts.size()) return false;
            const std::vector<const CssNode*> rest(parts.begin() + static_cast<std::ptrdiff_t>(i) + 1, parts.end());
            // After a media type only "and" may join conditions.
            for (std::size_t k = 1; k < rest.size(); k += 2) {
                // rest alternates operand and joiner, so odd positions hold the joiners; "screen
                // and (a) or (b)" fails.
                if (is_ident(rest[k], "or")) return false;
            }
            result = type_matches && condition(rest, 0);
        }
        // "not" negates type and conditions together, so "not print" matches.
        return negate ? !result : result;
    }
    // A prefix followed by "not" instead of a media type, as in "only not (color)", is unreadable.
    if (i != 0) return false;
    return condition(parts, 0);
}

}  // namespace

// Reads one length in CSS pixels through MathReader. A bare number is a length only when it is
// zero, so "0" gives 0 while "5" gives nothing. A calc() that yields a plain number, such as
// calc(2 * 3), also gives nothing.
std::optional<double> css_length_px(const std::vector<CssNode>& value) {
    const auto parts = significant(value);
    if (parts.size() == 1 && parts[0]->is(CssTokenType::number) && parts[0]->token.number == 0.0) return 0.0;
    if (parts.size() == 1 && parts[0]->is(CssTokenType::number)) return std::nullopt;
    auto q = MathReader(parts).whole();
    if (!q || !q->length) return std::nullopt;
    return q->value;
}

bool media_query_list_matches(const std::vector<CssNode>& list) {
    const auto all = significant(list);
    // An empty or whitespace-only list matches.
    if (all.empty()) return true;
    std::vector<const CssNode*> query;
    bool any = false;
    for (const CssNode* node : all) {
        if (node->is(CssTokenType::comma)) {
            // Each comma ends a query, and once one matches the later ones are not evaluated. An
            // empty query, such as the middle one in "screen,,print", just fails without affecting
            // the rest.
            any = any || media_query(query);
            query.clear();
        } else {
            query.push_back(node);
        }
    }
    return any || media_query(query);
}

// Tokenizes raw attribute text before evaluating it as a query list.
bool media_matches(std::string_view media_attribute) {
    return media_query_list_matches(parse_css_component_values(media_attribute));
}

// A condition has no media type, so "screen and (...)" evaluates to false here.
bool media_condition_matches(const std::vector<CssNode>& condition_nodes) {
    return condition(significant(condition_nodes), 0);
}

}  // namespace quorvane

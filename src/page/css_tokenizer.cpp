/*
 * Turns CSS text into tokens, component-value trees and rule lists. CssTokenizer keeps the
 * preprocessed text and a position. Each next() call skips comments, reads one token by
 * dispatching on the next character, and advances pos_ through the consume_ helpers; at() returns
 * NUL past the end, which serves as the end-of-input mark. ComponentParser pulls tokens and nests
 * blocks and functions into CssNode children up to CSS_MAX_NESTING levels, discarding what lies
 * deeper. rules_of then groups those nodes into at-rules and qualified rules.
 */
#include "page/css_tokenizer.h"

#include <charconv>
#include <cstdint>

namespace quorvane {

namespace {

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Only LF is needed among line breaks, since preprocess turns CR and FF into LF.
bool is_whitespace(char c) { return c == ' ' || c == '\t' || c == '\n'; }
// Bytes of 0x80 and above count as name characters, so UTF-8 sequences pass through identifiers
// whole.
bool is_non_ascii(char c) { return static_cast<unsigned char>(c) >= 0x80; }
bool is_name_start(char c) { return is_letter(c) || c == '_' || is_non_ascii(c); }
bool is_name(char c) { return is_name_start(c) || is_digit(c) || c == '-'; }
// Characters that turn an unquoted url() into a bad url.
bool is_non_printable(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u <= 0x08 || u == 0x0b || (u >= 0x0e && u <= 0x1f) || u == 0x7f;
}

// The replacement character encoded in UTF-8.
constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";

// Writes a code point as one to four UTF-8 bytes; zero, surrogates and values above 0x10FFFF
// become the replacement character. For 0xE9, cp < 0x800 gives two bytes: 0xC0 | (0xE9 >> 6) =
// 0xC3 and 0x80 | (0xE9 & 0x3F) = 0xA9.
void append_utf8(std::string& out, std::uint32_t cp) {
    if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
        out += REPLACEMENT;
    } else if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Line breaks become LF and NUL the replacement character, so the tokenizer
// can use NUL as its end-of-input mark.
std::string preprocess(std::string_view css) {
    std::string out;
    out.reserve(css.size());
    for (std::size_t i = 0; i < css.size(); ++i) {
        const char c = css[i];
        if (c == '\r') {
            out += '\n';
            // A CR LF pair becomes one LF, not two.
            if (i + 1 < css.size() && css[i + 1] == '\n') ++i;
        } else if (c == '\f') {
            out += '\n';
        } else if (c == '\0') {
            out += REPLACEMENT;
        } else {
            out += c;
        }
    }
    return out;
}

CssToken named(CssTokenType type, std::string value) {
    CssToken token;
    token.type = type;
    token.value = std::move(value);
    return token;
}

CssToken simple(CssTokenType type) { return named(type, {}); }

}  // namespace

// Lowers ASCII letters only; every other byte, including those of UTF-8 sequences, is kept as is.
std::string css_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// Preprocessing happens once, so every position in the tokenizer refers to the preprocessed text.
CssTokenizer::CssTokenizer(std::string_view css) : text_(preprocess(css)) {}

// Past the end this yields NUL. Since preprocess replaced every NUL in the input, a NUL here
// always means end of input.
char CssTokenizer::at(std::size_t offset) const {
    const std::size_t i = pos_ + offset;
    return i < text_.size() ? text_[i] : '\0';
}

// A backslash before a newline is not an escape. One at the very end is, and consume_escape then
// yields the replacement character.
bool CssTokenizer::starts_escape(std::size_t offset) const { return at(offset) == '\\' && at(offset + 1) != '\n'; }

// True for a name-start character; for '-' followed by a name character, another '-' or an escape;
// and for an escape. False for "-5" and a lone "-".
bool CssTokenizer::starts_identifier(std::size_t offset) const {
    const char c = at(offset);
    if (c == '-') return is_name_start(at(offset + 1)) || at(offset + 1) == '-' || starts_escape(offset + 1);
    if (is_name_start(c)) return true;
    return c == '\\' && starts_escape(offset);
}

// A sign or dot counts only when a digit follows, so "+.5" starts a number and "+." does not.
bool CssTokenizer::starts_number(std::size_t offset) const {
    const char c = at(offset);
    if (c == '+' || c == '-') {
        return is_digit(at(offset + 1)) || (at(offset + 1) == '.' && is_digit(at(offset + 2)));
    }
    if (c == '.') return is_digit(at(offset + 1));
    return is_digit(c);
}

void CssTokenizer::skip_comments() {
    // Consecutive comments are skipped in one call; an unclosed comment runs to the end of the
    // input.
    while (at(0) == '/' && at(1) == '*') {
        const std::size_t end = text_.find("*/", pos_ + 2);
        pos_ = end == std::string::npos ? text_.size() : end + 2;
    }
}

// After the backslash.
std::string CssTokenizer::consume_escape() {
    // A hex escape takes up to six digits and swallows one following whitespace, so "\41 x" yields
    // "A" and leaves "x" for the caller; any other character is taken literally.
    std::string out;
    const char c = at(0);
    if (c == '\0') {
        out += REPLACEMENT;
        return out;
    }
    if (is_hex(c)) {
        std::uint32_t cp = 0;
        for (int i = 0; i < 6 && is_hex(at(0)); ++i) {
            const char h = at(0);
            // OR-ing 0x20 lowercases an ASCII letter, so 'A' and 'a' give the same digit value.
            cp = cp * 16 + static_cast<std::uint32_t>(is_digit(h) ? h - '0' : (h | 0x20) - 'a' + 10);
            ++pos_;
        }
        if (is_whitespace(at(0))) ++pos_;
        append_utf8(out, cp);
        return out;
    }
    ++pos_;
    out += c;
    return out;
}

// Reads name characters and escapes until neither follows; each caller checks that a name or
// escape starts first.
std::string CssTokenizer::consume_name() {
    std::string name;
    while (true) {
        const char c = at(0);
        if (is_name(c)) {
            name += c;
            ++pos_;
        } else if (starts_escape(0)) {
            ++pos_;
            name += consume_escape();
        } else {
            return name;
        }
    }
}

// Scans the longest numeric prefix, taking a fraction only when a digit follows the dot and an
// exponent only when digits follow 'e', then parses that span. "1.5e3px" gives 1500 and stops at
// 'p', while "3.px" stops at the dot.
double CssTokenizer::consume_number() {
    const std::size_t start = pos_;
    if (at(0) == '+' || at(0) == '-') ++pos_;
    while (is_digit(at(0))) ++pos_;
    if (at(0) == '.' && is_digit(at(1))) {
        pos_ += 2;
        while (is_digit(at(0))) ++pos_;
    }
    if ((at(0) == 'e' || at(0) == 'E') &&
        (is_digit(at(1)) || ((at(1) == '+' || at(1) == '-') && is_digit(at(2))))) {
        pos_ += 2;
        while (is_digit(at(0))) ++pos_;
    }
    std::size_t begin = start;
    if (text_[begin] == '+') ++begin;  // from_chars reads no plus sign
    double value = 0.0;
    std::from_chars(text_.data() + begin, text_.data() + pos_, value);
    return value;
}

CssToken CssTokenizer::consume_numeric() {
    CssToken token = simple(CssTokenType::number);
    const std::size_t start = pos_;
    token.number = consume_number();
    // representation keeps the source spelling, such as "+1.50", beside the parsed value.
    token.representation = text_.substr(start, pos_ - start);
    // A following identifier makes a dimension whose unit goes to value. In "2em" the 'e' is not
    // an exponent because no digit follows it, so the unit is "em".
    if (starts_identifier(0)) {
        token.type = CssTokenType::dimension;
        token.value = consume_name();
    } else if (at(0) == '%') {
        ++pos_;
        token.type = CssTokenType::percentage;
    }
    return token;
}

CssToken CssTokenizer::consume_ident_like() {
    std::string name = consume_name();
    // url( followed by a quote, possibly after whitespace, stays a function token, so the string
    // is tokenized normally; an unquoted address becomes a single url token.
    if (css_lower(name) == "url" && at(0) == '(') {
        ++pos_;
        while (is_whitespace(at(0)) && is_whitespace(at(1))) ++pos_;
        const char c = at(0);
        const bool quoted =
            c == '"' || c == '\'' || (is_whitespace(c) && (at(1) == '"' || at(1) == '\''));
        if (!quoted) return consume_url();
        return named(CssTokenType::function, std::move(name));
    }
    if (at(0) == '(') {
        ++pos_;
        return named(CssTokenType::function, std::move(name));
    }
    return named(CssTokenType::ident, std::move(name));
}

// After the opening quote.
CssToken CssTokenizer::consume_string(char ending) {
    // Ends at the matching quote or at end of input with type string. A raw newline makes it
    // bad_string and is left for the next token. An escaped newline is dropped as a line
    // continuation, and a backslash at the end is dropped.
    CssToken token = simple(CssTokenType::string);
    while (true) {
        const char c = at(0);
        if (c == '\0') return token;
        if (c == ending) {
            ++pos_;
            return token;
        }
        if (c == '\n') {
            token.type = CssTokenType::bad_string;
            return token;
        }
        if (c == '\\') {
            if (at(1) == '\0') {
                ++pos_;
            } else if (at(1) == '\n') {
                pos_ += 2;
            } else {
                ++pos_;
                token.value += consume_escape();
            }
            continue;
        }
        token.value += c;
        ++pos_;
    }
}

// After "url(", the whitespace before an unquoted address included.
CssToken CssTokenizer::consume_url() {
    // Whitespace is allowed only before the closing ")" or the end. A quote, "(", a non-printable
    // byte, a backslash that starts no escape, or whitespace followed by more text makes the token
    // bad_url once its remnants are consumed.
    CssToken token = simple(CssTokenType::url);
    while (is_whitespace(at(0))) ++pos_;
    while (true) {
        const char c = at(0);
        if (c == ')') {
            ++pos_;
            return token;
        }
        if (c == '\0') return token;
        if (is_whitespace(c)) {
            while (is_whitespace(at(0))) ++pos_;
            if (at(0) == ')' || at(0) == '\0') {
                if (at(0) == ')') ++pos_;
                return token;
            }
            consume_bad_url_remnants();
            return simple(CssTokenType::bad_url);
        }
        if (c == '"' || c == '\'' || c == '(' || is_non_printable(c)) {
            consume_bad_url_remnants();
            return simple(CssTokenType::bad_url);
        }
        if (c == '\\') {
            if (!starts_escape(0)) {
                consume_bad_url_remnants();
                return simple(CssTokenType::bad_url);
            }
            ++pos_;
            token.value += consume_escape();
            continue;
        }
        token.value += c;
        ++pos_;
    }
}

// Skips to the next ")" or the end, decoding escapes only to step over them, so "\)" does not
// close the url.
void CssTokenizer::consume_bad_url_remnants() {
    while (true) {
        const char c = at(0);
        if (c == '\0') return;
        if (c == ')') {
            ++pos_;
            return;
        }
        if (starts_escape(0)) {
            ++pos_;
            consume_escape();
        } else {
            ++pos_;
        }
    }
}

// Returns one token per call and eof at the end; each branch that does not return falls through to
// a one-character delim.
CssToken CssTokenizer::next() {
    skip_comments();
    const char c = at(0);
    if (c == '\0') return simple(CssTokenType::eof);
    if (is_whitespace(c)) {
        while (is_whitespace(at(0))) ++pos_;
        return simple(CssTokenType::whitespace);
    }
    if (c == '"' || c == '\'') {
        ++pos_;
        return consume_string(c);
    }
    if (c == '#') {
        // '#' starts a hash only before a name character or escape. hash_is_id records whether the
        // name would also be an identifier: true for "#a1", false for "#1a".
        if (is_name(at(1)) || starts_escape(1)) {
            ++pos_;
            CssToken token = simple(CssTokenType::hash);
            token.hash_is_id = starts_identifier(0);
            token.value = consume_name();
            return token;
        }
    } else if (c == '(' || c == ')' || c == '[' || c == ']' || c == '{' || c == '}' || c == ',' || c == ':' ||
               c == ';') {
        ++pos_;
        switch (c) {
            case '(': return simple(CssTokenType::open_paren);
            case ')': return simple(CssTokenType::close_paren);
            case '[': return simple(CssTokenType::open_square);
            case ']': return simple(CssTokenType::close_square);
            case '{': return simple(CssTokenType::open_curly);
            case '}': return simple(CssTokenType::close_curly);
            case ',': return simple(CssTokenType::comma);
            case ':': return simple(CssTokenType::colon);
            default: return simple(CssTokenType::semicolon);
        }
    } else if (c == '+' || c == '.') {
        if (starts_number(0)) return consume_numeric();
    } else if (c == '-') {
        // Order matters: "-5" is a number, "-->" a CDC, and only after those "-foo" an identifier.
        if (starts_number(0)) return consume_numeric();
        if (at(1) == '-' && at(2) == '>') {
            pos_ += 3;
            return simple(CssTokenType::cdc);
        }
        if (starts_identifier(0)) return consume_ident_like();
    } else if (c == '<') {
        if (at(1) == '!' && at(2) == '-' && at(3) == '-') {
            pos_ += 4;
            return simple(CssTokenType::cdo);
        }
    } else if (c == '@') {
        if (starts_identifier(1)) {
            ++pos_;
            return named(CssTokenType::at_keyword, consume_name());
        }
    } else if (c == '\\') {
        if (starts_escape(0)) return consume_ident_like();
    } else if (is_digit(c)) {
        return consume_numeric();
    } else if (is_name_start(c)) {
        return consume_ident_like();
    }
    // Characters such as '<', '>', '=', '/' and '*' end up here as delims, which the media query
    // reader matches with is_delim.
    ++pos_;
    return named(CssTokenType::delim, std::string(1, c));
}

namespace {

// Function tokens, handled by the default branch like "(", close with ")".
CssTokenType closing_of(CssTokenType opening) {
    switch (opening) {
        case CssTokenType::open_curly: return CssTokenType::close_curly;
        case CssTokenType::open_square: return CssTokenType::close_square;
        default: return CssTokenType::close_paren;
    }
}

bool opens_block(CssTokenType type) {
    return type == CssTokenType::open_curly || type == CssTokenType::open_square ||
           type == CssTokenType::open_paren || type == CssTokenType::function;
}

// Builds component-value trees from tokens. A non-block token becomes a leaf; a block or function
// collects children until its own closer or the end of input, so unclosed blocks end there.
class ComponentParser {
public:
    explicit ComponentParser(std::string_view css) : tokenizer_(css) {}

    std::vector<CssNode> all() {
        std::vector<CssNode> nodes;
        while (true) {
            CssToken token = tokenizer_.next();
            if (token.type == CssTokenType::eof) return nodes;
            nodes.push_back(component(std::move(token), 1));
        }
    }

private:
    CssTokenizer tokenizer_;

    // depth counts from 1 at the top level. At CSS_MAX_NESTING the node is kept with no children
    // and its contents are skipped. A closer of another kind, such as "]" inside "( )", is kept as
    // an ordinary child.
    CssNode component(CssToken token, int depth) {
        CssNode node;
        if (!opens_block(token.type)) {
            node.token = std::move(token);
            return node;
        }
        node.kind = token.type == CssTokenType::function ? CssNode::Kind::function : CssNode::Kind::block;
        const CssTokenType closing = closing_of(token.type);
        node.token = std::move(token);
        if (depth >= CSS_MAX_NESTING) {
            skip_to(closing);
            return node;
        }
        while (true) {
            CssToken inner = tokenizer_.next();
            if (inner.type == CssTokenType::eof || inner.type == closing) return node;
            node.children.push_back(component(std::move(inner), depth + 1));
        }
    }

    // Reads past the rest of a block, and every block within it, without
    // keeping anything: depth is counted, not recursed.
    void skip_to(CssTokenType closing) {
        // open is a stack of awaited closers; only the innermost one pops, so a stray closer of
        // another kind is ignored.
        std::vector<CssTokenType> open{closing};
        while (!open.empty()) {
            const CssToken inner = tokenizer_.next();
            if (inner.type == CssTokenType::eof) return;
            if (inner.type == open.back()) {
                open.pop_back();
            } else if (opens_block(inner.type)) {
                open.push_back(closing_of(inner.type));
            }
        }
    }
};

// Takes nodes by value so children can be moved out into rules. An at-rule ends at ";" or after
// its "{ }" block, and is kept even when input ends first; a qualified rule ends after its block.
// CDO and CDC are skipped only at the top level; elsewhere they become part of a prelude.
std::vector<CssRule> rules_of(std::vector<CssNode> nodes, bool top_level) {
    std::vector<CssRule> rules;
    std::size_t i = 0;
    while (i < nodes.size()) {
        CssNode& node = nodes[i];
        if (node.is(CssTokenType::whitespace) ||
            (top_level && (node.is(CssTokenType::cdo) || node.is(CssTokenType::cdc)))) {
            ++i;
            continue;
        }
        CssRule rule;
        if (node.is(CssTokenType::at_keyword)) {
            rule.at_rule = true;
            // At-rule names are lowercased here, so callers compare against lowercase.
            rule.name = css_lower(node.token.value);
            ++i;
            for (; i < nodes.size(); ++i) {
                if (nodes[i].is(CssTokenType::semicolon)) {
                    ++i;
                    break;
                }
                if (nodes[i].is_block(CssTokenType::open_curly)) {
                    rule.has_block = true;
                    rule.block = std::move(nodes[i].children);
                    ++i;
                    break;
                }
                rule.prelude.push_back(std::move(nodes[i]));
            }
            rules.push_back(std::move(rule));
            continue;
        }
        for (; i < nodes.size(); ++i) {
            if (nodes[i].is_block(CssTokenType::open_curly)) {
                rule.has_block = true;
                rule.block = std::move(nodes[i].children);
                ++i;
                break;
            }
            rule.prelude.push_back(std::move(nodes[i]));
        }
        // A qualified rule the input ended inside is dropped.
        if (rule.has_block) rules.push_back(std::move(rule));
    }
    return rules;
}

}  // namespace

std::vector<CssNode> parse_css_component_values(std::string_view css) { return ComponentParser(css).all(); }

// At the top level, CDO and CDC tokens between rules are ignored.
std::vector<CssRule> parse_css_stylesheet(std::string_view css) {
    return rules_of(parse_css_component_values(css), true);
}

// The block is copied into rules_of's by-value parameter, so the caller's nodes are left intact.
std::vector<CssRule> parse_css_rule_list(const std::vector<CssNode>& block) { return rules_of(block, false); }

}  // namespace quorvane

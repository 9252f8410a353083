#pragma once

// A CSS tokenizer and component-value parser written to CSS Syntax Level 3:
// the input is preprocessed (line breaks, NUL), escapes are decoded to UTF-8,
// url( ) tokens and bad-url recovery follow the syntax's own steps.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane {

enum class CssTokenType {
    ident, function, at_keyword, hash, string, bad_string, url, bad_url, delim, number, percentage, dimension,
    whitespace, cdo, cdc, colon, semicolon, comma, open_square, close_square, open_paren, close_paren,
    open_curly, close_curly, eof
};

struct CssToken {
    CssTokenType type = CssTokenType::eof;
    std::string value;  // ident, function or at-keyword name, hash name, string, url, delim, dimension unit
    double number = 0.0;
    bool hash_is_id = false;  // the hash's name would be a valid identifier
    std::string representation;  // a number's digits as written: unicode-range reads them
};

// Tokens one by one, from its own preprocessed copy of the input.
class CssTokenizer {
public:
    explicit CssTokenizer(std::string_view css);
    CssToken next();

private:
    std::string text_;  // preprocessed
    std::size_t pos_ = 0;

    char at(std::size_t offset) const;
    bool starts_escape(std::size_t offset) const;
    bool starts_identifier(std::size_t offset) const;
    bool starts_number(std::size_t offset) const;
    void skip_comments();
    std::string consume_escape();
    std::string consume_name();
    double consume_number();
    CssToken consume_numeric();
    CssToken consume_ident_like();
    CssToken consume_string(char ending);
    CssToken consume_url();
    void consume_bad_url_remnants();
};

// A component value: a preserved token, a function with its arguments, or a
// simple block ('{', '[' or '(') with its contents.
struct CssNode {
    enum class Kind { token, function, block };
    Kind kind = Kind::token;
    CssToken token;  // the token itself; the function token; the block's opening token
    std::vector<CssNode> children;

    bool is(CssTokenType type) const { return kind == Kind::token && token.type == type; }
    bool is_delim(char c) const { return is(CssTokenType::delim) && token.value.size() == 1 && token.value[0] == c; }
    bool is_block(CssTokenType opening) const { return kind == Kind::block && token.type == opening; }
};

struct CssRule {
    bool at_rule = false;
    std::string name;               // an at-rule's name, in lower case
    std::vector<CssNode> prelude;   // the selector list of a qualified rule
    bool has_block = false;
    std::vector<CssNode> block;     // the block's contents
};

// Blocks nested deeper than this are read past, their contents dropped, so a
// hostile stylesheet cannot exhaust the stack.
inline constexpr int CSS_MAX_NESTING = 64;

// A stylesheet's top-level rules (CDO and CDC dropped there).
std::vector<CssRule> parse_css_stylesheet(std::string_view css);
// Rules inside an at-rule's block (@media's contents).
std::vector<CssRule> parse_css_rule_list(const std::vector<CssNode>& block);
// Every component value of a text (a media attribute, a sizes entry).
std::vector<CssNode> parse_css_component_values(std::string_view css);

std::string css_lower(std::string_view text);

}  // namespace quorvane

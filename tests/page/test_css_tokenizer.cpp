/*
 * Tests the CSS tokenizer and the component-value and rule parsers built on its tokens. describe
 * turns each token into a short text form and tokens_of joins the forms for a whole input, so each
 * TokenCase states the expected stream as one string; the TEST cases check block nesting, the
 * nesting limit and how a stylesheet splits into rules.
 */
#include "page/css_tokenizer.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvane {
namespace {

std::string describe(const CssToken& t) {
    switch (t.type) {
        case CssTokenType::ident: return "ident(" + t.value + ")";
        case CssTokenType::function: return "function(" + t.value + ")";
        case CssTokenType::at_keyword: return "at(" + t.value + ")";
        // A hash whose name would also be an identifier is flagged as an id: #id gives id(id),
        // while #1x, starting with a digit, gives hash(1x).
        case CssTokenType::hash: return std::string(t.hash_is_id ? "id" : "hash") + "(" + t.value + ")";
        case CssTokenType::string: return "string(" + t.value + ")";
        case CssTokenType::bad_string: return "bad-string";
        case CssTokenType::url: return "url(" + t.value + ")";
        case CssTokenType::bad_url: return "bad-url";
        case CssTokenType::delim: return "delim(" + t.value + ")";
        // to_string prints six decimals and substr keeps six characters, so 150 shows as 150.00,
        // -3 as -3.000 and 0.5 as 0.5000, as the number cases expect.
        case CssTokenType::number: return "number(" + std::to_string(t.number).substr(0, 6) + ")";
        case CssTokenType::percentage: return "percentage(" + std::to_string(t.number).substr(0, 6) + ")";
        case CssTokenType::dimension: return "dimension(" + std::to_string(t.number).substr(0, 6) + t.value + ")";
        case CssTokenType::whitespace: return "ws";
        case CssTokenType::cdo: return "<!--";
        case CssTokenType::cdc: return "-->";
        case CssTokenType::colon: return ":";
        case CssTokenType::semicolon: return ";";
        case CssTokenType::comma: return ",";
        case CssTokenType::open_square: return "[";
        case CssTokenType::close_square: return "]";
        case CssTokenType::open_paren: return "(";
        case CssTokenType::close_paren: return ")";
        case CssTokenType::open_curly: return "{";
        case CssTokenType::close_curly: return "}";
        case CssTokenType::eof: return "eof";
    }
    // Reached only for a value outside the enumerators, since every case above returns.
    return "?";
}

std::string tokens_of(std::string_view css) {
    CssTokenizer tokenizer(css);
    std::string out;
    // The cap of 1000 tokens turns a tokenizer that never reaches eof into a failing comparison
    // marked " (no end)" rather than a hung test.
    for (int guard = 0; guard < 1000; ++guard) {
        const CssToken token = tokenizer.next();
        if (token.type == CssTokenType::eof) return out;
        if (!out.empty()) out += ' ';
        out += describe(token);
    }
    return out + " (no end)";
}

struct TokenCase {
    const char* name;
    std::string css;
    std::string tokens;
};

class CssTokenizerTest : public testing::TestWithParam<TokenCase> {};

TEST_P(CssTokenizerTest, ReadsAsCssSyntaxSays) { EXPECT_EQ(tokens_of(GetParam().css), GetParam().tokens); }

// A quoted url( reads as a function followed by a string, an unquoted one as a single url token;
// whitespace inside an unquoted URL makes it bad-url up to the next unescaped ), and a newline
// ends a string as bad-string, after which the closing quote opens a new string left empty at end
// of input.
INSTANTIATE_TEST_SUITE_P(
    Page, CssTokenizerTest,
    testing::Values(
        TokenCase{"comments_vanish", "a/* x */b/* open", "ident(a) ident(b)"},
        TokenCase{"comment_inside_url_is_part_of_it", "url(a/*b*/.png)", "url(a/*b*/.png)"},
        TokenCase{"unquoted_url_with_spaces_around", "url(  img/a.png  )", "url(img/a.png)"},
        TokenCase{"quoted_url_is_a_function", "url( \"a b.png\" )", "function(url) ws string(a b.png) ws )"},
        TokenCase{"url_name_in_any_case", "URL(a.png) Url('b')", "url(a.png) ws function(Url) string(b) )"},
        TokenCase{"url_unclosed_at_the_end", "url(a.png", "url(a.png)"},
        TokenCase{"bad_url_recovers_at_the_paren", "url(a b.png) x url(a\"b) y url(a(b) z",
                  "bad-url ws ident(x) ws bad-url ws ident(y) ws bad-url ws ident(z)"},
        TokenCase{"bad_url_escaped_paren_does_not_end_it", "url(a b\\).png) c", "bad-url ws ident(c)"},
        TokenCase{"url_escapes", "url(a\\29 b.png) url(\\(x\\))", "url(a)b.png) ws url((x))"},
        TokenCase{"string_escapes", "'a\\27 b' \"\\41 \\42\\\nC\"", "string(a'b) ws string(ABC)"},
        TokenCase{"string_broken_by_a_newline", "'abc\ndef'", "bad-string ws ident(def) string()"},
        TokenCase{"escape_out_of_range_or_surrogate", "\\110000 \\d800 \\0 x",
                  "ident(\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDx)"},
        TokenCase{"identifiers_and_hashes", "-moz-x --custom _a #id #1x .5em", "ident(-moz-x) ws ident(--custom) ws "
                                                                              "ident(_a) ws id(id) ws hash(1x) ws "
                                                                              "dimension(0.5000em)"},
        TokenCase{"numbers", "+1.5e2% -3 10px 1e-1", "percentage(150.00) ws number(-3.000) ws dimension(10.000px) "
                                                    "ws number(0.1000)"},
        TokenCase{"at_keyword_and_block", "@import'a.css';@media{}",
                  "at(import) string(a.css) ; at(media) { }"},
        TokenCase{"cdo_cdc_and_delims", "<!-- a --> @ - < +", "<!-- ws ident(a) ws --> ws delim(@) ws delim(-) ws "
                                                            "delim(<) ws delim(+)"},
        TokenCase{"line_breaks_preprocessed", "a\r\nb\rc\fd", "ident(a) ws ident(b) ws ident(c) ws ident(d)"},
        TokenCase{"nul_is_a_replacement_character", std::string("a\0b", 3), "ident(a\xEF\xBF\xBD" "b)"},
        TokenCase{"backslash_before_newline_is_a_delim", "\\\nx", "delim(\\) ws ident(x)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CssComponents, BlocksAndFunctionsNest) {
    // The top level holds the function a, whitespace and e; the function holds b, whitespace and
    // the square block, which holds c, whitespace and the curly block.
    const auto nodes = parse_css_component_values("a(b [c {d}]) e");
    ASSERT_EQ(nodes.size(), 3u);
    ASSERT_EQ(nodes[0].kind, CssNode::Kind::function);
    ASSERT_EQ(nodes[0].children.size(), 3u);
    const CssNode& square = nodes[0].children[2];
    ASSERT_TRUE(square.is_block(CssTokenType::open_square));
    ASSERT_EQ(square.children.size(), 3u);
    EXPECT_TRUE(square.children[2].is_block(CssTokenType::open_curly));
    EXPECT_TRUE(nodes[2].is(CssTokenType::ident));
}

TEST(CssComponents, NestingBeyondTheLimitIsReadPastNotKept) {
    std::string css;
    // 100000 parentheses around a url; the parser must keep fewer than CSS_MAX_NESTING levels yet
    // still find the whitespace and ident after all the closers.
    for (int i = 0; i < 100000; ++i) css += "(";
    css += "url(deep.png)";
    for (int i = 0; i < 100000; ++i) css += ")";
    css += " after";
    const auto nodes = parse_css_component_values(css);
    ASSERT_EQ(nodes.size(), 3u);
    int depth = 0;
    // Follows first children downward to count how many levels were kept.
    for (const CssNode* node = &nodes[0]; !node->children.empty(); node = &node->children[0]) ++depth;
    EXPECT_LT(depth, CSS_MAX_NESTING);
    EXPECT_TRUE(nodes[2].is(CssTokenType::ident));
}

TEST(CssRules, StylesheetSplitsIntoAtRulesAndQualifiedRules) {
    // A block the input ends inside is closed there; a prelude without a block is dropped.
    const auto rules =
        parse_css_stylesheet("<!-- @Charset \"x\"; a , b { c: d } @MEDIA screen { e {} } f { g } h");
    // The leading <!-- is skipped at top level and the trailing h, a prelude with no block, is
    // dropped, leaving four rules; at-rule names are lower-cased, so @Charset reads as charset and
    // @MEDIA as media.
    ASSERT_EQ(rules.size(), 4u);
    EXPECT_TRUE(rules[0].at_rule);
    EXPECT_EQ(rules[0].name, "charset");
    EXPECT_FALSE(rules[0].has_block);
    EXPECT_FALSE(rules[1].at_rule);
    EXPECT_EQ(rules[1].prelude.size(), 6u);  // a, ws, comma, ws, b, ws
    EXPECT_EQ(rules[2].name, "media");
    ASSERT_TRUE(rules[2].has_block);
    // A block's contents are parsed again as a rule list; e {} is the one qualified rule inside
    // @media.
    const auto inner = parse_css_rule_list(rules[2].block);
    ASSERT_EQ(inner.size(), 1u);
    EXPECT_FALSE(inner[0].at_rule);
    EXPECT_TRUE(rules[3].has_block);
    EXPECT_EQ(parse_css_stylesheet("a { b").size(), 1u);
}

}  // namespace
}  // namespace quorvane

/*
 * Checks that CSS discovery reports what a browser would fetch from a stylesheet: @import targets,
 * font files and images, each resolved against the sheet's URL. Most cases are CssCase rows whose
 * CSS fetched_for runs through discover_in_css against one fixed DocumentContext, joining imports,
 * fonts and images in that order. The separate tests cover data-URL counting, initiators, the
 * standing an import takes from its sheet, sheets that do not apply, which font families are in
 * use, inline styles from HTML, and input nested past the parser's limit.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "discovery_text.h"
#include "page/discovery.h"

namespace quorvane {
namespace {

using testing_page::lines_of;
using testing_page::PAGE;
using testing_page::SITE;

// Relative URLs in the cases resolve against this sheet's directory, so url(a.css) expects
// /css/a.css and url(../c.css) expects /c.css.
const std::string SHEET = SITE + "/css/site.css";

// The document the stylesheets are read against.
DocumentContext sample_document() {
    DocumentContext ctx;
    // Selectors can only be matched against these name sets, so a type missing here, such as aside
    // or section in the cases below, keeps its rule from applying.
    ctx.tags = {"html", "head", "body", "div", "p", "a", "h1", "nav", "ul", "li", "img", "circle"};
    // Only the capitalised Wide is present, which lets classes_are_case_sensitive tell .wide from
    // .Wide.
    ctx.classes = {"hero", "card", "Wide"};
    ctx.ids = {"main"};
    ctx.characters = {U'A', U'a', U'e', U'x', U'\u00e9', U'\U0001F600'};
    return ctx;
}

// Imports, then fonts, then images.
std::vector<std::string> fetched_for(const std::string& css) {
    const CssDiscovery found = discover_in_css(css, SHEET, sample_document());
    std::vector<std::string> lines = lines_of(found.imports);
    // Putting fonts and then images after the imports fixes the expected order, so a case lists
    // its imports first wherever they stand in the source.
    for (const auto& list : {found.fonts, found.images}) {
        const auto more = lines_of(list);
        lines.insert(lines.end(), more.begin(), more.end());
    }
    return lines;
}

// name becomes the test's suffix through the instantiation lambdas, so it must be unique within
// its suite and valid as a test name.
struct CssCase {
    const char* name;
    std::string css;
    std::vector<std::string> fetched;
};

class CssDiscoveryTest : public testing::TestWithParam<CssCase> {};

// The vectors are compared whole, so each expectation also checks order and that nothing is
// reported twice.
TEST_P(CssDiscoveryTest, FindsWhatABrowserFetches) { EXPECT_EQ(fetched_for(GetParam().css), GetParam().fetched); }

// A print query makes an import low and unapplied, while one the assumed screen meets, like
// (min-width: 900px), leaves it blocking. Imports count only at top level and only when nothing
// but @charset and @layer statements come before them.
INSTANTIATE_TEST_SUITE_P(
    Imports, CssDiscoveryTest,
    testing::Values(
        CssCase{"string_and_url_forms",
                "@import 'a.css'; @import url(b.css); @IMPORT url(\"../c.css\");",
                {"stylesheet /css/a.css blocking", "stylesheet /css/b.css blocking", "stylesheet /c.css blocking"}},
        CssCase{"media_not_matching_fetched_late", "@import url(p.css) print; @import 'w.css' (min-width: 900px);",
                {"stylesheet /css/p.css low unapplied", "stylesheet /css/w.css blocking"}},
        CssCase{"layer_and_supports_conditions", "@import url(l.css) layer(base) supports(display: grid) screen;",
                {"stylesheet /css/l.css blocking"}},
        CssCase{"allowed_after_charset_and_layer_statements",
                "@charset \"utf-8\"; @layer base, theme; @import 'ok.css';", {"stylesheet /css/ok.css blocking"}},
        CssCase{"ignored_after_a_rule", "a { color: red } @import 'late.css';", {}},
        CssCase{"ignored_after_another_at_rule", "@font-feature-values Font { } @import 'late.css';", {}},
        CssCase{"ignored_inside_a_block", "@media screen { @import 'inner.css'; }", {}},
        CssCase{"without_an_address", "@import ; @import 12px; @import url();", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// In a src list the first url() entry with usable hints wins, in the order written: local() is
// passed over, embedded-opentype and svg are rejected, no hint is accepted, and a hint list needs
// one usable value. A face needs a family, applying media and a unicode-range covering a document
// character; an unreadable range like U+FFFFFF counts as covering all.
INSTANTIATE_TEST_SUITE_P(
    Fonts, CssDiscoveryTest,
    testing::Values(
        CssCase{"first_supported_format",
                "@font-face { font-family: Inter; src: local(Inter), url(i.eot) format('embedded-opentype'),"
                " url(i.svg#f) format(\"svg\"), url(i.woff2) format('woff2'), url(i.woff) format('woff') }",
                {"font /css/i.woff2"}},
        CssCase{"the_order_written_decides", "@font-face{font-family:A;src:url(a.woff)format('woff'),url(a.woff2)format('woff2')}",
                {"font /css/a.woff"}},
        CssCase{"no_hint_is_fetched", "@font-face { font-family: 'B C'; src: url(../fonts/b.ttf) }", {"font /fonts/b.ttf"}},
        CssCase{"hint_as_identifier_and_list", "@font-face{font-family:D;src:url(d.x) format(woff2-variations)}"
                                               "@font-face{font-family:E;src:url(e.x) format('svg', 'woff')}",
                {"font /css/d.x", "font /css/e.x"}},
        CssCase{"unsupported_tech_skipped",
                "@font-face{font-family:F;src:url(f1.woff2) tech(incremental), url(f2.woff2) tech(color-COLRv1)}",
                {"font /css/f2.woff2"}},
        CssCase{"a_face_without_family_is_invalid", "@font-face { src: url(x.woff2) }", {}},
        CssCase{"only_local_fonts", "@font-face { font-family: G; src: local('Arial') }", {}},
        CssCase{"faces_for_the_documents_characters_only",
                "@font-face{font-family:L;src:url(latin.woff2);unicode-range:U+0000-00FF, U+0131}"
                "@font-face{font-family:L;src:url(cyrillic.woff2);unicode-range:U+0400-045F,U+0490-0491}"
                "@font-face{font-family:L;src:url(wild.woff2);unicode-range:u+00??}"
                "@font-face{font-family:L;src:url(wild-miss.woff2);unicode-range:U+4??}"
                "@font-face{font-family:L;src:url(emoji.woff2);unicode-range:U+1F600}"
                "@font-face{font-family:L;src:url(e.woff2);unicode-range:U+65}"
                "@font-face{font-family:L;src:url(invalid-means-all.woff2);unicode-range:U+FFFFFF, U+0400}",
                {"font /css/latin.woff2", "font /css/wild.woff2", "font /css/emoji.woff2", "font /css/e.woff2",
                 "font /css/invalid-means-all.woff2"}},
        CssCase{"inside_media_that_does_not_match", "@media print { @font-face { font-family: P; src: url(p.woff2) } }", {}}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Images, CssDiscoveryTest,
    testing::Values(
        CssCase{"class_in_the_document", ".hero { background: url(hero.jpg) no-repeat }", {"image /css/hero.jpg"}},
        CssCase{"class_not_in_the_document", ".promo { background: url(promo.jpg) }", {}},
        CssCase{"classes_are_case_sensitive", ".wide { background: url(a.png) } .Wide { background: url(b.png) }",
                {"image /css/b.png"}},
        CssCase{"every_compound_must_match",
                "div.card > p { background: url(yes.png) } div.card aside { background: url(no.png) }"
                " nav ~ #main li + li { background: url(yes2.png) } #other { background: url(no2.png) }",
                {"image /css/yes.png", "image /css/yes2.png"}},
        CssCase{"one_selector_of_a_list_suffices", ".nope, .none, h1 { background-image: url(h.png) }",
                {"image /css/h.png"}},
        CssCase{"types_without_case", "DIV { background: url(d.png) } Section { background: url(s.png) }",
                {"image /css/d.png"}},
        CssCase{"universal_attribute_and_functional_parts_not_checked",
                "* { cursor: url(c.cur), auto } [data-x] a { background: url(attr.png) }"
                " p:not(.nope):first-child::before { content: url(before.png) } svg|circle { fill: url(f.svg#g) }",
                {"image /css/c.cur", "image /css/attr.png", "image /css/before.png", "image /css/f.svg"}},
        CssCase{"user_action_states_wait_for_the_user",
                "a:hover { background: url(hover.png) } a:focus-visible { background: url(focus.png) }"
                " .card:hover .hero, .hero { background: url(either.png) }",
                {"image /css/either.png"}},
        CssCase{"media_and_supports_blocks",
                "@media print { .hero { background: url(print.png) } }"
                " @media screen and (min-width: 1000px) { .hero { background: url(wide.png) } }"
                " @supports (display: grid) { .card { background: url(grid.png) } }",
                {"image /css/wide.png", "image /css/grid.png"}},
        CssCase{"nested_rules",
                ".card { & .hero { background: url(n1.png) } .nope { background: url(n2.png) }"
                " @media print { background: url(n3.png) } background: url(own.png) }",
                {"image /css/n1.png", "image /css/own.png"}},
        CssCase{"several_urls_and_important", ".hero { background: url(a.png), url('b.png') !important }",
                {"image /css/a.png", "image /css/b.png"}},
        CssCase{"image_set_takes_the_1x_of_a_supported_type",
                ".hero { background-image: image-set(url(a.heic) type('image/heic') 1x, 'a.avif' type('image/avif') 1x,"
                " 'a-2x.avif' 2x); } .card { background: -webkit-image-set(url(c2.png) 2x, url(c1.png) 1x) }",
                {"image /css/a.avif", "image /css/c1.png"}},
        CssCase{"keyframes_and_page_load_nothing",
                "@keyframes spin { from { background: url(k.png) } } @page { background: url(page.png) }", {}},
        CssCase{"bad_urls_skipped", ".hero { background: url(a b.png); list-style: url(ok.png) }", {"image /css/ok.png"}},
        CssCase{"same_url_once", ".hero { background: url(x.png) } .card { background: url(./x.png) }",
                {"image /css/x.png"}},
        CssCase{"comments_and_escapes", ".he\\72o/**/{background:/* url(no.png) */url(\\61.png)}",
                {"image /css/a.png"}},
        CssCase{"declarations_of_a_broken_rule_skipped", ".hero { background: url(a.png) } } .card { color: red",
                {"image /css/a.png"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The count of 2 comes from the .hero image and the @font-face source; the .nope rule's data URL
// is not counted because no element has that class, and neither counted URL is listed as an image
// or font.
TEST(CssDiscovery, CountsDataUrlsOfAppliedRulesOnly) {
    const auto found = discover_in_css(
        ".hero { background: url(data:image/png;base64,AA) } .nope { background: url('data:image/gif,x') }"
        "@font-face { font-family: X; src: url(data:font/woff2;base64,AA) format('woff2') }",
        SHEET, sample_document());
    EXPECT_TRUE(found.images.empty());
    EXPECT_TRUE(found.fonts.empty());
    EXPECT_EQ(found.inline_data_urls, 2);
}

// Both the import and the image name the stylesheet that referenced them, not the page.
TEST(CssDiscovery, EachResourceNamesItsStylesheet) {
    const auto found = discover_in_css("@import 'a.css'; .hero { background: url(h.png) }", SHEET, sample_document());
    ASSERT_EQ(found.imports.size(), 1u);
    ASSERT_EQ(found.images.size(), 1u);
    EXPECT_EQ(found.imports[0].initiator, SHEET);
    EXPECT_EQ(found.images[0].initiator, SHEET);
}

TEST(CssDiscovery, ImportsInheritTheirStylesheetsStanding) {
    const std::string css = "@import 'a.css'; @import 'p.css' print; .hero { background: url(h.png) }";
    // The DiscoveredResource records in this file differ only in their boolean fields; this one's
    // standing passes to a.css as blocking, while p.css is low and unapplied because of its print
    // query.
    DiscoveredResource blocking{SHEET, ResourceType::stylesheet, PAGE, true, false, true, true, {}};
    EXPECT_EQ(lines_of(discover_in_stylesheet(css, blocking, sample_document()).imports),
              (std::vector<std::string>{"stylesheet /css/a.css blocking", "stylesheet /css/p.css low unapplied"}));

    // With this record a.css carries no mark at all, yet p.css is still low and unapplied.
    DiscoveredResource in_body{SHEET, ResourceType::stylesheet, PAGE, false, false, false, true, {}};
    EXPECT_EQ(lines_of(discover_in_stylesheet(css, in_body, sample_document()).imports),
              (std::vector<std::string>{"stylesheet /css/a.css", "stylesheet /css/p.css low unapplied"}));
}

TEST(CssDiscovery, AStylesheetThatDoesNotApplyLoadsOnlyItsImports) {
    const std::string css =
        "@import 'more.css'; @font-face { font-family: P; src: url(p.woff2) } body { font-family: P;"
        " background: url(print-bg.png) } .hero { background: url(data:image/png,x) }";
    // A sheet that does not apply still fetches its imports, each low and unapplied, but adds no
    // fonts, images, families or data-URL counts, even for rules the document matches.
    DiscoveredResource print{SHEET, ResourceType::stylesheet, PAGE, false, true, true, false, {}};
    const auto found = discover_in_stylesheet(css, print, sample_document());
    EXPECT_EQ(lines_of(found.imports), (std::vector<std::string>{"stylesheet /css/more.css low unapplied"}));
    EXPECT_TRUE(found.fonts.empty());
    EXPECT_TRUE(found.images.empty());
    EXPECT_TRUE(found.font_families_used.empty());
    EXPECT_EQ(found.inline_data_urls, 0);
}

TEST(CssDiscovery, FontsAreFetchedOnlyForFamiliesInUse) {
    const auto found = discover_in_css(
        "@font-face { font-family: 'Open Sans'; src: url(os.woff2) }"
        "@font-face { font-family: Inter Display; src: url(id.woff2) }"
        "@font-face { font-family: Unused; src: url(u.woff2) }"
        "body { font: italic 700 16px/1.5 \"open sans\", Arial, sans-serif }"
        "h1 { font-family: Inter   Display, serif } .nope { font-family: Unused }",
        SHEET, sample_document());
    // Names are lower-cased, unquoted and have runs of spaces collapsed; the font shorthand gives
    // its families after size and line height; names with no face, such as arial and serif, are
    // kept; .nope does not apply, so Unused is absent.
    EXPECT_EQ(found.font_families_used,
              (std::set<std::string>{"open sans", "arial", "sans-serif", "inter display", "serif"}));
    // All three faces are still listed, each with its lower-cased family; font_is_used then
    // separates the two in use from the third.
    ASSERT_EQ(found.fonts.size(), 3u);
    EXPECT_EQ(found.fonts[0].font_family, "open sans");
    EXPECT_TRUE(font_is_used(found.fonts[0], found.font_families_used));
    EXPECT_TRUE(font_is_used(found.fonts[1], found.font_families_used));
    EXPECT_FALSE(font_is_used(found.fonts[2], found.font_families_used));
}

TEST(CssDiscovery, FamiliesNamedThroughCustomPropertiesCount) {
    const auto found = discover_in_css(
        ":root { --font-sans: \"Inter Var\", system-ui; --gap: 1rem; --shadow: 0 1px 2px black }"
        " body { font-family: var(--font-sans) } .nope { --font-unused: Unused }",
        SHEET, sample_document());
    // Both names come from --font-sans, read through var() in body; --gap and --shadow add
    // nothing, and --font-unused sits in the unapplied .nope rule.
    EXPECT_EQ(found.font_families_used, (std::set<std::string>{"inter var", "system-ui"}));
}

TEST(CssDiscovery, FontShorthandWithoutASizeNamesNoFamily) {
    // caption and inherit are keywords with no size, so neither shorthand yields a family name.
    const auto found = discover_in_css("p { font: caption } a { font: inherit }", SHEET, sample_document());
    EXPECT_TRUE(found.font_families_used.empty());
}

TEST(CssDiscovery, InlineStylesReadAgainstTheBaseAndTheDocument) {
    const auto html = discover_in_html(
        "<head><base href='/static/'><style>@import 'inline.css'; .x { background: url(x.png) }"
        " .absent { background: url(absent.png) }</style></head>"
        "<body><div class=x style=\"background-image: url('attr.png'); font-family: Inter\"></div>"
        "<p style='background: url(x.png)'></p>",
        PAGE);
    // The <base> href covers both the <style> element and the style attributes, so URLs resolve
    // under /static/; the document names found by discover_in_html decide which rules apply.
    const auto found = discover_in_inline_styles(html, PAGE);
    EXPECT_EQ(lines_of(found.imports), (std::vector<std::string>{"stylesheet /static/inline.css blocking"}));
    // x.png appears once though both the .x rule and the <p> attribute name it, and .absent
    // matches no element.
    EXPECT_EQ(lines_of(found.images), (std::vector<std::string>{"image /static/x.png", "image /static/attr.png"}));
    ASSERT_FALSE(found.images.empty());
    EXPECT_EQ(found.images[0].initiator, PAGE);
    EXPECT_EQ(found.font_families_used, (std::set<std::string>{"inter"}));
}

TEST(CssDiscovery, NestingBeyondTheLimitIsDroppedNotRecursed) {
    // Opens a @media block and then the given number of .hero blocks, closing none, so discovery
    // must close them at end of input.
    const auto nested = [](int levels, const char* image) {
        std::string css = "@media screen {";
        for (int i = 0; i < levels; ++i) css += ".hero{";
        return css + "background:url(" + image + ")";
    };
    EXPECT_EQ(lines_of(discover_in_css(nested(10, "shallow.png"), SHEET, sample_document()).images),
              (std::vector<std::string>{"image /css/shallow.png"}));
    // At 200000 levels the declaration lies past the nesting limit and is dropped, and the call
    // still returns.
    EXPECT_TRUE(discover_in_css(nested(200000, "deep.png"), SHEET, sample_document()).images.empty());
    // Here the url() sits past the limit and outside any rule, so no image is found.
    EXPECT_TRUE(discover_in_css(std::string(100000, '(') + "url(x.png)", SHEET, sample_document()).images.empty());
}

}  // namespace
}  // namespace quorvane

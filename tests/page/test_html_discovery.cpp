/*
 * Checks that HTML discovery lists the resources a browser would fetch for a page, resolved
 * against PAGE or a <base>, with how each is fetched. HtmlCase rows compare the lines_of form of
 * discover_in_html's resources for links, scripts, images and frames; separate tests cover the
 * base URL, initiators and head placement, data-URL counting, the tag, class, id and character
 * sets kept for CSS matching, the <style> text handed on, malformed bytes, and inputs large or
 * deep enough to stall a naive reader.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "discovery_text.h"
#include "page/discovery.h"
#include "support/sanitizer_slowdown.h"

namespace quorvane {
namespace {

using testing_page::line_of;
using testing_page::lines_of;
using testing_page::PAGE;

// name becomes the test suffix via the instantiation lambdas, so it must be unique and valid as a
// test name.
struct HtmlCase {
    const char* name;
    std::string html;
    std::vector<std::string> fetched;  // in document order, icons last
};

class HtmlDiscoveryTest : public testing::TestWithParam<HtmlCase> {};

TEST_P(HtmlDiscoveryTest, FindsWhatABrowserFetches) {
    // Relative URLs in the expectations resolve under /dir/, PAGE's directory; comparing whole
    // vectors also checks order and de-duplication.
    EXPECT_EQ(lines_of(discover_in_html(GetParam().html, PAGE).resources), GetParam().fetched);
}

// rel words match in any case and order. A print or unmet media query, or an alternate sheet,
// makes a stylesheet low and unapplied; in the body it is unmarked; disabled, non-CSS type or no
// href drops it. Icons without sizes are kept with the 32px one; sizes=any wins alone; otherwise
// the smallest from 32px, else the largest, and unreadable sizes count as none. Preloads need a
// usable as, font type and media; a repeated URL is listed once with its stronger standing.
INSTANTIATE_TEST_SUITE_P(
    Links, HtmlDiscoveryTest,
    testing::Values(
        HtmlCase{"stylesheet_in_head_blocks", "<head><link rel=stylesheet href=a.css></head>",
                 {"stylesheet /dir/a.css blocking"}},
        HtmlCase{"rel_words_in_any_case_and_order", "<link rel='Preconnect  STYLESHEET' href=a.css>",
                 {"stylesheet /dir/a.css blocking"}},
        HtmlCase{"print_stylesheet_fetched_late", "<link rel=stylesheet href=p.css media=print>",
                 {"stylesheet /dir/p.css low unapplied"}},
        HtmlCase{"media_matching_the_screen_blocks",
                 "<link rel=stylesheet href=w.css media='screen and (min-width: 1000px)'>"
                 "<link rel=stylesheet href=n.css media='(max-width: 600px)'>",
                 {"stylesheet /dir/w.css blocking", "stylesheet /dir/n.css low unapplied"}},
        HtmlCase{"stylesheet_in_body_does_not_block", "<body><p>x</p><link rel=stylesheet href=late.css>",
                 {"stylesheet /dir/late.css"}},
        HtmlCase{"alternate_stylesheet_late", "<link rel='alternate stylesheet' href=alt.css title=Alt>",
                 {"stylesheet /dir/alt.css low unapplied"}},
        HtmlCase{"disabled_wrong_type_or_no_href_not_fetched",
                 "<link rel=stylesheet href=d.css disabled><link rel=stylesheet href=t.css type=text/plain>"
                 "<link rel=stylesheet href=''><link rel=stylesheet>",
                 {}},
        HtmlCase{"css_type_with_parameters_fetched", "<link rel=stylesheet href=a.css type='text/css; charset=utf-8'>",
                 {"stylesheet /dir/a.css blocking"}},
        HtmlCase{"shortcut_icon", "<link rel='shortcut icon' href=/favicon.ico>", {"icon /favicon.ico"}},
        HtmlCase{"icons_without_sizes_and_the_32px_one",
                 "<link rel=icon href=i16.png sizes=16x16><link rel=icon href=plain.png>"
                 "<link rel=icon href=i32.png sizes='32x32 48x48'><link rel=icon href=i192.png sizes=192x192>"
                 "<link rel=apple-touch-icon href=touch.png><link rel='shortcut icon' href=/favicon.ico>",
                 {"icon /dir/plain.png", "icon /dir/i32.png", "icon /favicon.ico"}},
        HtmlCase{"a_scalable_icon_alone",
                 "<link rel=icon href=a.png><link rel=icon href=a.svg sizes=any><link rel=icon href=b.svg sizes=any>",
                 {"icon /dir/a.svg"}},
        HtmlCase{"only_sized_icons_the_smallest_from_32px",
                 "<link rel=icon href=i16.png sizes=16x16><link rel=icon href=i192.png sizes=192x192>"
                 "<link rel=icon href=i64.png sizes=64X64>",
                 {"icon /dir/i64.png"}},
        HtmlCase{"unreadable_sizes_count_as_none",
                 "<link rel=icon href=i16.png sizes=16x16><link rel=icon href=bad.png sizes=huge>",
                 {"icon /dir/bad.png"}},
        HtmlCase{"only_small_icons_the_largest",
                 "<link rel=icon href=i16.png sizes=16x16><link rel=icon href=i24.png sizes=24x24>",
                 {"icon /dir/i24.png"}},
        HtmlCase{"preload_destinations",
                 "<link rel=preload href=f.woff2 as=font type=font/woff2 crossorigin>"
                 "<link rel=preload href=s.css as=style><link rel=preload href=j.js as=script>"
                 "<link rel=preload href=d.json as=fetch crossorigin>",
                 {"font /dir/f.woff2", "stylesheet /dir/s.css unapplied", "script /dir/j.js", "other /dir/d.json"}},
        HtmlCase{"preload_skipped_when_invalid",
                 "<link rel=preload href=none.js><link rel=preload href=v.mp4 as=video>"
                 "<link rel=preload href=x.woff as=font type=font/x-unknown>"
                 "<link rel=preload href=m.css as=style media='(max-width: 400px)'>",
                 {}},
        HtmlCase{"preload_image_takes_the_srcset_candidate",
                 "<link rel=preload as=image href=small.jpg imagesrcset='s.jpg 600w, l.jpg 1600w' imagesizes=100vw>",
                 {"image /dir/l.jpg"}},
        HtmlCase{"preload_image_by_imagesrcset_alone",
                 "<link rel=preload as=image imagesrcset='a.jpg 1x, b.jpg 2x'><link rel=preload as=image>",
                 {"image /dir/a.jpg"}},
        HtmlCase{"modulepreload", "<link rel=modulepreload href=app.mjs>", {"script /dir/app.mjs"}},
        HtmlCase{"print_then_screen_stylesheet_applies",
                 "<link rel=stylesheet href=a.css media=print><link rel=stylesheet href=a.css>",
                 {"stylesheet /dir/a.css blocking"}},
        HtmlCase{"preload_then_stylesheet_fetched_once_and_blocking",
                 "<head><link rel=preload href=a.css as=style><link rel=stylesheet href=a.css></head>",
                 {"stylesheet /dir/a.css blocking"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Only a head script without async, defer or type=module blocks, unless blocking=render asks;
// fetchpriority=low marks a deferred script low but unblocks nothing. type is trimmed and read
// without case, an empty type or language=javascript means classic, and data, importmap and
// template types or nomodule scripts are not fetched. Markup inside inline script text is not
// read.
INSTANTIATE_TEST_SUITE_P(
    Scripts, HtmlDiscoveryTest,
    testing::Values(
        HtmlCase{"classic_in_head_blocks", "<head><script src=a.js></script></head>", {"script /dir/a.js blocking"}},
        HtmlCase{"async_defer_and_module_do_not_block",
                 "<head><script async src=a.js></script><script defer src=d.js></script>"
                 "<script type=module src=m.js></script></head>",
                 {"script /dir/a.js", "script /dir/d.js", "script /dir/m.js"}},
        HtmlCase{"low_fetchpriority_does_not_unblock",
                 "<head><script src=a.js fetchpriority=low></script><script src=b.js defer fetchpriority=low></script>"
                 "<link rel=stylesheet href=c.css fetchpriority=low></head>",
                 {"script /dir/a.js blocking", "script /dir/b.js low", "stylesheet /dir/c.css blocking"}},
        HtmlCase{"blocking_render_blocks", "<head><script async blocking=render src=a.js></script></head>",
                 {"script /dir/a.js blocking"}},
        HtmlCase{"in_body_does_not_block", "<body><script src=end.js></script></body>", {"script /dir/end.js"}},
        HtmlCase{"javascript_types_are_classic",
                 "<script type=text/javascript src=a.js></script><script type=' APPLICATION/X-JAVASCRIPT ' src=b.js>"
                 "</script><script type='' src=c.js></script><script language=javascript src=d.js></script>",
                 {"script /dir/a.js blocking", "script /dir/b.js blocking", "script /dir/c.js blocking",
                  "script /dir/d.js blocking"}},
        HtmlCase{"data_blocks_and_unknown_types_not_fetched",
                 "<script type=text/template src=t.js></script><script type=application/json src=j.json></script>"
                 "<script type=importmap src=i.json></script><script type=text/x-handlebars src=h.js></script>"
                 "<script language=vbscript src=v.vbs></script>",
                 {}},
        HtmlCase{"nomodule_fallback_skipped",
                 "<script type=module src=modern.js></script><script nomodule src=legacy.js></script>",
                 {"script /dir/modern.js"}},
        HtmlCase{"inline_script_loads_nothing", "<script>var s = '<img src=x.png>';</script>", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// x descriptors take the 1x candidate, falling back to src without one. With w descriptors a
// full-width slot takes l.jpg (1400w) over 1000w and 2800w, a 50vw slot takes m.jpg and d-800.jpg,
// and when every candidate is too small the largest wins. A <picture> takes its first <source>
// with a usable type and matching media, else its <img>; lazy or low-priority images are low, and
// SVG <use> fetches another file only, once.
INSTANTIATE_TEST_SUITE_P(
    Images, HtmlDiscoveryTest,
    testing::Values(
        HtmlCase{"img_src", "<img src=a.png alt=''>", {"image /dir/a.png"}},
        HtmlCase{"srcset_x_takes_1x", "<img src=fallback.png srcset='a-2x.png 2x, a-1x.png 1x'>", {"image /dir/a-1x.png"}},
        HtmlCase{"srcset_x_without_1x_adds_src", "<img src=a.png srcset='a-2x.png 2x'>", {"image /dir/a.png"}},
        HtmlCase{"srcset_w_against_the_viewport",
                 "<img src=f.jpg srcset='s.jpg 480w, m.jpg 1000w, l.jpg 1400w, xl.jpg 2800w'>", {"image /dir/l.jpg"}},
        HtmlCase{"srcset_w_against_sizes",
                 "<img srcset='s.jpg 480w, m.jpg 1000w, l.jpg 1400w' sizes='(max-width: 900px) 100vw, 50vw'>",
                 {"image /dir/m.jpg"}},
        HtmlCase{"srcset_w_all_too_small_takes_the_largest", "<img srcset='s.jpg 300w, m.jpg 600w' sizes=100vw>",
                 {"image /dir/m.jpg"}},
        HtmlCase{"srcset_url_with_commas", "<img srcset='/img?w=400,h=300 400w, /img?w=1600,h=1200 1600w'>",
                 {"image /img?w=1600,h=1200"}},
        HtmlCase{"picture_first_supported_type",
                 "<picture><source type=image/heic srcset=a.heic><source type=image/avif srcset=a.avif>"
                 "<source type=image/webp srcset=a.webp><img src=a.jpg></picture>",
                 {"image /dir/a.avif"}},
        HtmlCase{"picture_media_and_sizes",
                 "<picture><source media='(max-width: 700px)' srcset=phone.jpg>"
                 "<source media='(min-width: 701px)' srcset='d-800.jpg 800w, d-1600.jpg 1600w' sizes='50vw'>"
                 "<img src=a.jpg></picture>",
                 {"image /dir/d-800.jpg"}},
        HtmlCase{"picture_falls_back_to_its_img",
                 "<picture><source type=image/jp2 srcset=a.jp2><source media=print srcset=p.jpg>"
                 "<img src=a.jpg srcset='a-1x.jpg 1x, a-2x.jpg 2x'></picture>",
                 {"image /dir/a-1x.jpg"}},
        HtmlCase{"source_outside_picture_ignored", "<div><source srcset=x.webp><img src=a.jpg></div>", {"image /dir/a.jpg"}},
        HtmlCase{"lazy_or_low_priority_fetched_late",
                 "<img src=lazy.jpg loading=lazy><img src=low.jpg fetchpriority=low>",
                 {"image /dir/lazy.jpg low", "image /dir/low.jpg low"}},
        HtmlCase{"img_without_src_loads_nothing", "<img alt=x><img src=''><img srcset=''>", {}},
        HtmlCase{"video_poster_and_image_button",
                 "<video poster=p.jpg src=movie.mp4></video><input type=image src=go.png><input src=no.png>",
                 {"image /dir/p.jpg", "image /dir/go.png"}},
        HtmlCase{"legacy_background_attribute", "<body background=bg.gif><table background=t.gif><tr><td>x</table>",
                 {"image /dir/bg.gif", "image /dir/t.gif"}},
        HtmlCase{"svg_image_and_use_of_another_file",
                 "<svg><image href=s.png /><image xlink:href=x.png /><use href='#local'/><use href='sprite.svg#i'/>"
                 "<use href='sprite.svg#j'/><image/></svg>",
                 {"image /dir/s.png", "image /dir/x.png", "image /dir/sprite.svg"}},
        // An <img> start tag breaks out of SVG back into HTML.
        HtmlCase{"img_breaks_out_of_svg", "<svg><circle/><img src=out.png /></svg>", {"image /dir/out.png"}}),
    [](const auto& info) { return std::string(info.param.name); });

// An iframe contributes only its own document; srcdoc, about:blank or no src fetch nothing. URLs
// compare after resolving, so ./a.png and a.png#top repeat a.png while A.png differs. Other
// schemes than http and https are skipped, a protocol-relative URL takes the page's https, and the
// host is lower-cased with its default port dropped. noscript and template contents are skipped,
// and a link before <html> counts as in the head.
INSTANTIATE_TEST_SUITE_P(
    Documents, HtmlDiscoveryTest,
    testing::Values(
        HtmlCase{"iframe_document_only", "<iframe src='https://ads.example/frame.html'></iframe>",
                 {"document https://ads.example/frame.html"}},
        HtmlCase{"iframe_srcdoc_or_blank_fetches_nothing",
                 "<iframe srcdoc='<p>x' src=ignored.html></iframe><iframe src=about:blank></iframe><iframe></iframe>",
                 {}},
        HtmlCase{"same_url_fetched_once", "<img src=a.png><img src=./a.png><img src='a.png#top'><img src=A.png>",
                 {"image /dir/a.png", "image /dir/A.png"}},
        HtmlCase{"data_and_other_schemes_not_fetched",
                 "<img src='data:image/gif;base64,R0lGOD'><img src='javascript:void(0)'>"
                 "<iframe src='mailto:a@b.c'></iframe><img src='ftp://files.example/a.png'>",
                 {}},
        HtmlCase{"noscript_and_template_contents_not_fetched",
                 "<head><noscript><link rel=stylesheet href=ns.css></noscript></head>"
                 "<body><noscript><img src=ns.png></noscript><template><img src=t.png></template>",
                 {}},
        HtmlCase{"protocol_relative_and_absolute",
                 "<script src='//cdn.example/lib.js' async></script><img src='HTTP://Images.Example:80/a.png'>",
                 {"script https://cdn.example/lib.js", "image http://images.example/a.png"}},
        HtmlCase{"misnested_markup_still_parsed", "<p><b>text<img src=a.png></p></b><table><img src=b.png></table>",
                 {"image /dir/a.png", "image /dir/b.png"}},
        HtmlCase{"links_before_html_go_to_the_head", "<link rel=stylesheet href=a.css><html><body>x",
                 {"stylesheet /dir/a.css blocking"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HtmlDiscovery, FirstBaseWithHrefIsTheBase) {
    const auto found = discover_in_html(
        "<head><base target=_blank><base href='/assets/'><base href='https://other.example/'></head>"
        "<img src=a.png><img src='/root.png'>",
        PAGE);
    // The href-less <base> is passed over and only the first with an href counts, so a.png
    // resolves under /assets/ while /root.png keeps its own path.
    EXPECT_EQ(found.base_url, "https://site.test/assets/");
    EXPECT_EQ(lines_of(found.resources), (std::vector<std::string>{"image /assets/a.png", "image /root.png"}));
}

TEST(HtmlDiscovery, WithoutBaseTheDocumentIsTheBase) {
    // Without a <base>, base_url is the document URL itself.
    EXPECT_EQ(discover_in_html("<img src=a.png>", PAGE).base_url, PAGE);
}

TEST(HtmlDiscovery, EachResourceNamesTheDocumentAndWhereItWas) {
    const auto found = discover_in_html("<head><script src=h.js></script></head><body><img src=b.png>", PAGE);
    ASSERT_EQ(found.resources.size(), 2u);
    EXPECT_EQ(found.resources[0].initiator, PAGE);
    // in_head is set for the script inside <head> and cleared for the image in <body>; both name
    // the page as initiator.
    EXPECT_TRUE(found.resources[0].in_head);
    EXPECT_EQ(found.resources[1].initiator, PAGE);
    EXPECT_FALSE(found.resources[1].in_head);
}

TEST(HtmlDiscovery, CountsDataUrlsThatWouldLoad) {
    const auto found = discover_in_html(
        "<img src='data:image/png;base64,AA'><img src=' DATA:image/gif,x'>"
        "<picture><source srcset='data:image/webp;base64,AA'><img src='data:image/png,unused'></picture>"
        "<template><img src='data:image/png,none'></template>",
        PAGE);
    EXPECT_TRUE(found.resources.empty());
    // Three data URLs load: both plain images, the second despite its leading space and
    // capitalised scheme, and the picture's <source>, which wins so its <img> is not counted;
    // template content is not counted.
    EXPECT_EQ(found.inline_data_urls, 3);
}

TEST(HtmlDiscovery, KeepsTheDocumentsNamesForSelectors) {
    const auto found = discover_in_html(
        "<body><div id=Main class='hero  Wide'><custom-card class=x></custom-card><svg><circle/></svg></div>"
        "<template><aside class=hidden id=t></aside></template>",
        PAGE);
    // Implied html and head are recorded, as are custom and SVG tag names; the template's aside is
    // not.
    for (const char* tag : {"html", "head", "body", "div", "custom-card", "svg", "circle"}) {
        EXPECT_EQ(found.context.tags.count(tag), 1u) << tag;
    }
    EXPECT_EQ(found.context.tags.count("aside"), 0u);
    // class is split on whitespace and kept in its case, and the id keeps its case too.
    EXPECT_EQ(found.context.classes, (std::set<std::string>{"Wide", "hero", "x"}));
    EXPECT_EQ(found.context.ids, (std::set<std::string>{"Main"}));
}

TEST(HtmlDiscovery, KeepsTheCharactersOfVisibleText) {
    const auto found = discover_in_html(
        "<head><title>Title</title><style>p{}</style><script>var z</script></head>"
        "<body>  b\xc3\xa9 <p>a\xf0\x9f\x98\x80</p><textarea>c</textarea><template>t</template></body>",
        PAGE);
    // Title, style, script and template text are left out, textarea text and non-ASCII letters are
    // kept, whitespace is not, and the vector holds each code point once in ascending order.
    EXPECT_EQ(found.context.characters, (std::vector<char32_t>{U'a', U'b', U'c', U'\u00e9', U'\U0001F600'}));
}

TEST(HtmlDiscovery, HandsOnStyleElementsAndAttributes) {
    const auto found = discover_in_html(
        "<head><style>a{color:red}</style><style media=print>p{}</style><style> </style></head>"
        "<body><p style='background:url(p.png)'>x</p><p style=''></p>",
        PAGE);
    // Only the first <style> and the non-empty attribute are handed on; the print and
    // whitespace-only elements and the empty attribute are not, and attribute text is marked
    // declarations_only.
    ASSERT_EQ(found.inline_styles.size(), 2u);
    EXPECT_EQ(found.inline_styles[0].css, "a{color:red}");
    EXPECT_FALSE(found.inline_styles[0].declarations_only);
    EXPECT_EQ(found.inline_styles[1].css, "background:url(p.png)");
    EXPECT_TRUE(found.inline_styles[1].declarations_only);
}

TEST(HtmlDiscovery, EmptyInputFindsNothing) {
    const auto found = discover_in_html("", PAGE);
    EXPECT_TRUE(found.resources.empty());
    // Even with nothing to read, base_url falls back to PAGE.
    EXPECT_EQ(found.base_url, PAGE);
}

TEST(HtmlDiscovery, NulAndInvalidBytesAreReadAsABrowserReadsThem) {
    // NUL in an attribute value becomes U+FFFD; a tag the input ends inside is dropped.
    const std::string page("\0\xff\xfe<img src=\0a.png><img src=b.png", 33);
    EXPECT_EQ(lines_of(discover_in_html(page, PAGE).resources), (std::vector<std::string>{"image /dir/%EF%BF%BDa.png"}));
}

TEST(HtmlDiscovery, NestingBeyondABrowsersDepthIsFlattened) {
    std::string html = "<body>";
    for (int i = 0; i < 50000; ++i) html += "<div class=d>";
    html += "<img src=deep.png><video poster=v.jpg></video>";
    // Without the cap libgumbo would take minutes here; the limit only guards a hang.
    const auto found = discover_in_html(html, PAGE);
    EXPECT_EQ(lines_of(found.resources), (std::vector<std::string>{"image /dir/deep.png", "image /dir/v.jpg"}));
    // The expected count is 50000 - 512 + 1 = 49489 flattened divs, yet the image and poster
    // inside them are found and class d is still recorded.
    EXPECT_EQ(found.flattened_deep_elements, 50000 - 512 + 1);
    EXPECT_EQ(found.context.classes.count("d"), 1u);
}

TEST(HtmlDiscovery, ManyUrlsNamedAgainAndAgainAreReadAtOnce) {
    // 200 000 URLs, then each named again: 7.4 MiB of document, within
    // what a page keeps. Searching the list for each repeat took minutes; the
    // limit only guards that.
    constexpr int COUNT = 200000;
    std::string html = "<body>";
    for (int i = 0; i < COUNT; ++i) html += "<img src=" + std::to_string(i) + ".png>";
    // The second loop names every URL again, so each is a repeat and the list must stay at COUNT
    // entries.
    for (int i = 0; i < COUNT; ++i) html += "<img src=" + std::to_string(i) + ".png>";
    const auto started = std::chrono::steady_clock::now();
    const auto found = discover_in_html(html, PAGE);
    // SANITIZER_SLOWDOWN scales the 60-second budget for sanitizer builds.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60) * SANITIZER_SLOWDOWN);
    ASSERT_EQ(found.resources.size(), static_cast<std::size_t>(COUNT));
    // The last entry is the last URL of the first loop, so repeats neither append nor reorder.
    EXPECT_EQ(line_of(found.resources.back()), "image /dir/" + std::to_string(COUNT - 1) + ".png");
}

TEST(HtmlDiscovery, FlatPagesKeepEveryTag) {
    std::string html = "<body><svg>";
    // Self-closed SVG paths are siblings and add no depth.
    for (int i = 0; i < 2000; ++i) html += "<path d='M0 0'/>";
    html += "</svg><ul>";
    // Each <li> closes the open <p> and the previous <li>, so the list stays flat.
    for (int i = 0; i < 2000; ++i) html += "<li><p>unclosed";
    // The script text is not run, so its document.write adds no elements.
    html += "</ul><script>for (;;) document.write('<div><div><div>');</script>";
    // A <div> inside an attribute value is text, not a tag.
    for (int i = 0; i < 600; ++i) html += "<div title='<div>'></div>";
    html += "<img src=last.png>";
    const auto found = discover_in_html(html, PAGE);
    // Nothing here nests past the limit, so nothing is flattened and the one image is found.
    EXPECT_EQ(found.flattened_deep_elements, 0);
    EXPECT_EQ(lines_of(found.resources), (std::vector<std::string>{"image /dir/last.png"}));
}

}  // namespace
}  // namespace quorvane

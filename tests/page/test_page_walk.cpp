// The whole fixture page walked in memory as a fetcher walks it: the
// document, its inline styles, each stylesheet as it arrives (imports at
// most 4 deep), and the fonts of the families in use.

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <set>
#include <string>

#include "fixture_site.h"
#include "page/discovery.h"

namespace quorvane {
namespace {

using testing_page::fixture_site;
using testing_page::FixtureSite;

// The depth cap for @import. Stylesheets named by the document and its inline styles sit at depth
// 0, and each import adds one. Sheets down to depth 4 are fetched, and an @import found inside a
// depth-4 sheet is ignored.
constexpr int MAX_IMPORT_DEPTH = 4;

// fetched keeps the first DiscoveredResource seen for each URL. inline_data_urls sums the data:
// URLs counted by every discovery pass: the HTML, the inline styles and each stylesheet.
struct Walk {
    std::map<std::string, DiscoveredResource> fetched;  // by URL
    int inline_data_urls = 0;
};

// Stylesheets are walked breadth-first from a queue, so a sheet's imports are read after the
// sheets already waiting. Fonts are only gathered while sheets are read and are taken at the end,
// because font_is_used must see the families collected from every sheet.
Walk walk(const FixtureSite& site, const std::string& site_origin, const std::string& cdn_origin) {
    std::map<std::string, const testing_page::FixtureFile*> files;
    for (const auto& file : site.files) files[(file.on_cdn ? cdn_origin : site_origin) + file.path] = &file;

    Walk out;
    std::deque<std::pair<DiscoveredResource, int>> stylesheets;
    std::vector<DiscoveredResource> fonts;
    std::set<std::string> families;
    // A failed emplace means the URL is already recorded, so a resource reached twice is kept
    // once. A stylesheet is queued only once, which also ends import cycles.
    const auto take = [&](const DiscoveredResource& r, int depth) {
        if (!out.fetched.emplace(r.url, r).second) return;
        if (r.type == ResourceType::stylesheet) stylesheets.emplace_back(r, depth);
    };
    // Only stylesheets use the depth. Images are taken at the depth they were found at, and
    // imports past MAX_IMPORT_DEPTH are dropped before they reach take.
    const auto take_css = [&](const CssDiscovery& css, int depth) {
        for (const auto& r : css.imports) {
            if (depth + 1 <= MAX_IMPORT_DEPTH) take(r, depth + 1);
        }
        for (const auto& r : css.images) take(r, depth);
        fonts.insert(fonts.end(), css.fonts.begin(), css.fonts.end());
        families.insert(css.font_families_used.begin(), css.font_families_used.end());
        out.inline_data_urls += css.inline_data_urls;
    };

    // files.at throws if the fixture's document URL is not among its files.
    const HtmlDiscovery html = discover_in_html(files.at(site.document_url)->body, site.document_url);
    out.inline_data_urls += html.inline_data_urls;
    for (const auto& r : html.resources) take(r, 0);
    // Inline styles count as depth 0, so an @import in a style element starts at depth 1, like one
    // in a linked sheet.
    take_css(discover_in_inline_styles(html, site.document_url), 0);
    while (!stylesheets.empty()) {
        // This copies the front entry, because the pop_front that follows destroys it.
        const auto [sheet, depth] = stylesheets.front();
        stylesheets.pop_front();
        const auto file = files.find(sheet.url);
        // A missing or non-200 sheet stays in fetched, as a fetcher would have requested it, but
        // it yields nothing more.
        if (file == files.end() || file->second->status != 200) continue;
        take_css(discover_in_stylesheet(file->second->body, sheet, html.context), depth);
    }
    // This runs after the queue is empty, so families holds every family used by any sheet.
    for (const auto& font : fonts) {
        if (font_is_used(font, families)) take(font, 0);
    }
    return out;
}

const std::string SITE_ORIGIN = "http://127.0.0.1:20080";
const std::string CDN_ORIGIN = "http://[::1]:20443";

// The set of fetched URLs must equal the fixture's list exactly: nothing missed and nothing extra.
TEST(PageWalk, FetchesExactlyWhatTheFixtureLists) {
    const FixtureSite site = fixture_site(SITE_ORIGIN, CDN_ORIGIN);
    const Walk found = walk(site, SITE_ORIGIN, CDN_ORIGIN);
    std::set<std::string> urls;
    for (const auto& [url, r] : found.fetched) urls.insert(url);
    EXPECT_EQ(urls, std::set<std::string>(site.fetched.begin(), site.fetched.end()));
    // The set comparison above would pass even if site.fetched repeated a URL, so the count check
    // catches that.
    EXPECT_EQ(site.fetched.size(), urls.size()) << "the fixture lists a URL twice";
    EXPECT_EQ(found.inline_data_urls, site.inline_data_urls);
}

TEST(PageWalk, RenderBlockingReachesImportsButNotPrint) {
    const Walk found = walk(fixture_site(SITE_ORIGIN, CDN_ORIGIN), SITE_ORIGIN, CDN_ORIGIN);
    // at() throws if the walk never fetched the path, which fails the test loudly.
    const auto blocking = [&](const std::string& path) { return found.fetched.at(SITE_ORIGIN + path).render_blocking; };
    EXPECT_TRUE(blocking("/css/site.css"));
    EXPECT_TRUE(blocking("/css/base.css"));
    EXPECT_TRUE(blocking("/css/theme.css"));
    EXPECT_TRUE(blocking("/js/head.js"));
    EXPECT_FALSE(blocking("/css/print.css"));
    EXPECT_FALSE(blocking("/js/app.mjs"));
    EXPECT_FALSE(blocking("/js/footer.js"));
    EXPECT_FALSE(found.fetched.at(SITE_ORIGIN + "/css/print.css").applies);
    EXPECT_EQ(found.fetched.at(CDN_ORIGIN + "/fonts/inter.woff2").type, ResourceType::font);
    EXPECT_EQ(found.fetched.at(CDN_ORIGIN + "/embed/map.html").type, ResourceType::document);
    EXPECT_EQ(found.fetched.at(SITE_ORIGIN + "/favicon.svg").type, ResourceType::icon);
}

// This checks the fixture against itself: each URL expected to be fetched is served, and only
// /img/missing.jpg answers 404.
TEST(PageWalk, EveryListedFileExistsBesidesTheMissingOne) {
    const FixtureSite site = fixture_site(SITE_ORIGIN, CDN_ORIGIN);
    std::map<std::string, int> status;
    for (const auto& file : site.files) status[(file.on_cdn ? CDN_ORIGIN : SITE_ORIGIN) + file.path] = file.status;
    for (const auto& url : site.fetched) {
        // ASSERT returns here, before status[url] below could insert a default 0 for an unknown
        // URL.
        ASSERT_EQ(status.count(url), 1u) << url;
        EXPECT_EQ(status[url], url == SITE_ORIGIN + "/img/missing.jpg" ? 404 : 200) << url;
    }
}

}  // namespace
}  // namespace quorvane

#pragma once

// What a browser would fetch for a page, read from bytes alone: no network,
// no scripts run. Pure functions; every URL returned is absolute (http or
// https, without its fragment), and data: URLs are only counted.
//
// A fetcher walks a page thus: discover_in_html on the document; its
// resources, and discover_in_inline_styles; then each stylesheet as it
// arrives through discover_in_stylesheet (its imports to a bounded depth),
// with the document's context; each URL fetched once across all of these;
// and last the fonts for which font_is_used holds over the families used by
// every stylesheet and inline style (tests/page/test_page_walk.cpp does this
// in memory).

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/page_records.h"

namespace quorvane {

// The screen discovery picks images for: a 1x desktop screen this wide.
inline constexpr int DISCOVERY_VIEWPORT_WIDTH_PX = 1366;
inline constexpr int DISCOVERY_VIEWPORT_HEIGHT_PX = 768;

struct DiscoveredResource {
    std::string url;  // absolute
    ResourceType type = ResourceType::other;
    std::string initiator;         // the URL of the document or stylesheet that referenced it
    bool render_blocking = false;  // a stylesheet or synchronous script of the head
    bool low_priority = false;     // fetched, but after the rest (print stylesheets, lazy images)
    bool in_head = false;
    // For stylesheets: whether its rules apply to the screen. A print or
    // alternate stylesheet is fetched, but its images and fonts are not.
    bool applies = true;
    // For @font-face sources: the family, in lower case. A browser fetches a
    // font only when some applied rule uses its family (see `font_is_used`).
    std::string font_family;

    friend bool operator==(const DiscoveredResource&, const DiscoveredResource&) = default;
};

// What a stylesheet's selectors are checked against: a background image is
// fetched only for an element that exists. Names are in lower case, except
// classes and ids, which are case-sensitive.
struct DocumentContext {
    std::set<std::string> tags;
    std::set<std::string> classes;
    std::set<std::string> ids;
    // The code points of the document's visible text, sorted, each once: a
    // font face is fetched only when its unicode-range covers one of them.
    std::vector<char32_t> characters;
};

// CSS written in the document itself.
struct InlineStyle {
    std::string css;
    bool declarations_only = false;  // a style attribute: declarations of an element that exists
};

struct HtmlDiscovery {
    // In document order, each URL once (a browser's memory cache fetches it once).
    std::vector<DiscoveredResource> resources;
    std::vector<InlineStyle> inline_styles;  // <style> bodies and style attributes
    DocumentContext context;
    std::string base_url;  // what relative URLs of the document and its inline styles resolve against
    int inline_data_urls = 0;
    // Elements that would have nested more than 512 deep, closed where they
    // open, as a browser's tree caps its depth; 0 on real pages.
    int flattened_deep_elements = 0;
};

HtmlDiscovery discover_in_html(std::string_view html, const std::string& document_url);

struct CssDiscovery {
    std::vector<DiscoveredResource> imports;  // stylesheets; the caller bounds the depth
    std::vector<DiscoveredResource> fonts;    // one source per @font-face
    std::vector<DiscoveredResource> images;   // url() of rules that apply to the document
    // Families named by font-family or font in rules that apply, in lower case.
    std::set<std::string> font_families_used;
    int inline_data_urls = 0;
};

// A stylesheet (fetched, or a <style> body with the document's base URL).
CssDiscovery discover_in_css(std::string_view css, const std::string& stylesheet_url, const DocumentContext& ctx);

// A fetched stylesheet as discovered: when its rules do not apply only its
// imports are taken, and its imports inherit its render_blocking,
// low_priority and applies (an import of a print stylesheet is print too).
CssDiscovery discover_in_stylesheet(std::string_view css, const DiscoveredResource& stylesheet,
                                    const DocumentContext& ctx);

// Every inline style of a document, each read against its base URL and
// context, merged (each URL once); resources name the document as initiator.
CssDiscovery discover_in_inline_styles(const HtmlDiscovery& html, const std::string& document_url);

// Whether a font a stylesheet declared is fetched, given the families used by
// all the page's stylesheets and inline styles.
bool font_is_used(const DiscoveredResource& font, const std::set<std::string>& families_used);

// `reference` read against `base` as a browser reads an attribute's URL
// (surrounding spaces dropped, the fragment removed), by libcurl's URL parser.
// Nothing when the result is not an http or https URL.
std::optional<std::string> resolve_url(const std::string& base, std::string_view reference);

}  // namespace quorvane

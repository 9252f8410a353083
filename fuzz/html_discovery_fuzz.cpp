// Any bytes as a document: discovery must end, and hand back only absolute
// http(s) URLs without fragments, each once, naming the document; its inline
// styles must read the same way.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "page/discovery.h"

namespace {

const std::string DOCUMENT = "https://fuzz.test/dir/page.html";

void check(const quorvane::DiscoveredResource& r, std::set<std::string>& seen) {
    if (r.url.rfind("http://", 0) != 0 && r.url.rfind("https://", 0) != 0) std::abort();
    if (r.url.find('#') != std::string::npos) std::abort();
    if (r.url.find_first_of(" \t\n\r") != std::string::npos) std::abort();
    if (!seen.insert(r.url).second) std::abort();
    if (r.initiator != DOCUMENT) std::abort();
    if (r.render_blocking && r.low_priority) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view html(reinterpret_cast<const char*>(data), size);
    const quorvane::HtmlDiscovery found = quorvane::discover_in_html(html, DOCUMENT);
    std::set<std::string> seen;
    for (const auto& r : found.resources) check(r, seen);
    if (found.inline_data_urls < 0 || found.flattened_deep_elements < 0) std::abort();

    const quorvane::CssDiscovery styles = quorvane::discover_in_inline_styles(found, DOCUMENT);
    std::set<std::string> seen_in_styles;
    for (const auto* list : {&styles.imports, &styles.fonts, &styles.images}) {
        for (const auto& r : *list) check(r, seen_in_styles);
    }
    return 0;
}

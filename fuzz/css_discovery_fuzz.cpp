// Any bytes as a stylesheet: the tokenizer and rule reader must end, and
// discovery hand back only absolute http(s) URLs without fragments, each
// once, every font with its family.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "page/css_tokenizer.h"
#include "page/discovery.h"

namespace {

const std::string SHEET = "https://fuzz.test/css/site.css";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view css(reinterpret_cast<const char*>(data), size);

    // Every byte is read once: the tokenizer must reach its end.
    quorvane::CssTokenizer tokenizer(css);
    std::size_t tokens = 0;
    while (tokenizer.next().type != quorvane::CssTokenType::eof) {
        if (++tokens > size + 1) std::abort();
    }

    quorvane::DocumentContext ctx;
    ctx.tags = {"html", "body", "div", "a", "p"};
    ctx.classes = {"a", "b"};
    ctx.ids = {"x"};
    const quorvane::CssDiscovery found = quorvane::discover_in_css(css, SHEET, ctx);
    std::set<std::string> seen;
    for (const auto* list : {&found.imports, &found.fonts, &found.images}) {
        for (const auto& r : *list) {
            if (r.url.rfind("http://", 0) != 0 && r.url.rfind("https://", 0) != 0) std::abort();
            if (r.url.find('#') != std::string::npos) std::abort();
            if (!seen.insert(r.url).second) std::abort();
            if (r.initiator != SHEET) std::abort();
        }
    }
    for (const auto& font : found.fonts) {
        if (font.font_family.empty() || font.type != quorvane::ResourceType::font) std::abort();
    }
    return 0;
}

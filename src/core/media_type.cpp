/*
 * Decides whether a Content-Type names a text body: it cuts off the parameters, trims spaces and
 * tabs, lower-cases the rest, then matches a text/ prefix, a fixed list of script, JSON, XML and
 * SVG types, or a +json or +xml suffix.
 */
#include "core/media_type.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace quorvane {

bool is_text_content_type(std::string_view content_type) {
    // With no parameters, find gives npos and the whole value is kept.
    std::string_view essence = content_type.substr(0, content_type.find(';'));
    while (!essence.empty() && (essence.front() == ' ' || essence.front() == '\t')) essence.remove_prefix(1);
    while (!essence.empty() && (essence.back() == ' ' || essence.back() == '\t')) essence.remove_suffix(1);
    std::string type(essence);
    std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return std::tolower(c); });
    if (type.starts_with("text/")) return true;
    static constexpr std::string_view TEXT_TYPES[] = {
        "application/javascript", "application/x-javascript", "application/ecmascript", "application/json",
        "application/xml",        "application/xhtml+xml",    "image/svg+xml",
    };
    if (std::find(std::begin(TEXT_TYPES), std::end(TEXT_TYPES), type) != std::end(TEXT_TYPES)) return true;
    // "application/manifest+json", "application/ld+json", "application/atom+xml", ...
    return type.ends_with("+json") || type.ends_with("+xml");
}

}  // namespace quorvane

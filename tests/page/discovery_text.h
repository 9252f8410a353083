#pragma once

// Discovered resources as one short line each, so a table of cases can say
// exactly what a browser fetches: "image /dir/a.png low", "stylesheet
// /print.css low unapplied".

#include <string>
#include <vector>

#include "page/discovery.h"

namespace quorvane::testing_page {

inline const std::string SITE = "https://site.test";
inline const std::string PAGE = SITE + "/dir/page.html";

inline std::string type_name(ResourceType type) {
    switch (type) {
        case ResourceType::document: return "document";
        case ResourceType::stylesheet: return "stylesheet";
        case ResourceType::script: return "script";
        case ResourceType::image: return "image";
        case ResourceType::font: return "font";
        case ResourceType::icon: return "icon";
        case ResourceType::other: return "other";
    }
    return "?";
}

// The URL without the site's origin when it is on the site.
inline std::string short_url(const std::string& url) {
    return url.rfind(SITE + "/", 0) == 0 ? url.substr(SITE.size()) : url;
}

inline std::string line_of(const DiscoveredResource& r) {
    std::string line = type_name(r.type) + " " + short_url(r.url);
    if (r.render_blocking) line += " blocking";
    if (r.low_priority) line += " low";
    if (!r.applies) line += " unapplied";
    return line;
}

inline std::vector<std::string> lines_of(const std::vector<DiscoveredResource>& resources) {
    std::vector<std::string> lines;
    for (const auto& r : resources) lines.push_back(line_of(r));
    return lines;
}

}  // namespace quorvane::testing_page

#pragma once

// libgumbo spends time in the square of the nesting depth (10 000 open
// elements take seconds), so a hostile page could hold the engine for hours.
// Browsers cap the depth of their trees (Chromium at 512); this does the
// same before parsing, on a light scan of the tags.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane {

inline constexpr std::size_t HTML_MAX_NESTING = 512;

struct FlattenedHtml {
    std::string html;  // the page with each element that would nest deeper closed where it opens
    int flattened_elements = 0;
};

// Nothing when no element would nest deeper than `max_depth`, the usual case.
std::optional<FlattenedHtml> flatten_deep_nesting(std::string_view html, std::size_t max_depth = HTML_MAX_NESTING);

}  // namespace quorvane

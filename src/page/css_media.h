#pragma once

// Media queries and lengths read for the screen discovery assumes: a 1x
// desktop screen of DISCOVERY_VIEWPORT_WIDTH_PX by _HEIGHT_PX, light scheme,
// a fine pointer that hovers, scripting on.

#include <optional>
#include <string_view>
#include <vector>

#include "page/css_tokenizer.h"

namespace quorvane {

// A length (px, em, vw, cm..., calc(), min(), max(), clamp()) in CSS pixels;
// nothing when the values are not one length.
std::optional<double> css_length_px(const std::vector<CssNode>& value);

// A media query list ("screen and (min-width: 800px), print"); an empty list
// matches, a query that cannot be read does not.
bool media_query_list_matches(const std::vector<CssNode>& list);
bool media_matches(std::string_view media_attribute);

// A media condition as in a sizes entry: "(max-width: 600px)".
bool media_condition_matches(const std::vector<CssNode>& condition);

}  // namespace quorvane

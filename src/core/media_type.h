#pragma once

#include <string_view>

namespace quorvane {

// A body a content coding shrinks: HTML, CSS, JavaScript, JSON, SVG or XML,
// by its Content-Type (parameters and case ignored).
bool is_text_content_type(std::string_view content_type);

}  // namespace quorvane

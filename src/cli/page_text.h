#pragma once

// The page in the command line's text output: its figures, what a bound cut
// off, and a short waterfall of its slowest resources.

#include <cstddef>
#include <string>

#include "core/page_records.h"

namespace quorvane::cli {

inline constexpr std::size_t SLOWEST_SHOWN = 10;
inline constexpr int WATERFALL_WIDTH = 30;

// `colour` adds SGR escapes from the palette.
std::string page_text(const PageResult& page, bool colour);

// The resource URL shortened in its middle to at most `width` characters, so
// both its host and its file name stay readable.
std::string shortened_middle(const std::string& text, std::size_t width);

}  // namespace quorvane::cli

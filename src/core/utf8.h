#pragma once

#include <cstddef>
#include <string_view>

namespace quorvane {

// One well-formed UTF-8 sequence; `length` is 0 when the bytes at the position
// are not one (a stray continuation byte, an overlong form, a surrogate, a
// value beyond U+10FFFF, or a sequence cut short). Text from a server can be
// any bytes at all, so every writer of such text decodes it through here.
struct Utf8Sequence {
    char32_t code_point = 0;
    std::size_t length = 0;
};

// Decodes the sequence that starts at text[at]; `at` must be inside `text`.
Utf8Sequence decode_utf8(std::string_view text, std::size_t at);

}  // namespace quorvane

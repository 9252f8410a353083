#pragma once

// Content codings done here rather than by libcurl, so the bytes counted stay
// the ones that crossed the network while discovery reads the decoded text.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/media_type.h"

namespace quorvane {

struct Decoded {
    std::string text;             // at most the limit asked for
    std::uint64_t decoded_bytes = 0;  // the whole decoded size, also past the limit (up to the decode bound)
    bool complete = true;         // false: corrupt, or cut at the bound
};

// Decodes `coding` ("gzip", "x-gzip", "deflate", "br"; empty or "identity" is
// the body itself). Keeps at most `keep_limit` bytes of text and stops
// decoding at `decode_bound` bytes, so a small body that inflates without end
// costs bounded time. nullopt: a coding this program cannot decode.
std::optional<Decoded> decode_content(std::string_view body, std::string_view coding, std::size_t keep_limit,
                                      std::uint64_t decode_bound);

// Decoding stops here, so a small body that inflates without end costs bounded time.
inline constexpr std::uint64_t DECODE_BOUND = 256u * 1024 * 1024;

// The whole body's size after its coding; nullopt when the coding is one
// this program cannot decode, the body is corrupt or cut short, or it
// inflates past DECODE_BOUND.
std::optional<std::uint64_t> decoded_size(std::string_view body, std::string_view coding);

// What a coding would make of a body sent without one, as a server would
// compress a static file: gzip at zlib's level 6, brotli at quality 11 (at 6
// past BROTLI_FULL_QUALITY_BYTES).
inline constexpr std::size_t BROTLI_FULL_QUALITY_BYTES = 1024 * 1024;
std::uint64_t gzip_size(std::string_view body);
std::uint64_t brotli_size(std::string_view body);

// Text smaller than about one packet gains nothing from a content coding.
inline constexpr std::size_t COMPRESSIBLE_MIN_BYTES = 1400;

// A body whose gzip and brotli sizes say what a coding would save: text,
// sent without a coding, larger than COMPRESSIBLE_MIN_BYTES.
bool worth_sizing(std::string_view content_type, std::string_view coding, std::size_t size);

}  // namespace quorvane

#pragma once

// How readings are shown: the one place that turns what the program measured
// (or could not) into the texts the window, the command line, the copied
// summary and the CSV show.

#include <optional>
#include <string>
#include <string_view>

namespace quorvane {

// Shown for an address that could not be looked up and a server that did not
// name itself.
inline constexpr std::string_view UNKNOWN_TEXT = "Unknown";

inline std::string text_or_unknown(const std::optional<std::string>& text) {
    return text ? *text : std::string(UNKNOWN_TEXT);
}

}  // namespace quorvane

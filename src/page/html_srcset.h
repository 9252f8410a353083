#pragma once

// Which image a browser on the discovery screen picks: srcset candidates read
// with the HTML standard's parser, width descriptors against `sizes`.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane {

struct ImageCandidate {
    std::string url;  // as written
    std::optional<double> width;    // the w descriptor
    std::optional<double> density;  // the x descriptor
};

// Candidates whose descriptors are invalid are dropped, as a browser drops them.
std::vector<ImageCandidate> parse_srcset(std::string_view srcset);

// The slot width a sizes attribute gives on the discovery screen: the first
// entry whose media condition matches, else 100vw.
double source_size_px(std::string_view sizes);

// Of candidates with these pixel densities, the one a 1x screen takes: the
// smallest density not below 1, else the largest. Nothing for no candidates.
std::optional<std::size_t> pick_for_screen(const std::vector<double>& densities);

// The URL (as written) an <img>, or a <picture>'s chosen <source>, loads.
// `src` is the img's own src, empty for a <source>.
std::optional<std::string> choose_image(std::string_view srcset, std::string_view sizes, std::string_view src);

// A MIME type a current browser decodes as an image ("image/webp"; parameters ignored).
bool image_type_supported(std::string_view type);

}  // namespace quorvane

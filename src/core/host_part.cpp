/*
 * Extracts a URL's authority by hand, skipping an optional scheme, and rejects unbalanced square
 * brackets before any request.
 */
#include "core/host_part.h"

#include <cctype>

#include "core/errors.h"

namespace quorvane {

std::string host_part(std::string_view url) {
    // Skip a scheme ("letter *( letter / digit / + - . ) :") when there is one.
    std::size_t pos = 0;
    // A scheme is optional: for "//host/x" pos stays 0, and "example.com/x" has no "//", so it
    // gives an empty result.
    if (!url.empty() && std::isalpha(static_cast<unsigned char>(url[0]))) {
        std::size_t i = 1;
        while (i < url.size() && (std::isalnum(static_cast<unsigned char>(url[i])) || url[i] == '+' ||
                                  url[i] == '-' || url[i] == '.')) {
            ++i;
        }
        if (i < url.size() && url[i] == ':') pos = i + 1;
    }
    if (url.substr(pos, 2) != "//") return {};
    pos += 2;
    const std::size_t end = url.find_first_of("/?#", pos);
    std::string authority(url.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos));

    const bool has_open = authority.find('[') != std::string::npos;
    const bool has_close = authority.find(']') != std::string::npos;
    // Only the presence of each bracket is compared, so "[::1]" passes and "[::1" throws; order
    // and count are not checked.
    if (has_open != has_close) {
        throw UrlSplitError("Invalid URL: the host name has an unbalanced square bracket");
    }
    return authority;
}

}  // namespace quorvane

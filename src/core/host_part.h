#pragma once

#include <string>
#include <string_view>

namespace quorvane {

// The authority of a URL exactly as written (user information and port
// included): the text after "//" up to the next '/', '?' or '#'. Empty when
// the URL has no authority. Throws UrlSplitError when the authority holds a
// square bracket without its partner.
std::string host_part(std::string_view url);

}  // namespace quorvane

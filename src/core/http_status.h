#pragma once

#include <string_view>

namespace quorvane {

// The standard reason phrase of an HTTP status code ("Not Found" for 404),
// empty for a code without one. HTTP/2 and HTTP/3 send no phrase at all.
std::string_view standard_reason_phrase(int status_code);

}  // namespace quorvane

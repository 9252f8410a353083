#pragma once

#include <string>
#include <string_view>

namespace quorvane {

// `url` with the password of its user information replaced by "***", the
// user name kept ("https://ann:***@example.com/"). A URL without a password
// comes back unchanged. A text without "scheme://" is read as the engine
// reads it, as an address with "https://" in front, so "ann:pw@host" is
// masked too. Whatever the program shows, keeps or writes goes through this;
// only the request itself carries the password typed.
std::string mask_url_password(std::string_view url);

// Every URL inside a free text (an error message) masked as above.
std::string mask_url_passwords_in(std::string_view text);

}  // namespace quorvane

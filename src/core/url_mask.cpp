#include "core/url_mask.h"

#include <cctype>

namespace quorvane {

namespace {

constexpr std::string_view MASK = "***";

bool is_scheme_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

// Masks the user information of the authority that starts at `start` and
// ends before the first of `stops`; appends the result to `out`.
std::size_t mask_authority(std::string_view text, std::size_t start, std::string_view stops, std::string& out) {
    std::size_t end = text.find_first_of(stops, start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view authority = text.substr(start, end - start);
    // The last '@': a password with an unencoded '@' in it is hidden whole,
    // never shown in part.
    const std::size_t at = authority.rfind('@');
    const std::size_t colon = at == std::string_view::npos ? std::string_view::npos : authority.find(':');
    if (colon == std::string_view::npos || colon > at || colon + 1 == at) {
        out.append(authority);
    } else {
        out.append(authority.substr(0, colon + 1)).append(MASK).append(authority.substr(at));
    }
    return end;
}

// Where the authority of `url` begins: after "scheme://", after a leading
// "//", else at the start (the engine puts "https://" in front of it).
std::size_t authority_start(std::string_view url) {
    std::size_t i = 0;
    if (!url.empty() && std::isalpha(static_cast<unsigned char>(url[0]))) {
        while (i < url.size() && is_scheme_char(url[i])) ++i;
        if (url.substr(i, 3) == "://") return i + 3;
    }
    if (url.starts_with("//")) return 2;
    return 0;
}

}  // namespace

std::string mask_url_password(std::string_view url) {
    std::string out;
    out.reserve(url.size());
    const std::size_t start = authority_start(url);
    out.append(url.substr(0, start));
    const std::size_t end = mask_authority(url, start, "/?#", out);
    out.append(url.substr(end));
    return out;
}

std::string mask_url_passwords_in(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t done = 0;
    for (std::size_t found = text.find("://"); found != std::string_view::npos; found = text.find("://", done)) {
        const std::size_t start = found + 3;
        out.append(text.substr(done, start - done));
        // In a sentence a URL also ends where a blank or a quote does.
        done = mask_authority(text, start, "/?# \t\r\n\"'<>", out);
    }
    out.append(text.substr(done));
    return out;
}

}  // namespace quorvane

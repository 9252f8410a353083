#include "core/url_mask.h"

#include <cctype>

namespace quorvane {

namespace {

constexpr std::string_view MASK = "***";

bool is_scheme_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

bool all_digits(std::string_view text) {
    for (const char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

// Masks the user information of the authority that starts at `start` and
// ends before the first of `stops`; appends the result to `out`. The URL
// itself ends before the first of `url_stops`.
std::size_t mask_authority(std::string_view text, std::size_t start, std::string_view stops, std::string_view url_stops,
                           std::string& out) {
    std::size_t end = text.find_first_of(stops, start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view authority = text.substr(start, end - start);
    // The last '@': a password with an unencoded '@' in it is hidden whole,
    // never shown in part.
    const std::size_t at = authority.rfind('@');
    if (at == std::string_view::npos) {
        // A password with an unencoded '/', '?' or '#' ends the authority
        // early, where it leaves a "port" that is no number: such a URL is
        // refused, and all up to its last '@' is what the user typed as
        // user information.
        const std::size_t colon = authority.starts_with('[') ? std::string_view::npos : authority.find(':');
        if (colon != std::string_view::npos && !all_digits(authority.substr(colon + 1))) {
            std::size_t url_end = text.find_first_of(url_stops, end);
            if (url_end == std::string_view::npos) url_end = text.size();
            const std::size_t last_at = text.substr(0, url_end).rfind('@');
            if (last_at != std::string_view::npos && last_at > end) {
                out.append(authority.substr(0, colon + 1)).append(MASK);
                return last_at;
            }
        }
        out.append(authority);
        return end;
    }
    const std::size_t colon = authority.find(':');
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
    const std::size_t end = mask_authority(url, start, "/?#", "", out);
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
        constexpr std::string_view URL_STOPS = " \t\r\n\"'<>";
        done = mask_authority(text, start, "/?# \t\r\n\"'<>", URL_STOPS, out);
    }
    out.append(text.substr(done));
    return out;
}

}  // namespace quorvane

#pragma once

#include <optional>
#include <string>

namespace quorvane {

// Where a URL's GET goes: the host without user information, port or the
// brackets of an IPv6 literal (an international name in its xn-- form), and
// the explicit port, else the scheme's default.
struct UrlTarget {
    std::string host;
    int port = 0;

    friend bool operator==(const UrlTarget&, const UrlTarget&) = default;
};

// Read by libcurl's own URL parser, so the lookup and the probes see exactly
// the host the GET asks for. Nothing when libcurl cannot parse the URL (the
// GET then fails with libcurl's own reason).
std::optional<UrlTarget> url_target(const std::string& url);

// `url` with its scheme in lower case when it begins with "http://" or
// "https://" in any case, else with "https://" in front.
std::string normalise_url(const std::string& url);

}  // namespace quorvane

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

// A host name in its ASCII form ("xn--bcher-kva.example" for "bücher.example",
// read as UTF-8 whatever the locale); an ASCII one unchanged; nothing when it
// is no valid international name.
std::optional<std::string> ascii_host(const std::string& host);

// `url` with an international host in its ASCII form, for libcurl, whose own
// conversion depends on the locale; unchanged otherwise.
std::string request_url(const std::string& url);

// `url` with its scheme in lower case when it begins with "http://" or
// "https://" in any case, else with "https://" in front.
std::string normalise_url(const std::string& url);

}  // namespace quorvane

#include "core/url_target.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <memory>
#include <string_view>

#include "core/curl_library.h"

namespace quorvane {

namespace {

struct UrlDeleter {
    void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};
struct TextDeleter {
    void operator()(char* text) const { curl_free(text); }
};
using TextPtr = std::unique_ptr<char, TextDeleter>;

std::optional<std::string> url_part(CURLU* handle, CURLUPart part, unsigned int flags) {
    char* text = nullptr;
    const CURLUcode code = curl_url_get(handle, part, &text, flags);
    // Owned whatever the result: libcurl 7.88 can hand out a text together
    // with an error (a host that is not valid UTF-8 under CURLU_PUNYCODE).
    const TextPtr owned(text);
    if (code != CURLUE_OK || text == nullptr) return std::nullopt;
    return std::string(text);
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

}  // namespace

std::optional<UrlTarget> url_target(const std::string& url) {
    ensure_curl_initialised();
    // libcurl reads the URL as a C string and would parse a shorter one.
    if (url.find('\0') != std::string::npos) return std::nullopt;
    const std::unique_ptr<CURLU, UrlDeleter> handle(curl_url());
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return std::nullopt;

    auto host = url_part(handle.get(), CURLUPART_HOST, CURLU_PUNYCODE);
    const auto port_text = url_part(handle.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (!host || host->empty() || !port_text) return std::nullopt;
    if (host->front() == '[' && host->back() == ']') {
        *host = host->substr(1, host->size() - 2);
        // A scoped address keeps its zone, which the resolver understands.
        if (const auto zone = url_part(handle.get(), CURLUPART_ZONEID, 0)) *host += "%" + *zone;
    }
    int port = 0;
    const auto [end, error] = std::from_chars(port_text->data(), port_text->data() + port_text->size(), port);
    if (error != std::errc{} || end != port_text->data() + port_text->size()) return std::nullopt;
    return UrlTarget{std::move(*host), port};
}

std::string normalise_url(const std::string& url) {
    for (const std::string_view scheme : std::array<std::string_view, 2>{"http://", "https://"}) {
        if (starts_with_ignoring_case(url, scheme)) return std::string(scheme) + url.substr(scheme.size());
    }
    return "https://" + url;
}

}  // namespace quorvane

#include "core/url_target.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <idn2.h>
#include <netinet/in.h>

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

bool is_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// fe80::/10, the addresses that mean something only on one interface.
bool is_link_local(const std::string& ipv6) {
    in6_addr address{};
    return ::inet_pton(AF_INET6, ipv6.c_str(), &address) == 1 && IN6_IS_ADDR_LINKLOCAL(&address);
}

}  // namespace

std::optional<UrlTarget> url_target(const std::string& url) {
    ensure_curl_initialised();
    // libcurl reads the URL as a C string and would parse a shorter one.
    if (url.find('\0') != std::string::npos) return std::nullopt;
    const std::unique_ptr<CURLU, UrlDeleter> handle(curl_url());
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return std::nullopt;

    const auto typed_host = url_part(handle.get(), CURLUPART_HOST, 0);
    auto host = typed_host ? ascii_host(*typed_host) : std::nullopt;
    const auto port_text = url_part(handle.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (!host || host->empty() || !port_text) return std::nullopt;
    if (host->front() == '[' && host->back() == ']') {
        *host = host->substr(1, host->size() - 2);
        // Only a link-local address needs its zone, and the resolver
        // refuses one on any other ("::1%lo"), which would leave the lookup
        // and the probes unmeasured.
        if (is_link_local(*host)) {
            if (const auto zone = url_part(handle.get(), CURLUPART_ZONEID, 0)) *host += "%" + *zone;
        }
    }
    int port = 0;
    const auto [end, error] = std::from_chars(port_text->data(), port_text->data() + port_text->size(), port);
    if (error != std::errc{} || end != port_text->data() + port_text->size()) return std::nullopt;
    return UrlTarget{std::move(*host), port};
}

std::optional<std::string> ascii_host(const std::string& host) {
    if (is_ascii(host)) return host;
    // The UTF-8 entry point: libcurl's own conversion reads the host in the
    // locale's encoding, and the command line runs in whatever locale it is
    // given. The flags and the fallback are libcurl's.
    char* converted = nullptr;
    int rc = idn2_lookup_u8(reinterpret_cast<const uint8_t*>(host.c_str()), reinterpret_cast<uint8_t**>(&converted),
                            IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL);
    if (rc == IDN2_DISALLOWED) {
        idn2_free(converted);
        converted = nullptr;
        rc = idn2_lookup_u8(reinterpret_cast<const uint8_t*>(host.c_str()), reinterpret_cast<uint8_t**>(&converted),
                            IDN2_NFC_INPUT | IDN2_TRANSITIONAL);
    }
    const std::unique_ptr<char, decltype(&idn2_free)> owned(converted, &idn2_free);
    if (rc != IDN2_OK || converted == nullptr) return std::nullopt;
    return std::string(converted);
}

std::string request_url(const std::string& url) {
    ensure_curl_initialised();
    if (url.find('\0') != std::string::npos) return url;
    const std::unique_ptr<CURLU, UrlDeleter> handle(curl_url());
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return url;
    const auto host = url_part(handle.get(), CURLUPART_HOST, 0);
    if (!host || is_ascii(*host)) return url;
    const auto converted = ascii_host(*host);
    if (!converted || curl_url_set(handle.get(), CURLUPART_HOST, converted->c_str(), 0) != CURLUE_OK) return url;
    return url_part(handle.get(), CURLUPART_URL, 0).value_or(url);
}

std::string normalise_url(const std::string& url) {
    for (const std::string_view scheme : std::array<std::string_view, 2>{"http://", "https://"}) {
        if (starts_with_ignoring_case(url, scheme)) return std::string(scheme) + url.substr(scheme.size());
    }
    return "https://" + url;
}

}  // namespace quorvane

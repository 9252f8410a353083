#include <curl/curl.h>

#include <cctype>
#include <memory>

#include "page/discovery.h"

namespace quorvane {

namespace {

struct UrlDeleter {
    void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};
struct TextDeleter {
    void operator()(char* text) const { curl_free(text); }
};

std::optional<std::string> url_part(CURLU* handle, CURLUPart part, unsigned int flags) {
    char* text = nullptr;
    const CURLUcode code = curl_url_get(handle, part, &text, flags);
    const std::unique_ptr<char, TextDeleter> owned(text);
    if (code != CURLUE_OK || text == nullptr) return std::nullopt;
    return std::string(text);
}

bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (is_ascii_space(text.front()) || text.front() == '\0')) text.remove_prefix(1);
    while (!text.empty() && (is_ascii_space(text.back()) || text.back() == '\0')) text.remove_suffix(1);
    return text;
}

// Where the authority of a reference ends, if it has one ("https://h/..." or
// "//h/..."): a browser percent-encodes what follows, never the host.
std::size_t path_start(const std::string& reference) {
    std::size_t after_slashes = std::string::npos;
    if (reference.rfind("//", 0) == 0) {
        after_slashes = 2;
    } else {
        const std::size_t colon = reference.find(':');
        const std::size_t first_delimiter = reference.find_first_of("/?#");
        if (colon != std::string::npos && colon < first_delimiter && reference.compare(colon + 1, 2, "//") == 0) {
            after_slashes = colon + 3;
        }
    }
    if (after_slashes == std::string::npos) return 0;
    const std::size_t end = reference.find_first_of("/?#", after_slashes);
    return end == std::string::npos ? reference.size() : end;
}

// The reference as a browser's URL parser would hand it on: tabs and line
// breaks removed, backslashes of the path read as slashes, spaces, controls
// and bytes beyond ASCII percent-encoded.
std::string browser_clean(std::string_view raw) {
    std::string reference;
    for (const char c : trimmed(raw)) {
        if (c != '\t' && c != '\n' && c != '\r') reference += c;
    }
    const std::size_t query = reference.find_first_of("?#");
    for (std::size_t i = 0; i < reference.size() && i < query; ++i) {
        if (reference[i] == '\\') reference[i] = '/';
    }
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string cleaned = reference.substr(0, path_start(reference));
    for (std::size_t i = cleaned.size(); i < reference.size(); ++i) {
        const auto byte = static_cast<unsigned char>(reference[i]);
        if (byte <= 0x20 || byte >= 0x7f || byte == '"' || byte == '<' || byte == '>') {
            cleaned += '%';
            cleaned += HEX[byte >> 4];
            cleaned += HEX[byte & 0x0f];
        } else {
            cleaned += static_cast<char>(byte);
        }
    }
    return cleaned;
}

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

std::optional<std::string> resolve_url(const std::string& base, std::string_view reference) {
    const std::string cleaned = browser_clean(reference);
    if (base.find('\0') != std::string::npos || cleaned.find('\0') != std::string::npos) return std::nullopt;
    const std::unique_ptr<CURLU, UrlDeleter> handle(curl_url());
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK) return std::nullopt;
    // Only the fragment changes: the document itself. libcurl would read
    // "#x" against the base's folder.
    if (!cleaned.empty() && cleaned.front() != '#') {
        if (curl_url_set(handle.get(), CURLUPART_URL, cleaned.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
            return std::nullopt;
        }
    }
    const auto scheme = url_part(handle.get(), CURLUPART_SCHEME, 0);
    if (!scheme || (lower(*scheme) != "http" && lower(*scheme) != "https")) return std::nullopt;
    const auto host = url_part(handle.get(), CURLUPART_HOST, 0);
    if (!host || host->empty()) return std::nullopt;
    // Host names compare without case: one URL for the memory cache.
    // (Letters beyond ASCII are folded by the xn-- conversion below.)
    if (curl_url_set(handle.get(), CURLUPART_HOST, lower(*host).c_str(), 0) != CURLUE_OK ||
        curl_url_set(handle.get(), CURLUPART_FRAGMENT, nullptr, 0) != CURLUE_OK) {
        return std::nullopt;
    }
    // An international name in its xn-- form, as a browser sends it; as
    // written where libcurl cannot convert it.
    if (auto url = url_part(handle.get(), CURLUPART_URL, CURLU_NO_DEFAULT_PORT | CURLU_PUNYCODE)) return url;
    return url_part(handle.get(), CURLUPART_URL, CURLU_NO_DEFAULT_PORT);
}

}  // namespace quorvane

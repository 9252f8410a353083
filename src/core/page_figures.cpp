/*
 * Derives a page's totals from its resource records in one pass: counts and byte sums overall and
 * per resource type, failures, third-party requests, distinct origins and the latest finish time.
 * origin_of normalises each URL so that spellings of one origin collapse in a set. A resource's
 * start plus resource_duration_ms gives when it finished. The connection count and the fetcher's
 * load time are taken from the PageResult as they stand.
 */
#include "core/page_figures.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace quorvane {

std::string_view resource_type_name(ResourceType type) {
    for (const auto& entry : enum_names(static_cast<const ResourceType*>(nullptr))) {
        if (entry.value == type) return entry.name;
    }
    // Reached only for a value that enum_names does not list.
    return "other";
}

bool resource_failed(const PageResource& resource) {
    // A status of 0 counts as failed even when the error text is empty.
    return !resource.error.empty() || resource.status_code == 0 || resource.status_code >= 400;
}

double resource_duration_ms(const PageResource& resource) {
    return resource.queued_ms + resource.redirect_ms + resource.dns_ms + resource.connect_ms + resource.tls_ms +
           resource.wait_ms + resource.download_ms;
}

std::string origin_of(std::string_view url) {
    const auto scheme_end = url.find("://");
    // A URL without "://" is its own origin, returned unchanged and not lower-cased.
    if (scheme_end == std::string_view::npos) return std::string(url);
    std::string scheme(url.substr(0, scheme_end));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    std::string_view rest = url.substr(scheme_end + 3);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    // The last @ ends any user information, so only the host and port stay.
    if (const auto at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);

    std::string authority(rest);
    std::transform(authority.begin(), authority.end(), authority.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    // A port follows the last colon, unless that colon is inside an IPv6 literal.
    const auto colon = authority.rfind(':');
    const auto bracket = authority.rfind(']');
    // For "[::1]:8080" the last colon follows the last bracket, so it starts a port; for "[::1]"
    // it sits before the bracket, so there is no port.
    const bool has_port = colon != std::string::npos && (bracket == std::string::npos || colon > bracket);
    const bool empty_port = has_port && colon + 1 == authority.size();  // "host:" means the default
    if (empty_port) authority.pop_back();
    if (!has_port || empty_port) {
        if (scheme == "https") authority += ":443";
        else if (scheme == "http") authority += ":80";
    }
    return scheme + "://" + authority;
}

PageFigures page_figures(const PageResult& page) {
    PageFigures figures;
    std::set<std::string> origins;
    for (const PageResource& resource : page.resources) {
        ++figures.requests;
        figures.network_bytes += resource.network_bytes;
        figures.decoded_bytes += resource.decoded_bytes;
        // The enum value indexes the array directly, so the ResourceType order must match
        // ALL_RESOURCE_TYPES.
        TypeFigures& type = figures.by_type[static_cast<std::size_t>(resource.type)];
        ++type.requests;
        type.network_bytes += resource.network_bytes;
        type.decoded_bytes += resource.decoded_bytes;
        origins.insert(origin_of(resource.url));
        if (resource_failed(resource)) ++figures.failed_requests;
        if (resource.third_party) ++figures.third_party_requests;
        figures.network_load_ms =
            std::max(figures.network_load_ms, resource.start_ms + resource_duration_ms(resource));
    }
    figures.origins = static_cast<int>(origins.size());
    figures.connections = page.connections;
    // The fetcher's own reading counts the last byte as it arrived; it is never
    // below the sum of the records' phases.
    figures.network_load_ms = std::max(figures.network_load_ms, page.network_load_ms);
    return figures;
}

}  // namespace quorvane

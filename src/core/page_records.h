#pragma once

// What the page loads after its document: one record per resource fetched,
// and the page's figures derived from them. Plain values, like TestResult.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/describe.h"

namespace quorvane {

enum class ResourceType { document, stylesheet, script, image, font, icon, other };

QUORVANE_ENUM_NAMES(ResourceType, {ResourceType::document, "document"}, {ResourceType::stylesheet, "stylesheet"},
                    {ResourceType::script, "script"}, {ResourceType::image, "image"}, {ResourceType::font, "font"},
                    {ResourceType::icon, "icon"}, {ResourceType::other, "other"})

// One fetched resource. Times are milliseconds; `start_ms` counts from the
// document's request start, the phases from the resource's own start and add
// up to its duration.
struct PageResource {
    std::string url;        // as requested (a password is already masked)
    ResourceType type = ResourceType::other;
    std::string initiator;  // the document or stylesheet that referenced it
    bool render_blocking = false;  // a stylesheet or synchronous script of the head
    bool third_party = false;      // another registrable domain than the page's

    int status_code = 0;  // 0: no response
    std::string error;    // empty when a response arrived; else why not
    std::string http_version;
    std::string remote_ip;
    int remote_port = 0;
    int local_port = 0;  // names the connection: requests that shared one have the same
    bool reused_connection = false;
    bool connection_closed = false;  // the server closed the connection after it (no keep-alive)
    std::string tls_version;         // "TLSv1.3"; empty for plain http
    // The server certificate's notAfter, seconds since the Unix epoch.
    std::optional<std::int64_t> certificate_expiry_unix_s;

    double start_ms = 0.0;
    double queued_ms = 0.0;
    double dns_ms = 0.0;
    double connect_ms = 0.0;
    double tls_ms = 0.0;
    double wait_ms = 0.0;
    double download_ms = 0.0;
    double redirect_ms = 0.0;
    int redirect_count = 0;
    std::string final_url;  // after redirects; empty when none

    std::uint64_t network_bytes = 0;  // body as it crossed the network
    std::uint64_t decoded_bytes = 0;  // after its content coding
    std::string content_type;
    std::string content_encoding;
    std::string cache_control;
    std::string expires;
    std::string etag;
    std::string last_modified;

    // A text body sent without a content coding, compressed here to measure
    // what a coding would save; empty when not applicable.
    std::optional<std::uint64_t> gzip_bytes;
    std::optional<std::uint64_t> brotli_bytes;

    friend bool operator==(const PageResource&, const PageResource&) = default;
};

QUORVANE_DESCRIBE(PageResource) {
    QUORVANE_FIELD(url, URL_TEXT);
    QUORVANE_FIELD(type);
    QUORVANE_FIELD(initiator, URL_TEXT);
    QUORVANE_FIELD(render_blocking);
    QUORVANE_FIELD(third_party);
    QUORVANE_FIELD(status_code);
    QUORVANE_FIELD(error);
    QUORVANE_FIELD(http_version);
    QUORVANE_FIELD(remote_ip);
    QUORVANE_FIELD(remote_port);
    QUORVANE_FIELD(local_port);
    QUORVANE_FIELD(reused_connection);
    QUORVANE_FIELD(connection_closed);
    QUORVANE_FIELD(tls_version);
    QUORVANE_FIELD(certificate_expiry_unix_s);
    QUORVANE_FIELD(start_ms);
    QUORVANE_FIELD(queued_ms);
    QUORVANE_FIELD(dns_ms);
    QUORVANE_FIELD(connect_ms);
    QUORVANE_FIELD(tls_ms);
    QUORVANE_FIELD(wait_ms);
    QUORVANE_FIELD(download_ms);
    QUORVANE_FIELD(redirect_ms);
    QUORVANE_FIELD(redirect_count);
    QUORVANE_FIELD(final_url, URL_TEXT);
    QUORVANE_FIELD(network_bytes);
    QUORVANE_FIELD(decoded_bytes);
    QUORVANE_FIELD(content_type);
    QUORVANE_FIELD(content_encoding);
    QUORVANE_FIELD(cache_control);
    QUORVANE_FIELD(expires);
    QUORVANE_FIELD(etag);
    QUORVANE_FIELD(last_modified);
    QUORVANE_FIELD(gzip_bytes);
    QUORVANE_FIELD(brotli_bytes);
}

// The whole page: the document's own row first, then every resource in the
// order it was discovered.
struct PageResult {
    std::vector<PageResource> resources;
    double network_load_ms = 0.0;  // document request start to the last resource's last byte
    int connections = 0;           // distinct connections used, the document's included
    // What a bound cut off ("300 resources", "100 MB of bodies", "60 s"); empty when nothing.
    std::vector<std::string> cut_off;

    friend bool operator==(const PageResult&, const PageResult&) = default;
};

// Far above what a page fetch keeps, so only garbage is refused.
inline constexpr Bound PAGE_RESOURCES{HEADER_TEXT_BYTES, 4096};

QUORVANE_DESCRIBE(PageResult) {
    QUORVANE_FIELD(resources, PAGE_RESOURCES);
    QUORVANE_FIELD(network_load_ms);
    QUORVANE_FIELD(connections);
    QUORVANE_FIELD(cut_off);
}

}  // namespace quorvane

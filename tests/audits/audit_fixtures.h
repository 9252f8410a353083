/*
 * Gives the audit tests their starting records. result_for gives a passing HTTP/2 document whose
 * timing phases sum to 100 ms over https. resource gives a row with status 200, cached for a year,
 * with a content type picked by its type. with_page adds a page whose first row mirrors the
 * document's own figures. Each test then changes a few fields of these records to make one audit
 * pass or fail.
 */
#pragma once

// Built records for the audits' tests: a result for https://example.com/ taken
// at a fixed local time, and resources to put on its page.

#include <string>
#include <vector>

#include "core/records.h"

namespace quorvane::test_audits {

inline constexpr const char* TEST_TIME = "2026-12-17 12:00:00";

inline TestResult result_for(const std::string& url = "https://example.com/") {
    TestResult result(url, TEST_TIME, "192.0.2.1", 200, SpeedMetrics{}, "A", "#10B981");
    result.status_reason = "OK";
    // Without a measured download there is no speed for the document's origin; tests that need a
    // saving's time set this flag and a speed themselves.
    result.metrics.download_measured = false;
    result.details.effective_url = url;
    result.details.http_version = "HTTP/2";
    result.details.tls_version = url.starts_with("https") ? "TLSv1.3" : "";
    // Over https the phases are 5 + 10 + 20 + 50 + 15 = 100 ms; the redirect tests reckon their
    // percentages from this sum.
    result.details.dns_ms = 5;
    result.details.connect_ms = 10;
    // An http address gets no TLS version and no handshake time, as a plain connection would have.
    result.details.tls_ms = url.starts_with("https") ? 20 : 0;
    result.details.wait_ms = 50;
    result.details.download_ms = 15;
    result.details.network_bytes = 20'000;
    return result;
}

inline PageResource resource(const std::string& url, ResourceType type, std::uint64_t bytes = 10'000) {
    PageResource row;
    row.url = url;
    row.type = type;
    row.status_code = 200;
    row.http_version = "HTTP/2";
    row.tls_version = url.starts_with("https") ? "TLSv1.3" : "";
    row.network_bytes = bytes;
    row.decoded_bytes = bytes;
    row.wait_ms = 10;
    row.download_ms = 5;
    // A year of max-age, so a row passes the caching audit unless a test shortens it.
    row.cache_control = "max-age=31536000";
    switch (type) {
        case ResourceType::document: row.content_type = "text/html"; break;
        case ResourceType::stylesheet: row.content_type = "text/css"; break;
        case ResourceType::script: row.content_type = "text/javascript"; break;
        case ResourceType::image: row.content_type = "image/png"; break;
        case ResourceType::font: row.content_type = "font/woff2"; break;
        // Types that have no case of their own get a generic binary content type.
        default: row.content_type = "application/octet-stream"; break;
    }
    return row;
}

// The result's document as the first row of its page, then `rows`.
inline TestResult with_page(TestResult result, std::vector<PageResource> rows) {
    PageResult page;
    PageResource document = resource(result.details.effective_url, ResourceType::document,
                                     result.details.network_bytes);
    // Sent with br and without Cache-Control, the document passes text compression by default; the
    // caching audit does not judge the document.
    document.content_encoding = "br";
    document.cache_control.clear();
    document.http_version = result.details.http_version;
    document.tls_version = result.details.tls_version;
    document.dns_ms = result.details.dns_ms;
    page.resources.push_back(std::move(document));
    for (auto& row : rows) page.resources.push_back(std::move(row));
    result.page = std::move(page);
    return result;
}

}  // namespace quorvane::test_audits

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/describe.h"
#include "core/page_records.h"

namespace quorvane {

// Measured values of one test. Units are in the names; every field starts at 0.
struct SpeedMetrics {
    double download_speed_mbps = 0.0;
    double upload_speed_mbps = 0.0;
    double latency_ms = 0.0;
    double jitter_ms = 0.0;
    double dns_time_ms = 0.0;
    double connect_time_ms = 0.0;
    double ssl_time_ms = 0.0;
    double ttfb_ms = 0.0;
    double total_time_ms = 0.0;
    double page_size_mb = 0.0;
    double requests_per_second = 0.0;

    // A reading that could not be made (no probe connected; a body too small
    // or too quick to time) stays 0 above, earns and loses no grade points and
    // triggers no advice.
    bool latency_measured = true;
    bool download_measured = true;

    friend bool operator==(const SpeedMetrics&, const SpeedMetrics&) = default;
};

QUORVANE_DESCRIBE(SpeedMetrics) {
    QUORVANE_FIELD(download_speed_mbps);
    QUORVANE_FIELD(upload_speed_mbps);
    QUORVANE_FIELD(latency_ms);
    QUORVANE_FIELD(jitter_ms);
    QUORVANE_FIELD(dns_time_ms);
    QUORVANE_FIELD(connect_time_ms);
    QUORVANE_FIELD(ssl_time_ms);
    QUORVANE_FIELD(ttfb_ms);
    QUORVANE_FIELD(total_time_ms);
    QUORVANE_FIELD(page_size_mb);
    QUORVANE_FIELD(requests_per_second);
    QUORVANE_FIELD(latency_measured);
    QUORVANE_FIELD(download_measured);
}

// One followed redirect of the document: the URL that answered with it, its
// status and the time from that request's start to the next one's.
struct RedirectHop {
    std::string url;
    int status_code = 0;
    double ms = 0.0;

    friend bool operator==(const RedirectHop&, const RedirectHop&) = default;
};

QUORVANE_DESCRIBE(RedirectHop) {
    QUORVANE_FIELD(url, URL_TEXT);
    QUORVANE_FIELD(status_code);
    QUORVANE_FIELD(ms);
}

// Where the final GET spent its time, from libcurl's own timers, and on what
// connection. Phases are milliseconds and add up to the transfer's total.
struct TransferDetails {
    double dns_ms = 0.0;
    double connect_ms = 0.0;
    double tls_ms = 0.0;       // 0 for plain http
    double wait_ms = 0.0;      // request sent to first byte
    double download_ms = 0.0;  // first byte to last
    double redirect_ms = 0.0;  // spent in followed redirects
    int redirect_count = 0;

    std::string http_version;  // "HTTP/1.1", "HTTP/2", ...; empty when unknown
    std::string remote_ip;     // the address actually connected
    int remote_port = 0;
    bool reused_connection = false;
    std::string effective_url;     // after redirects
    std::string content_type;
    std::string content_encoding;  // empty: none
    std::uint64_t network_bytes = 0;  // body bytes as they crossed the network
    // The body after its content coding: the page's count for its document,
    // else unset when it could not be decoded here (a coding unknown, a
    // corrupt body, one past the bytes kept).
    std::optional<std::uint64_t> decoded_bytes;

    std::vector<RedirectHop> redirect_hops;  // in the order followed; the final URL is effective_url
    std::string tls_version;                 // "TLSv1.3"; empty for plain http
    // The server certificate's notAfter, seconds since the Unix epoch.
    std::optional<std::int64_t> certificate_expiry_unix_s;
    bool connection_closed = false;  // the server ended the connection after the response
    // The wall clock when the GET began, ms since the Unix epoch: the page's
    // times count from it, while the result's timestamp is the test's end.
    std::optional<std::int64_t> started_unix_ms;
    // A text body sent without a content coding, compressed here to measure
    // what a coding would save, when no page was measured after it (a page
    // sizes its document with its resources, after its last byte).
    std::optional<std::uint64_t> gzip_bytes;
    std::optional<std::uint64_t> brotli_bytes;

    friend bool operator==(const TransferDetails&, const TransferDetails&) = default;
};

QUORVANE_DESCRIBE(TransferDetails) {
    QUORVANE_FIELD(dns_ms);
    QUORVANE_FIELD(connect_ms);
    QUORVANE_FIELD(tls_ms);
    QUORVANE_FIELD(wait_ms);
    QUORVANE_FIELD(download_ms);
    QUORVANE_FIELD(redirect_ms);
    QUORVANE_FIELD(redirect_count);
    QUORVANE_FIELD(http_version);
    QUORVANE_FIELD(remote_ip);
    QUORVANE_FIELD(remote_port);
    QUORVANE_FIELD(reused_connection);
    QUORVANE_FIELD(effective_url, URL_TEXT);
    QUORVANE_FIELD(content_type);
    QUORVANE_FIELD(content_encoding);
    QUORVANE_FIELD(network_bytes);
    QUORVANE_FIELD(decoded_bytes);
    QUORVANE_FIELD(redirect_hops);
    QUORVANE_FIELD(tls_version);
    QUORVANE_FIELD(certificate_expiry_unix_s);
    QUORVANE_FIELD(connection_closed);
    QUORVANE_FIELD(started_unix_ms);
    QUORVANE_FIELD(gzip_bytes);
    QUORVANE_FIELD(brotli_bytes);
}

// The complete, immutable outcome of one successful test.
struct TestResult {
    TestResult(std::string url_, std::string timestamp_, std::optional<std::string> ip_address_, int status_code_,
               SpeedMetrics metrics_, std::string grade_, std::string grade_color_,
               std::optional<std::string> server_info_ = "", std::vector<std::string> recommendations_ = {})
        : url(std::move(url_)),
          timestamp(std::move(timestamp_)),
          ip_address(std::move(ip_address_)),
          status_code(status_code_),
          metrics(metrics_),
          grade(std::move(grade_)),
          grade_color(std::move(grade_color_)),
          server_info(std::move(server_info_)),
          recommendations(std::move(recommendations_)) {}

    std::string url;
    std::string timestamp;
    // Empty when the name lookup failed, and when the response had no Server
    // header; both are shown as "Unknown" (core/presentation.h).
    std::optional<std::string> ip_address;
    int status_code;
    SpeedMetrics metrics;
    std::string grade;
    std::string grade_color;
    std::optional<std::string> server_info;
    std::vector<std::string> recommendations;

    // Beyond the first nine fields: the reason phrase of the final status line
    // ("Not Found"; the standard one when the server sent none) and the
    // transfer's phases and connection facts.
    std::string status_reason;
    TransferDetails details;
    // The resources the page loads after its document; empty when the
    // document was not an HTML page or the page was not measured.
    std::optional<PageResult> page;

    friend bool operator==(const TestResult&, const TestResult&) = default;
};

// A line can quote the status line's reason phrase, with a sentence around it.
inline constexpr Bound RECOMMENDATION_LINES{HEADER_TEXT_BYTES + 1024, LIST_ITEMS};

QUORVANE_DESCRIBE(TestResult) {
    QUORVANE_FIELD(url, URL_TEXT);
    QUORVANE_FIELD(timestamp);
    QUORVANE_FIELD(ip_address);
    QUORVANE_FIELD(status_code);
    QUORVANE_FIELD(metrics);
    QUORVANE_FIELD(grade);
    QUORVANE_FIELD(grade_color);
    QUORVANE_FIELD(server_info);
    QUORVANE_FIELD(recommendations, RECOMMENDATION_LINES);
    QUORVANE_FIELD(status_reason);
    QUORVANE_FIELD(details);
    QUORVANE_FIELD(page);
}

}  // namespace quorvane

/*
 * Turns a fixed table of resource rows into a PageResult for the tests to render. Each row holds
 * the raw timings, sizes, status, encoding and error, and the loop copies these into a
 * PageResource. The loop also works out the fields the table leaves out: initiator, third party,
 * HTTP version, address, port and connection reuse. It then sets the page-wide totals, so every
 * call returns the same page.
 */
#pragma once

// A landing page as the engine records it: its document, stylesheets,
// scripts, fonts and images from the site and from a second origin standing
// in for a CDN, a missing image and a refused analytics script. Fixed
// numbers, so two renders of the results page match.

#include "core/page_records.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quorvane::ui_test {

inline PageResult sample_page() {
    // Members are listed in the order the row initializers below fill them, so a new column must
    // be added at the same place in both. The times land in fields named in milliseconds.
    struct Row {
        const char* url;
        ResourceType type;
        double start, queued, dns, connect, tls, wait, download;
        std::uint64_t network_bytes, decoded_bytes;
        int status;
        const char* encoding;
        const char* error;
    };
    constexpr ResourceType DOC = ResourceType::document, CSS = ResourceType::stylesheet,
                           JS = ResourceType::script, IMG = ResourceType::image, FONT = ResourceType::font,
                           ICON = ResourceType::icon;
    // Rows are in start order. A nonzero queued value, as on the customer logos, gives a resource
    // that waited before its request began.
    const Row rows[] = {
        {"https://www.example.com/", DOC, 0, 0, 12.3, 23.1, 41.7, 104.4, 200.4, 6210, 24870, 200, "br", ""},
        {"https://www.example.com/css/main.css", CSS, 236, 0.4, 0, 0, 0, 38.2, 21.5, 18430, 96210, 200, "br", ""},
        {"https://www.example.com/css/fonts.css", CSS, 237, 0.5, 0, 0, 0, 35.9, 4.1, 1210, 3980, 200, "br", ""},
        {"https://www.example.com/js/vendor.bundle.min.js", JS, 238, 0.6, 0, 0, 0, 41.0, 88.3, 142300, 498200, 200,
         "br", ""},
        {"https://www.example.com/js/app.js", JS, 239, 0.6, 0, 0, 0, 39.4, 12.2, 23870, 81440, 200, "br", ""},
        {"https://cdn.example-static.net/fonts/inter-var-latin.woff2", FONT, 312, 0, 14.2, 22.4, 38.1, 44.0, 61.8,
         48212, 48212, 200, "", ""},
        {"https://cdn.example-static.net/fonts/inter-var-italic.woff2", FONT, 313, 0, 0, 21.9, 37.6, 45.2, 58.7, 46870,
         46870, 200, "", ""},
        {"https://cdn.example-static.net/img/hero-1366w.webp", IMG, 330, 0, 0, 0, 0, 52.1, 241.6, 312480, 312480, 200,
         "", ""},
        {"https://www.example.com/img/logo.svg", IMG, 331, 0, 0, 0, 0, 31.0, 3.2, 2120, 6890, 200, "gzip", ""},
        {"https://cdn.example-static.net/img/feature-speed-480w.webp", IMG, 332, 18.4, 0, 0, 0, 48.6, 72.3, 64210,
         64210, 200, "", ""},
        {"https://cdn.example-static.net/img/feature-history-480w.webp", IMG, 333, 19.1, 0, 0, 0, 47.2, 69.8, 61840,
         61840, 200, "", ""},
        {"https://cdn.example-static.net/img/feature-report-480w.webp", IMG, 334, 20.3, 0, 0, 0, 49.9, 75.4, 66930,
         66930, 200, "", ""},
        {"https://cdn.example-static.net/img/customer-logos/acme-industries.png", IMG, 336, 42.0, 0, 0, 0, 41.3, 22.6,
         18230, 18230, 200, "", ""},
        {"https://cdn.example-static.net/img/customer-logos/globex-corporation.png", IMG, 337, 43.5, 0, 0, 0, 40.8, 19.9,
         16410, 16410, 200, "", ""},
        {"https://cdn.example-static.net/img/customer-logos/initech.png", IMG, 338, 44.1, 0, 0, 0, 39.5, 18.7, 14980,
         14980, 200, "", ""},
        {"https://www.example.com/img/missing-banner.png", IMG, 339, 0, 0, 0, 0, 28.4, 0.6, 153, 153, 404, "", ""},
        {"https://analytics.example.org/collect.js", JS, 340, 0, 9.8, 0.9, 0, 0, 0, 0, 0, 0, "",
         "Failed to connect to analytics.example.org port 443: Connection refused"},
        {"https://cdn.example-static.net/img/testimonial-portrait-1.jpg", IMG, 402, 0, 0, 0, 0, 44.8, 33.1, 28640,
         28640, 200, "", ""},
        {"https://cdn.example-static.net/img/testimonial-portrait-2.jpg", IMG, 403, 0, 0, 0, 0, 45.1, 31.9, 27910,
         27910, 200, "", ""},
        {"https://cdn.example-static.net/img/footer-map.webp", IMG, 405, 0, 0, 0, 0, 46.3, 57.4, 51320, 51320, 200, "",
         ""},
        {"https://www.example.com/favicon.ico", ICON, 470, 0, 0, 0, 0, 29.6, 1.8, 4286, 4286, 200, "", ""},
        {"https://www.example.com/apple-touch-icon.png", ICON, 471, 0, 0, 0, 0, 30.2, 2.9, 7420, 7420, 200, "", ""},
    };
    PageResult page;
    for (const Row& row : rows) {
        PageResource r;
        r.url = row.url;
        r.type = row.type;
        // Only the document has no initiator; every other row is credited to the site's root URL.
        r.initiator = row.type == DOC ? "" : "https://www.example.com/";
        // Third party means the URL does not contain the site's host. So the two origins,
        // cdn.example-static.net and analytics.example.org, both count as third party, and the
        // image that returned 404 does not.
        r.third_party = std::string(row.url).find("www.example.com") == std::string::npos;
        r.status_code = row.status;
        r.error = row.error;
        // Status 0 marks a request that got no answer, such as the refused analytics script. It
        // gets no HTTP version, an empty address and port 0.
        r.http_version = row.status > 0 ? "HTTP/2" : "";
        r.remote_ip = row.status > 0 ? (r.third_party ? "203.0.113.40" : "93.184.216.34") : "";
        r.remote_port = row.status > 0 ? 443 : 0;
        // Reuse needs an answer and no connect time. The logo (200, connect 0) is reused. The
        // italic font (connect 21.9) is not. The analytics script (status 0) is not, despite its
        // connect of 0.9.
        r.reused_connection = row.status > 0 && row.connect == 0;
        r.start_ms = row.start;
        r.queued_ms = row.queued;
        r.dns_ms = row.dns;
        r.connect_ms = row.connect;
        r.tls_ms = row.tls;
        r.wait_ms = row.wait;
        r.download_ms = row.download;
        r.network_bytes = row.network_bytes;
        r.decoded_bytes = row.decoded_bytes;
        r.content_encoding = row.encoding;
        page.resources.push_back(r);
    }
    // The hero row gives 330 + 52.1 + 241.6 = 623.7.
    page.network_load_ms = 623.7;  // the hero image's last byte
    // Four rows have a nonzero connect time: the document, both fonts and the analytics script.
    page.connections = 4;
    return page;
}

}  // namespace quorvane::ui_test

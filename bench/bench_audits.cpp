// What the audits cost on a large page: run_audits over a 300-resource page
// (two origins, every type, some redirected, broken, uncompressed, blocking).
//
//   bench_audits [--rounds N]
//
// Prints one line per figure, medians over the rounds:
//   audits_ms     one run_audits call
//   per_row_us    the same, per resource

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "audits/audits.h"

namespace {

using namespace quorvane;
using Clock = std::chrono::steady_clock;

constexpr int RESOURCES = 300;

// Builds one fixed TestResult whose page holds RESOURCES resources, each made from its index
// alone, so every round audits exactly the same input and the timings stay comparable.
TestResult large_page() {
    TestResult result("https://www.example.com/", "2026-12-17 12:00:00", "192.0.2.1", 200, SpeedMetrics{}, "B",
                      "#6366F1");
    result.metrics.download_measured = true;
    result.metrics.download_speed_mbps = 50;
    result.details.effective_url = result.url;
    result.details.http_version = "HTTP/2";
    result.details.tls_version = "TLSv1.3";
    result.details.certificate_expiry_unix_s = 1'900'000'000;
    result.details.wait_ms = 120;
    result.details.redirect_count = 1;
    result.details.redirect_hops = {{"http://www.example.com/", 301, 20}};
    PageResult page;
    constexpr ResourceType TYPES[] = {ResourceType::stylesheet, ResourceType::script, ResourceType::image,
                                      ResourceType::image, ResourceType::font, ResourceType::icon};
    constexpr const char* CONTENT[] = {"text/css", "text/javascript", "image/webp", "image/png", "font/woff2", "image/x-icon"};
    for (int i = 0; i < RESOURCES; ++i) {
        PageResource r;
        // Every third resource (i = 0, 3, 6, ...) sits on the second origin and counts as third
        // party: 100 of the 300.
        const bool cdn = i % 3 == 0;
        // kind cycles 0 to 5 and indexes TYPES and CONTENT in step, so type and content type
        // always agree.
        const int kind = i % 6;
        r.url = std::string(cdn ? "https://cdn.example-static.net/" : "https://www.example.com/") + "asset-" +
                std::to_string(i) + "?v=" + std::to_string(i * 7);
        // Resource 0 is the page's document; its kind of 0 would otherwise make it a stylesheet.
        r.type = i == 0 ? ResourceType::document : TYPES[kind];
        r.content_type = i == 0 ? "text/html" : CONTENT[kind];
        r.third_party = cdn;
        // Only resources 1 to 7 block rendering; the document, 0, is left out.
        r.render_blocking = i > 0 && i < 8;
        // Picks i = 5, 102, 199 and 296: four broken resources.
        r.status_code = i % 97 == 5 ? 404 : 200;
        r.http_version = cdn ? "HTTP/1.1" : "HTTP/2";
        r.tls_version = "TLSv1.3";
        r.certificate_expiry_unix_s = 1'900'000'000;
        r.start_ms = i * 2.0;
        r.dns_ms = i < 3 ? 12 : 0;
        r.wait_ms = 30 + i % 17;
        r.download_ms = 5 + i % 11;
        // Multiplication and modulo bind before the addition, so sizes run from 2,000 to 181,999
        // bytes; for i = 200, 199,400 % 180,000 = 19,400, plus 2,000 gives 21,400.
        r.network_bytes = 2'000 + static_cast<std::uint64_t>(i) * 997 % 180'000;
        r.decoded_bytes = r.network_bytes * 3;
        r.cache_control = i % 4 == 0 ? "max-age=600" : "public, max-age=31536000, immutable";
        r.expires = i % 5 == 0 ? "Thu, 24 Dec 2026 12:00:00 GMT" : "";
        // kind 0 only ever falls on an even i and kind 1 on an odd one, so stylesheets (and the
        // document) go uncompressed with smaller gzip and brotli sizes, while scripts are always
        // sent as br.
        if (kind < 2 && i % 2 == 0) {
            r.gzip_bytes = r.network_bytes / 4;
            r.brotli_bytes = r.network_bytes / 5;
        } else if (kind < 2) {
            r.content_encoding = "br";
        }
        // Picks i = 7, 57, 107, 157, 207 and 257: six redirected resources.
        if (i % 50 == 7) {
            r.redirect_count = 1;
            r.redirect_ms = 15;
            r.final_url = r.url + "&moved";
        }
        page.resources.push_back(std::move(r));
    }
    result.page = std::move(page);
    return result;
}

// Takes its own copy to sort; an even count averages the two middle values, so {1, 2, 3, 4} gives
// 2.5.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace

int main(int argc, char* argv[]) {
    int rounds = 51;
    // `i + 1 < argc` ignores a trailing --rounds with no value; a non-number reads as 0 and is
    // raised to 1.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[i + 1]));
    }
    // Built once, outside the timed loop, so only run_audits is measured.
    const TestResult result = large_page();
    std::vector<double> times;
    std::size_t acted_on = 0;
    for (int round = 0; round < rounds; ++round) {
        const auto start = Clock::now();
        const auto audits = run_audits(result);
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        // Counted after the clock has stopped; the figure printed comes from the last round.
        acted_on = audits_to_act_on(audits).size();
    }
    const double ms = median(times);
    // per_row_us spreads the median over the resources: 1.5 ms over 300 gives 5.00 µs.
    std::printf("audits_ms %.3f\nper_row_us %.2f\nresources %d\naudits_to_act_on %zu\n", ms, ms * 1000 / RESOURCES,
                RESOURCES, acted_on);
    return 0;
}

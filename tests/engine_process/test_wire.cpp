// The messages between the window and its engine helper: every value arrives
// exact, and whatever is not a whole message is refused.

#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "engine_process/wire.h"

namespace quorvane::wire {
namespace {

using namespace std::chrono_literals;

// A result with nothing left at its default, and texts no header should hold.
TestResult odd_result() {
    SpeedMetrics metrics;
    metrics.download_speed_mbps = 123.456789012345;
    metrics.upload_speed_mbps = -0.0;
    metrics.latency_ms = std::numeric_limits<double>::denorm_min();
    metrics.jitter_ms = std::numeric_limits<double>::infinity();
    metrics.dns_time_ms = 1e308;
    metrics.connect_time_ms = 0.1;
    metrics.ssl_time_ms = 2.5;
    metrics.ttfb_ms = 3.25;
    metrics.total_time_ms = 4.125;
    metrics.page_size_mb = 0.000001;
    metrics.requests_per_second = 7;
    metrics.latency_measured = false;
    metrics.download_measured = false;
    TestResult result(std::string("https://x/\0after-nul", 20), "2026-12-17 05:00:00", "::1", 404, metrics, "F",
                      "#EF4444", "nginx\xff\xfe (not UTF-8)", {"\xE2\x9D\x97 first", "", std::string(70000, 'r')});
    result.status_reason = "Not Found";
    result.details.dns_ms = 1;
    result.details.connect_ms = 2;
    result.details.tls_ms = 3;
    result.details.wait_ms = 4;
    result.details.download_ms = 5;
    result.details.redirect_ms = 6;
    result.details.redirect_count = 2;
    result.details.http_version = "HTTP/2";
    result.details.remote_ip = "127.0.0.1";
    result.details.remote_port = 65535;
    result.details.reused_connection = true;
    result.details.effective_url = "https://x/final";
    result.details.content_encoding = "br";
    result.details.network_bytes = std::numeric_limits<std::uint64_t>::max();
    return result;
}

TestRequest odd_request() {
    TestRequest request;
    request.url = "HTTPS://Bücher.example:8443/päth?q=\x01";
    request.options.probe_port = 4443;
    request.options.probe_timeout = 1234ms;
    request.options.probe_pause = 5ms;
    request.options.lookup_timeout = 6ms;
    request.options.request_timeout = 7ms;
    request.options.connect_retries = -1;
    request.options.fresh_connection = true;
    request.options.max_redirects = 3;
    request.options.ca_file = "/tmp/ca.pem";
    request.options.connect_to = {"a:80:127.0.0.1:1", "b:443:127.0.0.1:2"};
    request.options.resolve = {"c:80:127.0.0.1"};
    request.options.pool_hosts = 9;
    request.options.pool_connections_per_host = 8;
    return request;
}

std::string payload_of(const std::string& framed) { return framed.substr(4); }

std::vector<Message> every_kind_of_message() {
    return {
        Progress{45, "Downloading: 12.34 Mbps"},
        Sample{1u << 20, 0.020001},
        odd_result(),
        Failure{FailureKind::certificate_rejected, "SSL certificate problem: self-signed certificate"},
        Failure{FailureKind::not_http, ""},
        SplitFailure{"Invalid URL: the host name has an unbalanced square bracket"},
        OtherFailure{"bad_alloc"},
    };
}

TEST(Wire, EveryMessageArrivesAsItWasSent) {
    for (const Message& message : every_kind_of_message()) {
        SCOPED_TRACE(message.index());
        EXPECT_EQ(read_message(payload_of(frame(message))), message);
    }
    EXPECT_EQ(read_request(payload_of(frame(odd_request()))), odd_request());
}

TEST(Wire, NumbersKeepTheirExactBits) {
    SpeedMetrics metrics;
    metrics.download_speed_mbps = std::numeric_limits<double>::quiet_NaN();
    metrics.latency_ms = -0.0;
    const Message sent = TestResult("u", "t", "i", 200, metrics, "A+", "#10B981");
    const TestResult got = std::get<TestResult>(read_message(payload_of(frame(sent))));
    EXPECT_TRUE(std::isnan(got.metrics.download_speed_mbps));
    EXPECT_TRUE(std::signbit(got.metrics.latency_ms));
}

TEST(Wire, FramesComeOutWholeHoweverTheBytesArrive) {
    std::string stream;
    std::vector<std::string> payloads;
    for (const Message& message : every_kind_of_message()) {
        stream += frame(message);
        payloads.push_back(payload_of(frame(message)));
    }
    for (std::size_t step : {std::size_t{1}, std::size_t{3}, std::size_t{4096}, stream.size()}) {
        SCOPED_TRACE(step);
        FrameReader reader;
        std::vector<std::string> got;
        for (std::size_t at = 0; at < stream.size(); at += step) {
            reader.add(std::string_view(stream).substr(at, step));
            while (auto payload = reader.next()) got.push_back(*payload);
        }
        EXPECT_EQ(got, payloads);
        EXPECT_TRUE(reader.empty());
    }
}

TEST(Wire, AMessageCutShortOrLengthenedIsRefused) {
    for (const Message& message : every_kind_of_message()) {
        const std::string whole = payload_of(frame(message));
        SCOPED_TRACE(whole.substr(0, 1));
        for (std::size_t length = 0; length < whole.size(); length += (length < 64 ? 1 : 997))
            EXPECT_THROW(read_message(std::string_view(whole).substr(0, length)), WireError) << length;
        EXPECT_THROW(read_message(whole + '\0'), WireError);
    }
    const std::string request = payload_of(frame(odd_request()));
    for (std::size_t length = 0; length < request.size(); ++length)
        EXPECT_THROW(read_request(std::string_view(request).substr(0, length)), WireError) << length;
}

TEST(Wire, GarbageIsRefused) {
    const std::string progress = payload_of(frame(Progress{1, "x"}));
    std::string bad_failure = payload_of(frame(Failure{FailureKind::other, "x"}));
    bad_failure[1] = static_cast<char>(200);  // no such kind
    std::string huge_list = payload_of(frame(TestResult("u", "t", "i", 200, {}, "A", "c", "s", {"MARKER"})));
    // The list's count stands before its first text's length.
    const std::size_t count_at = huge_list.find("MARKER") - 16;
    for (int i = 0; i < 8; ++i) huge_list[count_at + static_cast<std::size_t>(i)] = static_cast<char>(0xff);
    std::string bad_truth = payload_of(frame(TestResult("u", "t", "i", 200, {}, "A", "c", "s", {"MARKER"})));
    // latency_measured, the first truth value, follows the eleven numbers.
    bad_truth[1 + 9 + 9 + 9 + 8 + 11 * 8] = 2;
    struct Case {
        const char* what;
        std::string payload;
    };
    const Case cases[] = {
        {"empty", ""},
        {"unknown tag", std::string("\x7f", 1)},
        {"a request where a message belongs", payload_of(frame(odd_request()))},
        {"unknown failure kind", bad_failure},
        {"a progress value beyond an int", std::string("\x02", 1) + std::string(8, '\x7f') + progress.substr(9)},
        {"a list longer than its message", huge_list},
        {"a truth value that is neither", bad_truth},
    };
    for (const Case& c : cases) EXPECT_THROW(read_message(c.payload), WireError) << c.what;
    EXPECT_THROW(read_request(progress), WireError);
}

TEST(Wire, AFrameLongerThanAnyMessageIsRefusedBeforeItArrives) {
    FrameReader reader;
    reader.add(std::string("\xff\xff\xff\x7f", 4));
    EXPECT_THROW(reader.next(), WireError);
}

}  // namespace
}  // namespace quorvane::wire

// run_test against loopback servers: what a successful test returns, what the
// client undoes before counting, redirects, connection reuse and failures.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "engine_fixture.h"

namespace quorvane::engine_tests {
namespace {

using namespace std::chrono_literals;
using testing::HasSubstr;
using testing::MatchesRegex;
using testing::StartsWith;

// The message of the TestFailed that run_test must raise ("" otherwise).
std::string failure_of(SpeedTester& tester, const std::string& url, ProgressLog* log = nullptr) {
    try {
        tester.run_test(url, log ? log->callback() : ProgressCallback{});
    } catch (const TestFailed& failure) {
        return failure.what();
    } catch (const std::exception& other) {
        ADD_FAILURE() << "expected TestFailed, got another error: " << other.what();
        return "";
    }
    ADD_FAILURE() << "expected TestFailed, the test succeeded";
    return "";
}

void expect_user_failure(const std::string& message) {
    EXPECT_THAT(message, StartsWith("Test failed: "));
    EXPECT_GT(message.size(), std::string("Test failed: ").size()) << "no reason after the prefix";
}

TEST(RunTest, PlainHttpFillsEveryField) {
    const std::string body = ts::filler(300 * 1024);
    // Dripped over about half a second so the timings have something to measure.
    ts::LoopbackServer server(ts::slow_body(page(body), 16 * 1024, 25ms));
    ts::AcceptOnlyListener probes;
    SpeedTester tester(loopback_options(server, probes.port()));

    const std::string before = local_time_text();
    const TestResult result = tester.run_test("http://localhost/full?x=1");
    const std::string after = local_time_text();

    EXPECT_EQ(result.url, "http://localhost/full?x=1");
    EXPECT_THAT(result.timestamp, MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}"));
    // The fixed-width pattern orders like time, so this checks local time now.
    EXPECT_LE(before, result.timestamp);
    EXPECT_LE(result.timestamp, after);
    EXPECT_EQ(result.ip_address, "127.0.0.1");
    EXPECT_EQ(result.status_code, 200);
    EXPECT_EQ(result.server_info, "QuorvaneLoopback/1.0");

    const SpeedMetrics& m = result.metrics;
    EXPECT_GT(m.dns_time_ms, 0.0);
    EXPECT_TRUE(probes.wait_for_accepted(3));
    EXPECT_EQ(probes.accepted_count(), 3);
    EXPECT_GT(m.latency_ms, 0.0);
    EXPECT_GE(m.jitter_ms, 0.0);
    // Spread of three samples can never exceed three times their mean.
    EXPECT_LE(m.jitter_ms, 3 * m.latency_ms);
    EXPECT_GT(m.connect_time_ms, 0.0);
    EXPECT_GT(m.ttfb_ms, 0.0);
    EXPECT_LE(m.ttfb_ms, m.total_time_ms);
    EXPECT_GE(m.total_time_ms, m.connect_time_ms);
    EXPECT_DOUBLE_EQ(m.page_size_mb, static_cast<double>(body.size()) / MIB);

    // The download clock runs from headers-in to body end, which is the
    // stretch between connect_time_ms and total_time_ms.
    const double expected_speed =
        SpeedTester::calculate_speed(static_cast<double>(body.size()), (m.total_time_ms - m.connect_time_ms) / 1000);
    EXPECT_GT(m.download_speed_mbps, 0.0);
    EXPECT_NEAR(m.download_speed_mbps, expected_speed, expected_speed * 0.1);

    EXPECT_EQ(m.upload_speed_mbps, 0.0);
    EXPECT_EQ(m.ssl_time_ms, 0.0);
    EXPECT_EQ(m.requests_per_second, 0.0);
    expect_graded_from_metrics(result);

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/full?x=1");
    EXPECT_EQ(requests[0].header("Host"), "localhost");
    EXPECT_EQ(requests[0].header("User-Agent"), "Quorvane/2.0");
    EXPECT_EQ(requests[0].header("Accept-Encoding"), "gzip, deflate, br");
    EXPECT_EQ(requests[0].header("Connection"), "keep-alive");
}

TEST(RunTest, WaitBeforeHeadersShowsInTtfbAndConnectTime) {
    ts::LoopbackServer server(ts::delay_headers(page("late"), 300ms));
    ts::AcceptOnlyListener probes;
    SpeedTester tester(quick_options(server, probes.port()));
    const TestResult result = tester.run_test(localhost_url(server));
    EXPECT_GE(result.metrics.ttfb_ms, 300.0);
    EXPECT_GE(result.metrics.connect_time_ms, 300.0);
    EXPECT_GE(result.metrics.total_time_ms, result.metrics.connect_time_ms);
}

struct ServerHeaderCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<std::string> expected;
};

class ServerInfo : public testing::TestWithParam<ServerHeaderCase> {};

TEST_P(ServerInfo, ComesFromTheServerHeader) {
    ts::Response response = page("body", "");
    for (const auto& [name, value] : GetParam().headers) response.header(name, value);
    ts::LoopbackServer server(ts::serve(response));
    ts::AcceptOnlyListener probes;
    SpeedTester tester(quick_options(server, probes.port()));
    EXPECT_EQ(tester.run_test(localhost_url(server)).server_info, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    RunTest, ServerInfo,
    testing::Values(ServerHeaderCase{"named", {{"Server", "nginx/1.25.3"}}, "nginx/1.25.3"},
                    ServerHeaderCase{"lower_case_name", {{"server", "lower/1"}}, "lower/1"},
                    ServerHeaderCase{"upper_case_name", {{"SERVER", "Upper Server"}}, "Upper Server"},
                    ServerHeaderCase{"absent", {{"X-Powered-By", "Nothing"}}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

struct BodyCase {
    const char* name;
    int status;
    std::string body;
    ts::Framing framing;
};

class StatusAndBody : public testing::TestWithParam<BodyCase> {};

TEST_P(StatusAndBody, IsMeasuredAndGraded) {
    const BodyCase& c = GetParam();
    ts::Response response = page(c.body);
    response.status = c.status;
    response.framing = c.framing;
    response.chunk_size = 1000;
    ts::LoopbackServer server(ts::serve(response));
    ts::AcceptOnlyListener probes;
    SpeedTester tester(quick_options(server, probes.port()));

    const TestResult result = tester.run_test(localhost_url(server, "/status"));
    EXPECT_EQ(result.status_code, c.status);
    EXPECT_DOUBLE_EQ(result.metrics.page_size_mb, static_cast<double>(c.body.size()) / MIB);
    EXPECT_EQ(result.details.network_bytes, c.body.size());
    // Every body here is too small to time.
    EXPECT_FALSE(result.metrics.download_measured);
    EXPECT_EQ(result.metrics.download_speed_mbps, 0.0);
    EXPECT_EQ(result.server_info, "QuorvaneLoopback/1.0");
    EXPECT_EQ(result.ip_address, "127.0.0.1");
    EXPECT_EQ(result.status_reason, ts::reason_phrase(c.status));
    if (c.status < 400) expect_graded_from_metrics(result);
}

INSTANTIATE_TEST_SUITE_P(
    RunTest, StatusAndBody,
    testing::Values(BodyCase{"ok", 200, "<html>hello</html>", ts::Framing::content_length},
                    BodyCase{"not_found", 404, "<h1>Not Found</h1>", ts::Framing::content_length},
                    BodyCase{"server_error", 500, "oops", ts::Framing::content_length},
                    BodyCase{"empty", 200, "", ts::Framing::content_length},
                    BodyCase{"empty_not_found", 404, "", ts::Framing::content_length},
                    BodyCase{"empty_chunked", 200, "", ts::Framing::chunked},
                    BodyCase{"chunked_counts_payload_only", 200, ts::filler(50000), ts::Framing::chunked},
                    BodyCase{"ends_at_close", 200, ts::filler(20000), ts::Framing::until_close}),
    [](const auto& info) { return std::string(info.param.name); });

class ContentCoding : public testing::TestWithParam<const char*> {};

TEST_P(ContentCoding, BytesAreCountedAsTheyCrossTheNetwork) {
    const std::string coding = GetParam();
    if (coding == "br" && !ts::brotli_available()) GTEST_SKIP() << "no brotli encoder in this build";
    const std::string plain = ts::filler(200000);
    ts::Response response = ts::encoded(plain, coding);
    response.header("Server", "Coder");
    ASSERT_LT(response.body.size(), plain.size() / 4) << "the coding must change the size for this to show";
    ts::LoopbackServer server(ts::serve(response));
    ts::AcceptOnlyListener probes;
    SpeedTester tester(quick_options(server, probes.port()));

    const TestResult result = tester.run_test(localhost_url(server, "/coded"));
    EXPECT_EQ(result.status_code, 200);
    EXPECT_DOUBLE_EQ(result.metrics.page_size_mb, static_cast<double>(response.body.size()) / MIB);
    EXPECT_EQ(result.details.network_bytes, response.body.size());
    EXPECT_EQ(result.details.content_encoding, coding);
    EXPECT_EQ(result.details.decoded_bytes, plain.size()) << "decoded from the copy kept, after the transfer";
}

INSTANTIATE_TEST_SUITE_P(RunTest, ContentCoding, testing::Values("gzip", "deflate", "br"));

// One test of a server that gives `response` to every request, its
// Content-Type replaced by `content_type`.
TestResult test_of(ts::Response response, const char* content_type, bool document_only) {
    std::erase_if(response.headers, [](const auto& header) { return header.first == "Content-Type"; });
    response.header("Content-Type", content_type);
    ts::LoopbackServer server(ts::serve(response));
    ts::AcceptOnlyListener probes;
    EngineOptions options = quick_options(server, probes.port());
    options.document_only = document_only;
    SpeedTester tester(options);
    return tester.run_test(localhost_url(server, "/d"));
}

struct DecodedCase {
    const char* name;
    const char* coding;       // the Content-Encoding sent; empty: none
    bool corrupt;             // a body that is not in that coding
    bool document_only;
    const char* content_type;
    bool known;               // the decoded size is known
};

class DecodedSize : public testing::TestWithParam<DecodedCase> {};

TEST_P(DecodedSize, IsCountedOrLeftUnknown) {
    const DecodedCase& c = GetParam();
    const std::string plain = ts::filler(50000);
    ts::Response response;
    if (std::string_view(c.coding).empty()) {
        response.body = plain;
    } else if (c.corrupt) {
        response.body = "this was never " + std::string(c.coding) + " " + plain.substr(0, 2000);
        response.header("Content-Encoding", c.coding);
    } else {
        response = ts::encoded(plain, c.coding);
    }
    const TestResult result = test_of(response, c.content_type, c.document_only);
    EXPECT_EQ(result.details.network_bytes, response.body.size());
    if (c.known) {
        EXPECT_EQ(result.details.decoded_bytes, plain.size());
    } else {
        EXPECT_FALSE(result.details.decoded_bytes.has_value()) << *result.details.decoded_bytes;
    }
}

INSTANTIATE_TEST_SUITE_P(
    RunTest, DecodedSize,
    testing::Values(DecodedCase{"plain", "", false, false, "text/plain", true},
                    DecodedCase{"gzip_page_alone", "gzip", false, true, "text/html", true},
                    DecodedCase{"gzip_not_a_page", "gzip", false, false, "application/json", true},
                    DecodedCase{"corrupt_gzip", "gzip", true, false, "text/plain", false},
                    DecodedCase{"coding_unknown_here", "zstd", true, true, "text/plain", false}),
    [](const auto& info) { return std::string(info.param.name); });

struct SizingCase {
    const char* name;
    const char* content_type;
    const char* coding;  // empty: none
    std::size_t size;
    int status;
    bool document_only;
    bool sized;  // the result's details carry gzip's and brotli's sizes
};

class UncompressedText : public testing::TestWithParam<SizingCase> {};

// With no page measured, the engine sizes a text body sent without a coding
// itself; a page sizes its own document, with its resources.
TEST_P(UncompressedText, IsSizedWhenNoPageFollows) {
    const SizingCase& c = GetParam();
    const std::string plain = ts::filler(c.size);
    ts::Response response = std::string_view(c.coding).empty() ? ts::Response{} : ts::encoded(plain, c.coding);
    if (std::string_view(c.coding).empty()) response.body = plain;
    response.status = c.status;
    const TestResult result = test_of(response, c.content_type, c.document_only);
    EXPECT_EQ(result.details.content_type, c.content_type);
    EXPECT_EQ(result.details.gzip_bytes.has_value(), c.sized);
    EXPECT_EQ(result.details.brotli_bytes.has_value(), c.sized);
    if (c.sized) {
        EXPECT_LT(*result.details.gzip_bytes, plain.size() / 2);
        EXPECT_LT(*result.details.brotli_bytes, plain.size() / 2);
    }
}

INSTANTIATE_TEST_SUITE_P(
    RunTest, UncompressedText,
    testing::Values(SizingCase{"json", "application/json", "", 100'000, 200, false, true},
                    SizingCase{"page_tested_alone", "text/html", "", 100'000, 200, true, true},
                    SizingCase{"page_sized_by_its_page", "text/html", "", 100'000, 200, false, false},
                    SizingCase{"already_coded", "application/json", "gzip", 100'000, 200, false, false},
                    SizingCase{"not_text", "image/png", "", 100'000, 200, false, false},
                    SizingCase{"error_answer", "application/json", "", 100'000, 404, false, false},
                    SizingCase{"within_a_packet", "application/json", "", 1'000, 200, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// /start -> /middle -> http://localhost/final, each hop with its own Server.
ts::Router redirect_chain(std::string final_body) {
    return [final_body](const ts::Request& request) {
        if (request.target == "/start") return ts::redirect(302, "/middle").header("Server", "hop-one");
        if (request.target == "/middle")
            return ts::redirect(301, "http://localhost/final").header("Server", "hop-two");
        ts::Response final = page(final_body, "final-server");
        if (request.target != "/final") final.status = 404;
        return final;
    };
}

TEST(RunTest, RedirectsAreFollowedAndTheFinalResponseMeasured) {
    const std::string body = ts::filler(12345);
    ts::LoopbackServer server(ts::serve(redirect_chain(body)));
    ts::AcceptOnlyListener probes;
    SpeedTester tester(quick_options(server, probes.port()));
    ProgressLog log;

    const TestResult result = tester.run_test("http://localhost/start", log.callback());
    EXPECT_EQ(result.url, "http://localhost/start");
    EXPECT_EQ(result.status_code, 200);
    EXPECT_EQ(result.server_info, "final-server");
    EXPECT_DOUBLE_EQ(result.metrics.page_size_mb, static_cast<double>(body.size()) / MIB);

    std::vector<std::string> targets;
    for (const auto& request : server.requests()) targets.push_back(request.target);
    EXPECT_EQ(targets, (std::vector<std::string>{"/start", "/middle", "/final"}));
    // Headers are "in" once, for the final response only.
    EXPECT_EQ(std::count(log.events.begin(), log.events.end(), Event{40, "Downloading content..."}), 1);
}

TEST(RunTest, InterimResponseIsNotTheFinalOne) {
    const std::string body = ts::filler(5000);
    ts::LoopbackServer server([body](ts::Connection& connection) {
        if (!connection.read_request()) return;
        connection.write("HTTP/1.1 103 Early Hints\r\nServer: early\r\nLink: </a.css>; rel=preload\r\n\r\n");
        connection.write(ts::serialize(page(body, "final")));
    });
    ts::AcceptOnlyListener probes;
    SpeedTester tester(quick_options(server, probes.port()));
    ProgressLog log;

    const TestResult result = tester.run_test(localhost_url(server), log.callback());
    EXPECT_EQ(result.status_code, 200);
    EXPECT_EQ(result.server_info, "final");
    EXPECT_DOUBLE_EQ(result.metrics.page_size_mb, static_cast<double>(body.size()) / MIB);
    EXPECT_EQ(std::count(log.events.begin(), log.events.end(), Event{40, "Downloading content..."}), 1);
}

class RedirectTarget : public testing::TestWithParam<const char*> {};

TEST_P(RedirectTarget, OutsideHttpIsRefused) {
    ts::LoopbackServer server(ts::serve(ts::redirect(302, GetParam())));
    ts::AcceptOnlyListener probes;
    SpeedTester tester(quick_options(server, probes.port()));
    expect_user_failure(failure_of(tester, localhost_url(server, "/away")));
}

INSTANTIATE_TEST_SUITE_P(RunTest, RedirectTarget,
                         testing::Values("ftp://localhost/file", "file:///etc/hostname", "gopher://localhost/",
                                         "dict://localhost/x"));

TEST(RunTest, EndlessRedirectFails) {
    ts::LoopbackServer server(ts::serve(ts::redirect(302, "/again")));
    ts::AcceptOnlyListener probes;
    EngineOptions options = quick_options(server, probes.port());
    options.max_redirects = 5;
    SpeedTester tester(options);
    expect_user_failure(failure_of(tester, localhost_url(server, "/again")));
    // The first request and then max_redirects more, not endlessly many.
    EXPECT_EQ(server.requests().size(), 6u);
}

TEST(RunTest, HttpsWithTheTestCa) {
    const std::string body = ts::filler(40000);
    ts::LoopbackServer server(ts::serve(page(body, "tls-server")), ts::TestCertificates::shared().server());
    ts::AcceptOnlyListener probes;
    SpeedTester tester(quick_options(server, probes.port()));

    const TestResult result = tester.run_test("https://localhost/secure");
    EXPECT_EQ(result.url, "https://localhost/secure");
    EXPECT_EQ(result.status_code, 200);
    EXPECT_EQ(result.ip_address, "127.0.0.1");
    EXPECT_EQ(result.server_info, "tls-server");
    EXPECT_DOUBLE_EQ(result.metrics.page_size_mb, static_cast<double>(body.size()) / MIB);
    EXPECT_GT(result.metrics.connect_time_ms, 0.0);
    expect_graded_from_metrics(result);
}

TEST(RunTest, HostWithoutSchemeIsTestedOverHttps) {
    ts::LoopbackServer server(ts::serve(page("secure by default")), ts::TestCertificates::shared().server());
    ts::AcceptOnlyListener probes;
    SpeedTester tester(quick_options(server, probes.port()));
    const TestResult result = tester.run_test("localhost/path");
    EXPECT_EQ(result.url, "https://localhost/path");
    EXPECT_EQ(result.status_code, 200);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].target, "/path");
}

TEST(RunTest, TestCaIsNotTrustedWithoutBeingNamed) {
    ts::LoopbackServer server(ts::serve(page("x")), ts::TestCertificates::shared().server());
    ts::AcceptOnlyListener probes;
    EngineOptions options = quick_options(server, probes.port());
    options.ca_file.clear();
    SpeedTester tester(options);
    expect_user_failure(failure_of(tester, "https://localhost/"));
}

struct BadCertificateCase {
    const char* name;
    const ts::TlsIdentity& (ts::TestCertificates::*identity)() const;
};

class BadCertificate : public testing::TestWithParam<BadCertificateCase> {};

TEST_P(BadCertificate, IsRejected) {
    const auto& certificates = ts::TestCertificates::shared();
    ts::LoopbackServer server(ts::serve(page("should not be read")), (certificates.*GetParam().identity)());
    ts::AcceptOnlyListener probes;
    SpeedTester tester(quick_options(server, probes.port()));
    ProgressLog log;
    expect_user_failure(failure_of(tester, "https://localhost/", &log));
    EXPECT_TRUE(server.requests().empty()) << "a request went out over a rejected connection";
    EXPECT_EQ(log.index_of("Downloading content..."), -1);
}

INSTANTIATE_TEST_SUITE_P(
    RunTest, BadCertificate,
    testing::Values(BadCertificateCase{"self_signed", &ts::TestCertificates::self_signed},
                    BadCertificateCase{"wrong_name", &ts::TestCertificates::wrong_name},
                    BadCertificateCase{"expired", &ts::TestCertificates::expired}),
    [](const auto& info) { return std::string(info.param.name); });

struct BrokenCase {
    const char* name;
    std::function<ts::Handler()> handler;
    bool response_bytes_arrive;
};

class BrokenResponse : public testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenResponse, FailsTheTest) {
    ts::LoopbackServer server(GetParam().handler());
    ts::AcceptOnlyListener probes;
    SpeedTester tester(quick_options(server, probes.port()));
    expect_user_failure(failure_of(tester, localhost_url(server)));
    // Once the server has answered anything, the request is not sent again.
    if (GetParam().response_bytes_arrive) {
        EXPECT_EQ(server.accepted_count(), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    RunTest, BrokenResponse,
    testing::Values(BrokenCase{"content_length_longer_than_body",
                               [] { return ts::short_body(page(ts::filler(1000)), 100000); }, true},
                    BrokenCase{"close_after_headers", [] { return ts::close_after_headers(page(ts::filler(5000))); },
                               true},
                    BrokenCase{"not_http", [] { return ts::raw_reply("SSH-2.0-OpenSSH_9.2\r\n\r\n"); }, true},
                    BrokenCase{"broken_chunk_size",
                               [] {
                                   return ts::raw_reply(
                                       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\nzz\r\n");
                               },
                               true},
                    BrokenCase{"reset_at_once", [] { return ts::reset_on_accept(); }, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RunTest, NameThatDoesNotResolveFailsNamingTheHost) {
    EngineOptions options;
    options.probe_timeout = 500ms;
    options.request_timeout = 5s;
    options.probe_pause = 1ms;
    SpeedTester tester(options);
    ProgressLog log;
    const std::string message = failure_of(tester, "http://nonexistent.invalid/", &log);
    expect_user_failure(message);
    EXPECT_THAT(message, HasSubstr("nonexistent.invalid"));
    // The failed lookup and probes do not end the test; the GET does.
    EXPECT_NE(log.index_of("Connecting to server..."), -1);
    EXPECT_EQ(log.index_of("Downloading content..."), -1);
}

// The request time-out bounds each wait, not the transfer as a whole.
class RequestTimeout : public testing::Test {
protected:
    EngineOptions options_for(const ts::LoopbackServer& server) {
        EngineOptions options = quick_options(server, probes.port());
        options.request_timeout = 1s;
        return options;
    }
    ts::AcceptOnlyListener probes;
};

TEST_F(RequestTimeout, SteadySlowBodyLongerThanTheTimeOutSucceeds) {
    const std::string body = ts::filler(13 * 1000);
    // 13 pieces 200 ms apart: about 2.4 s in all, no single wait near 1 s.
    ts::LoopbackServer server(ts::slow_body(page(body), 1000, 200ms));
    SpeedTester tester(options_for(server));
    const TestResult result = tester.run_test(localhost_url(server));
    EXPECT_DOUBLE_EQ(result.metrics.page_size_mb, static_cast<double>(body.size()) / MIB);
    EXPECT_GE(result.metrics.total_time_ms, 2400.0);
}

TEST_F(RequestTimeout, SilenceBeforeHeadersFails) {
    ts::LoopbackServer server(ts::delay_headers(page("too late"), 5s));
    SpeedTester tester(options_for(server));
    expect_user_failure(failure_of(tester, localhost_url(server)));
}

// Five times the time-out: any bound on a single wait for data must end it.
constexpr auto STALL = 5s;
TEST_F(RequestTimeout, StallInsideTheBodyFails) {
    const std::string body = ts::filler(20000);
    ts::LoopbackServer server([body](ts::Connection& connection) {
        if (!connection.read_request()) return;
        const std::string bytes = ts::serialize(page(body));
        connection.write(std::string_view(bytes).substr(0, bytes.size() / 2));
        if (!connection.sleep_for(STALL)) return;
        connection.write(std::string_view(bytes).substr(bytes.size() / 2));
    });
    SpeedTester tester(options_for(server));
    ProgressLog log;
    expect_user_failure(failure_of(tester, localhost_url(server), &log));
    EXPECT_NE(log.index_of("Downloading content..."), -1) << "the stall was meant to come after the headers";
}

}  // namespace
}  // namespace quorvane::engine_tests

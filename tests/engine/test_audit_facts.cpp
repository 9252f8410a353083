// What the engine records for the audits beyond the phases: each redirect
// hop of the document, the TLS protocol and certificate, and whether the
// server kept the connection.

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>

#include "core/http_transfer.h"
#include "engine_fixture.h"

namespace quorvane::engine_tests {
namespace {

using namespace std::chrono_literals;

TEST(AuditFacts, EachHopOfATwoHopRedirectWithItsStatusAndTime) {
    ts::LoopbackServer server(ts::serve([](const ts::Request& request) {
        if (request.target == "/") return ts::redirect(301, "/www");
        if (request.target == "/www") return ts::redirect(302, "/home");
        return page("home");
    }));
    ts::AcceptOnlyListener probes;
    SpeedTester tester(quick_options(server, probes.port()));

    const TestResult result = tester.run_test("http://localhost/");
    const auto& hops = result.details.redirect_hops;
    ASSERT_EQ(hops.size(), 2u);
    EXPECT_EQ(hops[0].url, "http://localhost/");
    EXPECT_EQ(hops[0].status_code, 301);
    EXPECT_EQ(hops[1].url, "http://localhost/www");
    EXPECT_EQ(hops[1].status_code, 302);
    EXPECT_EQ(result.details.effective_url, "http://localhost/home");
    for (const auto& hop : hops) EXPECT_GT(hop.ms, 0.0);
    // The hops are timed on the engine's clock, libcurl's redirect time on its own.
    EXPECT_LE(hops[0].ms + hops[1].ms, result.metrics.total_time_ms);
}

TEST(AuditFacts, NoRedirectNoHops) {
    ts::LoopbackServer server(ts::serve(page("here")));
    ts::AcceptOnlyListener probes;
    SpeedTester tester(quick_options(server, probes.port()));
    EXPECT_TRUE(tester.run_test("http://localhost/").details.redirect_hops.empty());
}

TEST(AuditFacts, TheTlsVersionAndTheCertificatesExpiry) {
    const auto& certificates = ts::TestCertificates::shared();
    ts::LoopbackServer server(ts::serve(page("secure")), certificates.expiring_soon());
    ts::AcceptOnlyListener probes;
    SpeedTester tester(quick_options(server, probes.port()));

    const std::int64_t before = std::time(nullptr);
    const TestResult result = tester.run_test(localhost_url(server));
    EXPECT_EQ(result.details.tls_version, "TLSv1.3");
    ASSERT_TRUE(result.details.certificate_expiry_unix_s);
    const double days = static_cast<double>(*result.details.certificate_expiry_unix_s - before) / 86400;
    // Made 10 days ahead when the certificates were generated, at most minutes ago.
    EXPECT_NEAR(days, ts::TestCertificates::EXPIRING_SOON_DAYS, 0.1);
}

TEST(AuditFacts, PlainHttpHasNoTlsFacts) {
    ts::LoopbackServer server(ts::serve(page("plain")));
    ts::AcceptOnlyListener probes;
    SpeedTester tester(quick_options(server, probes.port()));
    const TestResult result = tester.run_test("http://localhost/");
    EXPECT_EQ(result.details.tls_version, "");
    EXPECT_FALSE(result.details.certificate_expiry_unix_s);
}

TEST(AuditFacts, TheWallClockWhenTheGetBegan) {
    // The result's timestamp is the test's end; the page's times count from
    // the GET's start, which a slow answer sets well apart from it.
    ts::LoopbackServer server(ts::delay_headers(page("late"), 400ms));
    ts::AcceptOnlyListener probes;
    SpeedTester tester(quick_options(server, probes.port()));
    const auto wall_ms = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    const std::int64_t before = wall_ms();
    const TestResult result = tester.run_test(localhost_url(server));
    const std::int64_t after = wall_ms();
    ASSERT_TRUE(result.details.started_unix_ms);
    EXPECT_GE(*result.details.started_unix_ms, before);
    EXPECT_LE(*result.details.started_unix_ms, after - 400);
}

struct KeepAliveCase {
    const char* name;
    bool close_connection;
    ts::Framing framing;
    bool closed;
};

class KeepAlive : public testing::TestWithParam<KeepAliveCase> {};

TEST_P(KeepAlive, TheServerEndingTheConnectionIsRecorded) {
    ts::Response response = page(ts::filler(3000));
    response.close_connection = GetParam().close_connection;
    response.framing = GetParam().framing;
    ts::LoopbackServer server(ts::serve(response));
    ts::AcceptOnlyListener probes;
    SpeedTester tester(quick_options(server, probes.port()));
    EXPECT_EQ(tester.run_test("http://localhost/").details.connection_closed, GetParam().closed);
}

INSTANTIATE_TEST_SUITE_P(
    Engine, KeepAlive,
    testing::Values(KeepAliveCase{"kept_alive", false, ts::Framing::content_length, false},
                    KeepAliveCase{"chunked_kept_alive", false, ts::Framing::chunked, false},
                    KeepAliveCase{"connection_close", true, ts::Framing::content_length, true},
                    KeepAliveCase{"body_until_close", true, ts::Framing::until_close, true}),
    [](const auto& info) { return std::string(info.param.name); });

struct ClosesCase {
    const char* version;
    const char* connection;
    bool length;
    const char* transfer_encoding;
    long status;
    bool closes;
};

class ClosesConnection : public testing::TestWithParam<ClosesCase> {};

TEST_P(ClosesConnection, ReadsTheHeadersAsRfc9112Does) {
    const auto& c = GetParam();
    EXPECT_EQ(closes_connection(c.version, c.connection, c.length, c.transfer_encoding, c.status), c.closes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClosesConnection,
    testing::Values(ClosesCase{"HTTP/1.1", "", true, "", 200, false}, ClosesCase{"HTTP/1.1", "Close", true, "", 200, true},
                    ClosesCase{"HTTP/1.1", "keep-alive, close", true, "", 200, true},
                    ClosesCase{"HTTP/1.1", "", false, "gzip, chunked", 200, false},
                    ClosesCase{"HTTP/1.1", "", false, "", 200, true}, ClosesCase{"HTTP/1.1", "", false, "", 304, false},
                    ClosesCase{"HTTP/1.0", "", true, "", 200, true}, ClosesCase{"HTTP/1.0", "Keep-Alive", true, "", 200, false},
                    ClosesCase{"HTTP/2", "", false, "", 200, false}));

}  // namespace
}  // namespace quorvane::engine_tests

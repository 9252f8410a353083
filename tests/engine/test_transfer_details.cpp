// Where the final GET spent its time and on what connection, and the live
// sample feed.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine_fixture.h"

namespace quorvane::engine_tests {
namespace {

using namespace std::chrono_literals;

double phase_sum(const TransferDetails& d) {
    return d.dns_ms + d.connect_ms + d.tls_ms + d.wait_ms + d.download_ms + d.redirect_ms;
}

// libcurl's transfer lies inside the engine's own connect-to-end clock.
void expect_phases_fit_the_total(const TestResult& result) {
    const TransferDetails& d = result.details;
    for (double phase : {d.dns_ms, d.connect_ms, d.tls_ms, d.wait_ms, d.download_ms, d.redirect_ms}) {
        EXPECT_GE(phase, 0.0);
    }
    EXPECT_LE(phase_sum(d), result.metrics.total_time_ms + 1.0);
    EXPECT_DOUBLE_EQ(result.metrics.ssl_time_ms, d.tls_ms);
}

struct PhaseCase {
    const char* name;
    bool tls;
};

class Phases : public testing::TestWithParam<PhaseCase> {};

TEST_P(Phases, WaitAndDownloadLandInTheirOwnPhase) {
    const std::string body = ts::filler(256 * 1024);
    // 300 ms before the headers, then the body dripped over some 300 ms.
    ts::Handler handler = [body](ts::Connection& connection) {
        if (!connection.read_request()) return;
        if (!connection.sleep_for(300ms)) return;
        const ts::Response response = page(body);
        if (!connection.write(ts::serialize_head(response))) return;
        connection.write_drip(body, 32 * 1024, 40ms);
    };
    auto server = GetParam().tls ? std::make_unique<ts::LoopbackServer>(handler, ts::TestCertificates::shared().server())
                                 : std::make_unique<ts::LoopbackServer>(handler);
    ts::AcceptOnlyListener probes;
    SpeedTester tester(quick_options(*server, probes.port()));

    const TestResult result = tester.run_test(localhost_url(*server, "/timed"));
    const TransferDetails& d = result.details;
    EXPECT_GE(d.wait_ms, 300.0);
    EXPECT_LT(d.wait_ms, result.metrics.ttfb_ms + 1.0);
    EXPECT_GE(d.download_ms, 200.0);
    if (GetParam().tls) {
        EXPECT_GT(d.tls_ms, 0.0);
    } else {
        EXPECT_EQ(d.tls_ms, 0.0);
    }
    EXPECT_EQ(d.redirect_ms, 0.0);
    EXPECT_EQ(d.redirect_count, 0);
    expect_phases_fit_the_total(result);
    // Most of the test is the wait and the download.
    EXPECT_GE(phase_sum(d), 500.0);

    EXPECT_EQ(d.http_version, "HTTP/1.1");
    EXPECT_EQ(d.remote_ip, "127.0.0.1");
    EXPECT_EQ(d.remote_port, server->port());
    EXPECT_FALSE(d.reused_connection);
    EXPECT_EQ(d.effective_url, localhost_url(*server, "/timed"));
    EXPECT_EQ(d.content_encoding, "");
    EXPECT_EQ(d.network_bytes, body.size());
}

INSTANTIATE_TEST_SUITE_P(Engine, Phases, testing::Values(PhaseCase{"http", false}, PhaseCase{"https", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TransferDetailsOf, AFollowedRedirect) {
    const std::string body = ts::filler(5000);
    ts::LoopbackServer server(ts::serve([body](const ts::Request& request) {
        if (request.target == "/old") return ts::redirect(301, "/new");
        return page(body);
    }));
    ts::AcceptOnlyListener probes;
    SpeedTester tester(quick_options(server, probes.port()));

    const TestResult result = tester.run_test("http://localhost/old");
    EXPECT_EQ(result.url, "http://localhost/old");
    EXPECT_EQ(result.details.redirect_count, 1);
    EXPECT_GT(result.details.redirect_ms, 0.0);
    EXPECT_EQ(result.details.effective_url, "http://localhost/new");
    EXPECT_EQ(result.details.network_bytes, body.size());
    // The redirect's own connection served the final hop.
    EXPECT_EQ(result.details.connect_ms, 0.0);
    expect_phases_fit_the_total(result);
}

TEST(TransferDetailsOf, ARedirectToAnotherServerHasTheFinalHopsPhases) {
    ts::LoopbackServer target(ts::delay_headers(page("there"), 200ms));
    ts::LoopbackServer first(ts::serve(ts::redirect(302, "http://elsewhere/x")));
    ts::AcceptOnlyListener probes;
    EngineOptions options = quick_options(first, probes.port());
    options.connect_to.push_back("elsewhere:80:127.0.0.1:" + std::to_string(target.port()));
    SpeedTester tester(options);

    const TestResult result = tester.run_test("http://localhost/");
    EXPECT_EQ(result.details.redirect_count, 1);
    EXPECT_EQ(result.details.remote_port, target.port());
    EXPECT_GT(result.details.connect_ms, 0.0);
    EXPECT_GE(result.details.wait_ms, 200.0);
    EXPECT_LT(result.details.redirect_ms, result.details.wait_ms);
    expect_phases_fit_the_total(result);
}

struct ReuseCase {
    const char* name;
    bool tls;
    bool fresh_connection;
    bool server_keeps_alive;
};

class SecondTest : public testing::TestWithParam<ReuseCase> {};

TEST_P(SecondTest, ReusesAKeptConnectionUnlessToldNotTo) {
    const ReuseCase& c = GetParam();
    ts::Response response = page("again");
    response.close_connection = !c.server_keeps_alive;
    auto server = c.tls ? std::make_unique<ts::LoopbackServer>(ts::serve(response),
                                                               ts::TestCertificates::shared().server())
                        : std::make_unique<ts::LoopbackServer>(ts::serve(response));
    ts::AcceptOnlyListener probes;
    EngineOptions options = quick_options(*server, probes.port());
    options.fresh_connection = c.fresh_connection;
    SpeedTester tester(options);

    const TestResult first = tester.run_test(localhost_url(*server, "/1"));
    const TestResult second = tester.run_test(localhost_url(*server, "/2"));
    EXPECT_EQ(second.status_code, 200);
    EXPECT_EQ(server->requests().size(), 2u);
    const bool reused = c.server_keeps_alive && !c.fresh_connection;
    EXPECT_FALSE(first.details.reused_connection);
    EXPECT_EQ(second.details.reused_connection, reused);
    EXPECT_EQ(server->accepted_count(), reused ? 1 : 2);
    if (reused) {
        EXPECT_EQ(second.details.connect_ms, 0.0);
        EXPECT_EQ(second.details.tls_ms, 0.0);
    } else if (c.tls) {
        EXPECT_GT(second.details.tls_ms, 0.0);
    }
    expect_phases_fit_the_total(second);
}

INSTANTIATE_TEST_SUITE_P(Engine, SecondTest,
                         testing::Values(ReuseCase{"http_kept", false, false, true},
                                         ReuseCase{"https_kept", true, false, true},
                                         ReuseCase{"http_closed_by_server", false, false, false},
                                         ReuseCase{"http_fresh", false, true, true},
                                         ReuseCase{"https_fresh", true, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TransferDetailsOf, AGzipBody) {
    const std::string plain = ts::filler(100000);
    ts::Response response = ts::encoded(plain, "gzip");
    ts::LoopbackServer server(ts::serve(response));
    ts::AcceptOnlyListener probes;
    SpeedTester tester(quick_options(server, probes.port()));

    const TestResult result = tester.run_test(localhost_url(server));
    EXPECT_EQ(result.details.content_encoding, "gzip");
    EXPECT_EQ(result.details.network_bytes, response.body.size());
    EXPECT_LT(result.details.network_bytes, plain.size());
}

using Sample = std::pair<std::uint64_t, double>;

TEST(SampleFeed, ReportsBytesAndSecondsAtMostEveryTwentyMilliseconds) {
    const std::string body = ts::filler(200 * 1024);
    ts::LoopbackServer server(ts::slow_body(page(body), 4 * 1024, 10ms));
    ts::AcceptOnlyListener probes;
    SpeedTester tester(quick_options(server, probes.port()));
    std::vector<Sample> samples;

    const TestResult result = tester.run_test(localhost_url(server), {}, {},
                                              [&samples](std::uint64_t bytes, double seconds) {
                                                  samples.emplace_back(bytes, seconds);
                                              });
    ASSERT_GE(samples.size(), 5u) << "a body dripped over half a second gives many samples";
    double previous_seconds = 0;
    std::uint64_t previous_bytes = 0;
    for (const auto& [bytes, seconds] : samples) {
        EXPECT_GE(bytes, previous_bytes);
        EXPECT_LE(bytes, body.size());
        // The engine spaces them by its own clock, from which the seconds come.
        EXPECT_GE(seconds - previous_seconds, 0.020 - 1e-9);
        previous_bytes = bytes;
        previous_seconds = seconds;
    }
    EXPECT_LE(samples.back().second, (result.metrics.total_time_ms - result.metrics.connect_time_ms) / 1000 + 0.001);
}

TEST(SampleFeed, ANoBodyTestGivesNoSample) {
    ts::LoopbackServer server(ts::serve(page("")));
    ts::AcceptOnlyListener probes;
    SpeedTester tester(quick_options(server, probes.port()));
    int calls = 0;
    tester.run_test(localhost_url(server), {}, {}, [&calls](std::uint64_t, double) { ++calls; });
    EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace quorvane::engine_tests

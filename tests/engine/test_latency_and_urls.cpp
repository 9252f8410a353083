// Connect probes on the URL's host and port, scheme spellings, the URL
// splitter's brackets.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine_fixture.h"

namespace quorvane::engine_tests {
namespace {

using namespace std::chrono_literals;
using testing::StartsWith;

struct ProbeCase {
    const char* name;
    std::string url;
    int expected_probes;  // successful connects the listener sees
};

class MeasureLatency : public testing::TestWithParam<ProbeCase> {};

TEST_P(MeasureLatency, ProbesTheUrlsHostOnTheProbePort) {
    ts::AcceptOnlyListener listener;
    EngineOptions options;
    options.probe_port = listener.port();
    options.probe_timeout = 1s;
    SpeedTester tester(options);

    const auto [latency, jitter] = tester.measure_latency(GetParam().url);
    if (GetParam().expected_probes == 0) {
        EXPECT_EQ(latency, 0.0);
        EXPECT_EQ(jitter, 0.0);
    } else {
        EXPECT_GT(latency, 0.0);
        EXPECT_GE(jitter, 0.0);
        EXPECT_LE(jitter, 3 * latency);
        EXPECT_TRUE(listener.wait_for_accepted(GetParam().expected_probes));
    }
    EXPECT_EQ(listener.accepted_count(), GetParam().expected_probes);
}

INSTANTIATE_TEST_SUITE_P(
    Engine, MeasureLatency,
    testing::Values(ProbeCase{"name", "http://localhost/", 3}, ProbeCase{"address", "https://127.0.0.1/a?b#c", 3},
                    ProbeCase{"no_path", "https://localhost", 3},
                    // The host without its port and user information.
                    ProbeCase{"with_port", "http://127.0.0.1:8080/", 3},
                    ProbeCase{"with_user", "http://user:secret@localhost/", 3},
                    ProbeCase{"ipv4_host_in_brackets_is_no_host", "http://[127.0.0.1]/", 0},
                    ProbeCase{"no_authority", "localhost", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Engine, NoListenerGivesNoLatency) {
    ts::RefusingPort refusing;
    EngineOptions options;
    options.probe_port = refusing.port();
    SpeedTester tester(options);
    EXPECT_EQ(tester.measure_latency("http://localhost/"), std::make_pair(0.0, 0.0));
}

TEST(Engine, OneSuccessfulProbeHasNoJitter) {
    // Refuses after the first accept, so the second and third probes fail.
    ts::AcceptOnlyListener listener(1);
    EngineOptions options;
    options.probe_port = listener.port();
    SpeedTester tester(options);
    const auto [latency, jitter] = tester.measure_latency("http://127.0.0.1/");
    EXPECT_EQ(listener.accepted_count(), 1);
    EXPECT_GT(latency, 0.0);
    EXPECT_EQ(jitter, 0.0);
}

TEST(Engine, ProbesPauseAfterEachSuccess) {
    ts::AcceptOnlyListener listener;
    EngineOptions options;
    options.probe_port = listener.port();
    SpeedTester tester(options);
    const auto start = Clock::now();
    tester.measure_latency("http://localhost/");
    EXPECT_GE(Clock::now() - start, 300ms);
}

// The probes follow the GET to the URL's port, so they time the very service
// the test fetches from.
class PortInTheUrl : public testing::TestWithParam<bool> {};

TEST_P(PortInTheUrl, LookupAndProbesSeeTheHostAndTheProbesThePort) {
    const bool tls = GetParam();
    const std::string body = ts::filler(3000);
    auto server = tls ? std::make_unique<ts::LoopbackServer>(ts::serve(page(body)),
                                                             ts::TestCertificates::shared().server())
                      : std::make_unique<ts::LoopbackServer>(ts::serve(page(body)));
    EngineOptions options;
    options.probe_pause = 1ms;
    if (tls) options.ca_file = ts::TestCertificates::shared().ca_file();
    SpeedTester tester(options);

    const std::string url = server->base_url() + "/page";
    const TestResult result = tester.run_test(url);
    EXPECT_EQ(result.url, url);
    EXPECT_EQ(result.ip_address, "127.0.0.1");
    EXPECT_GT(result.metrics.dns_time_ms, 0.0);
    EXPECT_TRUE(result.metrics.latency_measured);
    EXPECT_GT(result.metrics.latency_ms, 0.0);
    EXPECT_EQ(result.status_code, 200);
    EXPECT_DOUBLE_EQ(result.metrics.page_size_mb, static_cast<double>(body.size()) / MIB);
    // Three probes and the GET, all on the URL's port.
    EXPECT_TRUE(server->wait_for_accepted(4));
    EXPECT_EQ(server->accepted_count(), 4);
    EXPECT_EQ(server->requests().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Engine, PortInTheUrl, testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "https" : "http"); });

struct SchemeCase {
    const char* name;
    std::string typed;
    std::string tested;
};

class SchemeSpelling : public testing::TestWithParam<SchemeCase> {};

TEST_P(SchemeSpelling, IsReadWithoutRegardToCaseAndWrittenInLowerCase) {
    ts::LoopbackServer http(ts::serve(page("plain")));
    ts::LoopbackServer https(ts::serve(page("secure")), ts::TestCertificates::shared().server());
    ts::AcceptOnlyListener probes;
    EngineOptions options;
    options.connect_to = {"localhost:80:127.0.0.1:" + std::to_string(http.port()),
                          "localhost:443:127.0.0.1:" + std::to_string(https.port())};
    options.ca_file = ts::TestCertificates::shared().ca_file();
    options.probe_port = probes.port();
    options.probe_pause = 1ms;
    SpeedTester tester(options);

    const TestResult result = tester.run_test(GetParam().typed);
    EXPECT_EQ(result.url, GetParam().tested);
    EXPECT_EQ(result.status_code, 200);
    EXPECT_EQ(result.ip_address, "127.0.0.1");
    const bool secure = GetParam().tested.starts_with("https://");
    EXPECT_EQ(https.requests().size(), secure ? 1u : 0u);
    EXPECT_EQ(http.requests().size(), secure ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Engine, SchemeSpelling,
    testing::Values(SchemeCase{"lower_http", "http://localhost/p", "http://localhost/p"},
                    SchemeCase{"upper_http", "HTTP://localhost/p", "http://localhost/p"},
                    SchemeCase{"mixed_https", "hTtPs://localhost/p", "https://localhost/p"},
                    // Only the scheme changes case; the rest is tested as typed.
                    SchemeCase{"upper_https_and_path", "HTTPS://localhost/P?Q=1", "https://localhost/P?Q=1"},
                    SchemeCase{"no_scheme", "localhost/p", "https://localhost/p"}),
    [](const auto& info) { return std::string(info.param.name); });

class UnbalancedBracket : public testing::TestWithParam<const char*> {};

TEST_P(UnbalancedBracket, FailsBeforeAnyTrafficWithTheSplittersError) {
    // Any GET, whatever its host, would be routed to this server.
    ts::LoopbackServer server(ts::serve(page("must not be fetched")));
    ts::AcceptOnlyListener probes;
    EngineOptions options;
    options.connect_to = {"::127.0.0.1:" + std::to_string(server.port())};
    options.probe_port = probes.port();
    SpeedTester tester(options);
    ProgressLog log;

    try {
        tester.run_test(GetParam(), log.callback());
        FAIL() << "expected UrlSplitError";
    } catch (const UrlSplitError& error) {
        EXPECT_THAT(error.what(), testing::Not(StartsWith("Test failed: ")));
        EXPECT_STRNE(error.what(), "");
    } catch (const std::exception& other) {
        FAIL() << "expected UrlSplitError, got: " << other.what();
    }
    EXPECT_EQ(log.events, (std::vector<Event>{{10, "Resolving DNS..."}}));
    EXPECT_EQ(server.accepted_count(), 0);
    EXPECT_EQ(probes.accepted_count(), 0);
}

INSTANTIATE_TEST_SUITE_P(Engine, UnbalancedBracket,
                         testing::Values("http://[::1/", "https://[::1/index.html", "http://::1]/", "[::1",
                                         "http://localhost[/", "https://user@[fe80::1/?q=1"));

TEST(Engine, BalancedBracketsAreNoSplitError) {
    // An IPv6 literal splits fine; the probes and lookup then just fail
    // (nothing listens on ::1 here).
    EngineOptions options;
    options.request_timeout = 5s;
    options.probe_timeout = 500ms;
    options.probe_pause = 1ms;
    ts::RefusingPort refusing;
    options.probe_port = refusing.port();
    SpeedTester tester(options);
    try {
        tester.run_test("http://[::1]:" + std::to_string(refusing.port()) + "/");
    } catch (const TestFailed& failure) {
        EXPECT_THAT(failure.what(), StartsWith("Test failed: "));
    } catch (const UrlSplitError& error) {
        FAIL() << "balanced brackets rejected: " << error.what();
    }
}

}  // namespace
}  // namespace quorvane::engine_tests

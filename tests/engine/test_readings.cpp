// Readings that must say what was measured: the lookup and probes on the
// GET's own host (international and IPv6-only names included), the latency
// of the connect alone, readings not made, timed downloads and error pages.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <thread>
#include <clocale>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "support/loopback_only_state.h"

namespace quorvane::engine_tests {
namespace {

using namespace std::chrono_literals;
namespace lo = quorvane::loopback_only;

// libcurl converts international names from the locale's encoding, as in the window.
const bool utf8_locale = std::setlocale(LC_ALL, "C.UTF-8") != nullptr;

class AliasedNames : public testing::Test {
protected:
    void SetUp() override { lo::Lookups::shared().clear(); }
    void TearDown() override { lo::Lookups::shared().clear(); }

    // Every GET goes to `server`, the probes to their own listener.
    EngineOptions options_for(const ts::LoopbackServer& server) const {
        EngineOptions options;
        options.connect_to = {"::127.0.0.1:" + std::to_string(server.port())};
        options.probe_port = probes.port();
        options.probe_pause = 1ms;
        options.probe_timeout = 500ms;
        return options;
    }

    static bool was_looked_up(const std::string& name) {
        const auto names = lo::Lookups::shared().names();
        return std::find(names.begin(), names.end(), name) != names.end();
    }

    ts::AcceptOnlyListener probes;
};

struct LookupCase {
    const char* name;
    std::string typed_host;   // as in the URL
    std::string dns_name;     // what the resolver must be asked
    std::string address;      // what the alias answers with
    std::string ip_address;   // the result's address
};

class HostLookup : public AliasedNames, public testing::WithParamInterface<LookupCase> {};

TEST_P(HostLookup, AsksForTheGetsHostAndShowsItsAddress) {
    ASSERT_TRUE(utf8_locale);
    const LookupCase& c = GetParam();
    lo::Lookups::shared().alias(c.dns_name, {c.address});
    ts::LoopbackServer server(ts::serve(page("found")));
    SpeedTester tester(options_for(server));

    const TestResult result = tester.run_test("http://user@" + c.typed_host + ":8080/page");
    EXPECT_EQ(result.status_code, 200);
    EXPECT_EQ(result.ip_address, c.ip_address);
    EXPECT_GT(result.metrics.dns_time_ms, 0.0);
    EXPECT_TRUE(was_looked_up(c.dns_name));
    for (const std::string& name : lo::Lookups::shared().names()) {
        EXPECT_EQ(name.find_first_of("@:[]\x80\xff"), std::string::npos) << "looked up as written: " << name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Engine, HostLookup,
    testing::Values(LookupCase{"plain", "shop.test", "shop.test", "127.0.0.1", "127.0.0.1"},
                    LookupCase{"international", "b\xc3\xbc" "cher.test", "xn--bcher-kva.test", "127.0.0.1",
                               "127.0.0.1"},
                    // No IPv4 address: the first IPv6 one in its standard form.
                    LookupCase{"ipv6_only", "six.test", "six.test", "::1", "::1"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AliasedNames, LatencyIsTheConnectWithoutTheLookup) {
    // A resolver that takes 400 ms for every answer, as one without a cache.
    lo::Lookups::shared().alias("slow-resolver.test", {"127.0.0.1", 400ms});
    ts::LoopbackServer server(ts::serve(page("near")));
    SpeedTester tester(options_for(server));

    const TestResult result = tester.run_test("http://slow-resolver.test/");
    EXPECT_TRUE(probes.wait_for_accepted(3));
    EXPECT_TRUE(result.metrics.latency_measured);
    // A loopback connect takes well under a millisecond; each sample with
    // its lookup would be above 400.
    EXPECT_LT(result.metrics.latency_ms, 200.0);
    // The lookup step is the one that times the resolution.
    EXPECT_GE(result.metrics.dns_time_ms, 400.0);
}

TEST_F(AliasedNames, LatencyLeavesOutAnAddressThatNeverAnswered) {
    // The name's first address drops every connect, as a broken route (often
    // IPv6) does; the second one answers at once.
    ts::UnansweredPort unanswered(probes.port());
    lo::Lookups::shared().alias("dual.test", {"127.0.0.2", 0ms, {"127.0.0.1"}});
    ts::LoopbackServer server(ts::serve(page("dual")));
    SpeedTester tester(options_for(server));

    const auto started = std::chrono::steady_clock::now();
    const TestResult result = tester.run_test("http://dual.test/");
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_TRUE(probes.wait_for_accepted(3));
    EXPECT_GE(took, 3 * 500ms) << "each probe first waits out its time-out on the silent address";
    EXPECT_TRUE(result.metrics.latency_measured);
    // A loopback connect takes well under a millisecond; with the wait it
    // would be above 500.
    EXPECT_LT(result.metrics.latency_ms, 250.0);
    // The GET's connect to 127.0.0.2 was refused; the address shown is the one it reached.
    EXPECT_EQ(result.ip_address, "127.0.0.1");
    EXPECT_EQ(result.ip_address, result.details.remote_ip);
}

// Accepts and closes on one loopback address and port, counting.
class AddressListener {
public:
    AddressListener(const char* address, int port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in where{};
        where.sin_family = AF_INET;
        where.sin_port = htons(static_cast<std::uint16_t>(port));
        ::inet_pton(AF_INET, address, &where.sin_addr);
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 || ::listen(fd_, 16) != 0) {
            throw std::runtime_error(std::string("cannot listen on ") + address);
        }
        socklen_t length = sizeof where;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&where), &length);
        port_ = ntohs(where.sin_port);
        thread_ = std::jthread([this](std::stop_token stop) {
            while (!stop.stop_requested()) {
                pollfd entry{fd_, POLLIN, 0};
                if (::poll(&entry, 1, 20) <= 0) continue;
                const int accepted = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
                if (accepted < 0) continue;
                ::close(accepted);
                ++accepted_;
            }
        });
    }
    ~AddressListener() {
        thread_.request_stop();
        thread_.join();
        ::close(fd_);
    }
    int port() const { return port_; }
    int accepted() const { return accepted_.load(); }
    // The kernel finishes a handshake before this thread accepts it, so a
    // connect the tester has seen may not be counted yet.
    int accepted_within(int count, std::chrono::milliseconds limit) const {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (accepted_.load() < count && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(5ms);
        }
        return accepted_.load();
    }

private:
    int fd_ = -1;
    int port_ = 0;
    std::atomic<int> accepted_{0};
    std::jthread thread_;
};

TEST_F(AliasedNames, ProbesMeasureTheAddressTheGetReached) {
    // Both addresses take the probes, only 127.0.0.1 serves the page: the
    // probes find 127.0.0.3 first, the GET ends on 127.0.0.1.
    AddressListener on_first("127.0.0.1", 0);
    AddressListener on_third("127.0.0.3", on_first.port());
    lo::Lookups::shared().alias("two.test", {"127.0.0.3", 0ms, {"127.0.0.1"}});
    ts::LoopbackServer server(ts::serve(page("two")));
    EngineOptions options;
    options.probe_port = on_first.port();
    options.probe_pause = 1ms;
    options.resolve = {"two.test:" + std::to_string(server.port()) + ":127.0.0.3,127.0.0.1"};
    SpeedTester tester(options);

    const TestResult result = tester.run_test("http://two.test:" + std::to_string(server.port()) + "/");
    EXPECT_EQ(result.details.remote_ip, "127.0.0.1");
    EXPECT_EQ(result.ip_address, "127.0.0.1");
    EXPECT_TRUE(result.metrics.latency_measured);
    EXPECT_EQ(on_first.accepted_within(3, 5s), 3) << "the latency is that of the GET's address";
}

TEST(Readings, NoProbeConnectMeansLatencyNotMeasured) {
    ts::LoopbackServer server(ts::serve(page("no probes")));
    ts::RefusingPort refusing;
    SpeedTester tester(quick_options(server, refusing.port()));
    const TestResult result = tester.run_test(localhost_url(server));
    EXPECT_FALSE(result.metrics.latency_measured);
    EXPECT_EQ(result.metrics.latency_ms, 0.0);
    EXPECT_EQ(result.metrics.jitter_ms, 0.0);
    expect_graded_from_metrics(result);
}

struct TimedCase {
    const char* name;
    std::size_t body_bytes;
    std::size_t piece;
    std::chrono::milliseconds interval;
    bool measured;
};

class TimedDownload : public testing::TestWithParam<TimedCase> {};

TEST_P(TimedDownload, NeedsEnoughBytesAndTime) {
    const TimedCase& c = GetParam();
    ts::LoopbackServer server(ts::slow_body(page(ts::filler(c.body_bytes)), c.piece, c.interval));
    ts::AcceptOnlyListener probes;
    SpeedTester tester(quick_options(server, probes.port()));
    const TestResult result = tester.run_test(localhost_url(server));
    EXPECT_EQ(result.details.network_bytes, c.body_bytes);
    EXPECT_EQ(result.metrics.download_measured, c.measured);
    if (c.measured) {
        EXPECT_GT(result.metrics.download_speed_mbps, 0.0);
    } else {
        EXPECT_EQ(result.metrics.download_speed_mbps, 0.0);
        EXPECT_THAT(result.recommendations,
                    testing::Not(testing::Contains("\u26A1 Consider upgrading hosting or using a CDN")));
    }
    expect_graded_from_metrics(result);
}

INSTANTIATE_TEST_SUITE_P(
    Engine, TimedDownload,
    testing::Values(
        // Slow enough to time, but too small to say anything about a link.
        TimedCase{"one_byte_short_of_64_kib", 64 * 1024 - 1, 8 * 1024, 30ms, false},
        TimedCase{"exactly_64_kib", 64 * 1024, 8 * 1024, 30ms, true},
        TimedCase{"large_and_slow", 512 * 1024, 64 * 1024, 20ms, true},
        TimedCase{"small_in_one_piece", 3000, 3000, 0ms, false}),
    [](const auto& info) { return std::string(info.param.name); });

struct ErrorPageCase {
    const char* name;
    std::string status_line;  // without its line end
    int status;
    std::string reason;
    bool error;
};

class ErrorPage : public testing::TestWithParam<ErrorPageCase> {};

TEST_P(ErrorPage, IsMeasuredButNeverLooksLikeASuccess) {
    const ErrorPageCase& c = GetParam();
    const std::string body = ts::filler(2000);
    // A raw status line, so a missing reason phrase can be sent as such.
    ts::LoopbackServer raw([&c, body](ts::Connection& connection) {
        if (!connection.read_request()) return;
        connection.write(c.status_line + "\r\nServer: raw\r\nContent-Length: " + std::to_string(body.size()) +
                         "\r\nConnection: close\r\n\r\n" + body);
        connection.close();
    });
    ts::AcceptOnlyListener probes;
    SpeedTester tester(quick_options(raw, probes.port()));

    const TestResult result = tester.run_test(localhost_url(raw, "/missing"));
    EXPECT_EQ(result.status_code, c.status);
    EXPECT_EQ(result.status_reason, c.reason);
    EXPECT_DOUBLE_EQ(result.metrics.page_size_mb, static_cast<double>(body.size()) / MIB);
    ASSERT_FALSE(result.recommendations.empty() && c.error);
    if (c.error) {
        EXPECT_EQ(result.grade, "F");
        EXPECT_EQ(result.grade_color, "#EF4444");
        std::string status = std::to_string(c.status);
        if (!c.reason.empty()) status += " " + c.reason;
        EXPECT_EQ(result.recommendations.front(),
                  "\u2757 The server answered " + status + ": fix the error before tuning speed");
    } else {
        expect_graded_from_metrics(result);
    }
    EXPECT_LE(result.recommendations.size(), 5u);
}

INSTANTIATE_TEST_SUITE_P(
    Engine, ErrorPage,
    testing::Values(ErrorPageCase{"not_found", "HTTP/1.1 404 Not Found", 404, "Not Found", true},
                    ErrorPageCase{"own_phrase", "HTTP/1.1 500 Kaputt und weg", 500, "Kaputt und weg", true},
                    ErrorPageCase{"no_phrase", "HTTP/1.1 404", 404, "Not Found", true},
                    ErrorPageCase{"empty_phrase", "HTTP/1.1 503 ", 503, "Service Unavailable", true},
                    ErrorPageCase{"unknown_code_without_phrase", "HTTP/1.1 599", 599, "", true},
                    ErrorPageCase{"bad_request", "HTTP/1.1 400 Bad Request", 400, "Bad Request", true},
                    ErrorPageCase{"ok_with_its_own_phrase", "HTTP/1.1 200 Fine", 200, "Fine", false},
                    ErrorPageCase{"ok_without_phrase", "HTTP/1.1 200", 200, "OK", false},
                    ErrorPageCase{"last_success_code", "HTTP/1.1 299 Odd", 299, "Odd", false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvane::engine_tests

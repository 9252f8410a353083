// How often the GET tries to connect. A refused connect leaves no trace on any
// server, so this executable counts the attempts itself: it defines connect(),
// which the dynamic linker prefers over the C library's for libcurl too, and
// passes every call on unchanged.

#include <arpa/inet.h>
#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <functional>
#include <memory>

#include "engine_fixture.h"

namespace {

// A value of -1 watches nothing, because ntohs only yields 0 to 65535. Both values are atomic
// because connect can run on libcurl's own threads.
std::atomic<int> watched_port{-1};
std::atomic<int> connects_to_watched{0};

}  // namespace

// Counts each IPv4 connect whose destination port is the watched one, then forwards the call
// unchanged and returns the real result, including failures.
extern "C" int connect(int fd, const sockaddr* address, socklen_t length) {
    using Connect = int (*)(int, const sockaddr*, socklen_t);
    // The next definition of connect is looked up once, on the first call. A static local's
    // initialization is thread-safe in C++.
    static const Connect real = reinterpret_cast<Connect>(dlsym(RTLD_NEXT, "connect"));
    // The family and length are checked before the cast to sockaddr_in. IPv6 connects are not
    // counted, which is why the tests connect to 127.0.0.1.
    if (address != nullptr && address->sa_family == AF_INET && length >= sizeof(sockaddr_in) &&
        ntohs(reinterpret_cast<const sockaddr_in*>(address)->sin_port) == watched_port.load())
        connects_to_watched.fetch_add(1);
    return real(fd, address, length);
}

namespace quorvane::engine_tests {
namespace {

using namespace std::chrono_literals;
using testing::StartsWith;

class ConnectAttempts : public testing::Test {
protected:
    void watch(int port) {
        // The count is zeroed before the port is set, so no connect to the new port is missed.
        connects_to_watched = 0;
        watched_port = port;
    }
    // Resets the port so connects made in later tests are not counted.
    void TearDown() override { watched_port = -1; }

    // Returns the TestFailed message. If run_test succeeds, it records a non-fatal failure and
    // returns "", which also fails any StartsWith check. Any other exception propagates.
    std::string failure_of(SpeedTester& tester, const std::string& url) {
        try {
            tester.run_test(url);
        } catch (const TestFailed& failure) {
            return failure.what();
        }
        ADD_FAILURE() << "expected TestFailed";
        return "";
    }

    // Probes go to this listener's own port, so they never add to the count for the watched port.
    ts::AcceptOnlyListener probes;
};

TEST_F(ConnectAttempts, CountingSeesTheEnginesConnects) {
    // The control: without it a count of 0 below could mean the seam is blind.
    ts::LoopbackServer server(ts::serve(page("x")));
    watch(server.port());
    EngineOptions options;
    options.probe_port = probes.port();
    SpeedTester tester(options);
    EXPECT_EQ(tester.run_test(server.base_url() + "/").status_code, 200);
    // One connect counted and one connection accepted shows the hook sees libcurl's connects.
    EXPECT_EQ(connects_to_watched.load(), 1);
    EXPECT_EQ(server.accepted_count(), 1);
}

TEST_F(ConnectAttempts, RefusedConnectionIsTriedThreeTimes) {
    ts::RefusingPort refusing;
    watch(refusing.port());
    EngineOptions options;
    options.probe_port = probes.port();
    SpeedTester tester(options);
    EXPECT_THAT(failure_of(tester, "http://127.0.0.1:" + std::to_string(refusing.port()) + "/"),
                StartsWith("Test failed: "));
    // Three attempts with default options. By the next test's rule of retries + 1, this is the
    // count that two retries would give.
    EXPECT_EQ(connects_to_watched.load(), 3);
}

TEST_F(ConnectAttempts, RetriesFollowTheOption) {
    ts::RefusingPort refusing;
    // Each round calls watch again to zero the count, and uses a fresh tester. For example, 0
    // retries gives 1 attempt and 4 retries gives 5.
    for (int retries : {0, 1, 4}) {
        watch(refusing.port());
        EngineOptions options;
        options.probe_port = probes.port();
        options.connect_retries = retries;
        SpeedTester tester(options);
        // The message is ignored; failure_of still reports if no failure happens.
        failure_of(tester, "http://127.0.0.1:" + std::to_string(refusing.port()) + "/");
        EXPECT_EQ(connects_to_watched.load(), retries + 1) << "retries " << retries;
    }
}

TEST_F(ConnectAttempts, RefusedThroughConnectToIsTriedThreeTimes) {
    ts::RefusingPort refusing;
    watch(refusing.port());
    EngineOptions options;
    options.probe_port = probes.port();
    options.probe_pause = 1ms;
    // The https URL is mapped onto the refusing port, so retries are checked on the connect_to
    // path as well.
    options.connect_to = {"localhost:443:127.0.0.1:" + std::to_string(refusing.port())};
    SpeedTester tester(options);
    EXPECT_THAT(failure_of(tester, "https://localhost/"), StartsWith("Test failed: "));
    EXPECT_EQ(connects_to_watched.load(), 3);
    // The probes went to their own port and succeeded meanwhile (the
    // listener may accept a moment after the engine's connect returned).
    EXPECT_TRUE(probes.wait_for_accepted(3));
    EXPECT_EQ(probes.accepted_count(), 3);
}

// The TCP connect succeeds and the server never answers the TLS hello: one
// connection, failed once after the bound.
TEST_F(ConnectAttempts, StalledHandshakeFailsOnceSayingSo) {
    // The server accepts the TCP connection but never sends a byte, so the TLS handshake stalls
    // until the 1 s request bound.
    ts::LoopbackServer server(ts::accept_and_hold());
    watch(server.port());
    EngineOptions options;
    options.probe_port = probes.port();
    options.probe_pause = 1ms;
    options.request_timeout = 1s;
    options.connect_to = {"localhost:443:127.0.0.1:" + std::to_string(server.port())};
    SpeedTester tester(options);
    const auto start = Clock::now();
    try {
        tester.run_test("https://localhost/");
        FAIL() << "a handshake that never completes gave a result";
    } catch (const TestFailed& failure) {
        EXPECT_EQ(failure.kind(), FailureKind::handshake_timed_out);
        EXPECT_THAT(failure.what(), StartsWith("Test failed: TLS handshake timed out after 1 second"));
    }
    EXPECT_EQ(connects_to_watched.load(), 1);
    EXPECT_EQ(server.accepted_count(), 1);
    // Three attempts of 1 s each would still be under 10 s; it is the count of 1 connect above
    // that shows no retry happened.
    EXPECT_LT(Clock::now() - start, 10s) << "retried or unbounded";
}

struct KindCase {
    const char* name;
    // A null factory means the case connects to a refusing port instead of a server.
    std::function<std::unique_ptr<ts::LoopbackServer>()> server;  // null: a refusing port
    std::string url_scheme;
    FailureKind kind;
};

class FailureKinds : public ConnectAttempts, public testing::WithParamInterface<KindCase> {};

TEST_P(FailureKinds, NameWhatWentWrong) {
    const KindCase& c = GetParam();
    ts::RefusingPort refusing;
    // The refusing port is always made, but it is used only when the case has no server.
    const auto server = c.server ? c.server() : nullptr;
    EngineOptions options;
    options.probe_port = probes.port();
    options.probe_pause = 1ms;
    options.request_timeout = 1s;
    // No retries, so a refused connect fails at once. A limit of 2 redirects ends the redirect
    // loop quickly.
    options.connect_retries = 0;
    options.max_redirects = 2;
    // The test CA is trusted, so in the certificate case the self-signed identity is what gets
    // rejected.
    options.ca_file = ts::TestCertificates::shared().ca_file();
    const int port = server ? server->port() : refusing.port();
    // The source port is left empty, unlike the 80 and 443 mappings elsewhere. The cases use both
    // http and https against this one mapping.
    options.connect_to = {"localhost::127.0.0.1:" + std::to_string(port)};
    SpeedTester tester(options);
    try {
        tester.run_test(c.url_scheme + "://localhost/");
        FAIL() << "expected a failure";
    } catch (const TestFailed& failure) {
        EXPECT_EQ(failure.kind(), c.kind) << failure.what();
        // The whole message must be the prefix followed by detail(), with nothing else added.
        EXPECT_EQ(failure.what(), "Test failed: " + failure.detail());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Engine, FailureKinds,
    testing::Values(
        KindCase{"refused", nullptr, "http", FailureKind::connection_refused},
        KindCase{"certificate",
                 [] {
                     return std::make_unique<ts::LoopbackServer>(ts::serve(page("x")),
                                                                 ts::TestCertificates::shared().self_signed());
                 },
                 "https", FailureKind::certificate_rejected},
        // Waits for a request's end that the TLS hello never brings.
        KindCase{"plain_server_for_https",
                 [] { return std::make_unique<ts::LoopbackServer>(ts::serve(page("x"))); }, "https",
                 FailureKind::handshake_timed_out},
        KindCase{"plain_answer_to_the_tls_hello",
                 [] {
                     // Answers the TLS hello with plain HTTP and closes, without reading the
                     // request.
                     return std::make_unique<ts::LoopbackServer>([](ts::Connection& connection) {
                         connection.write("HTTP/1.1 400 Bad Request\r\nConnection: close\r\n\r\n");
                         connection.close();
                     });
                 },
                 "https", FailureKind::plain_http_answer},
        // A TLS server that refuses every protocol version the client offers.
        KindCase{"no_common_tls_version",
                 [] {
                     return std::make_unique<ts::LoopbackServer>([](ts::Connection& connection) {
                         // A fatal protocol_version alert, as a TLS server sends it.
                         connection.write(std::string("\x15\x03\x03\x00\x02\x02\x46", 7));
                         connection.close();
                     });
                 },
                 "https", FailureKind::handshake_failed},
        // Reset once the request is in (a reset at accept can beat the connect).
        KindCase{"reset",
                 [] {
                     return std::make_unique<ts::LoopbackServer>([](ts::Connection& connection) {
                         // The reset happens only after the request has been read.
                         if (connection.read_request()) connection.reset();
                     });
                 },
                 "http", FailureKind::connection_reset},
        KindCase{"cut_short",
                 [] { return std::make_unique<ts::LoopbackServer>(ts::short_body(page("short"), 5000)); }, "http",
                 FailureKind::body_cut_short},
        KindCase{"redirect_loop",
                 [] { return std::make_unique<ts::LoopbackServer>(ts::serve(ts::redirect(302, "/again"))); },
                 "http", FailureKind::too_many_redirects},
        KindCase{"redirect_to_ftp",
                 [] { return std::make_unique<ts::LoopbackServer>(ts::serve(ts::redirect(302, "ftp://localhost/"))); },
                 "http", FailureKind::protocol_not_allowed},
        KindCase{"not_http",
                 [] { return std::make_unique<ts::LoopbackServer>(ts::raw_reply("SSH-2.0-OpenSSH_9.2\r\n")); }, "http",
                 FailureKind::not_http},
        KindCase{"silent_server", [] { return std::make_unique<ts::LoopbackServer>(ts::never_answer()); }, "http",
                 FailureKind::timed_out}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConnectAttempts, AnsweredRequestIsNotRepeated) {
    // The response declares a Content-Length of 5000 but delivers about 100 bytes of body.
    ts::LoopbackServer server(ts::short_body(page(ts::filler(100)), 5000));
    watch(server.port());
    EngineOptions options;
    options.probe_port = probes.port();
    SpeedTester tester(options);
    EXPECT_THAT(failure_of(tester, server.base_url() + "/"), StartsWith("Test failed: "));
    // One connect and one request: a GET that got an answer, even a truncated one, is not retried.
    EXPECT_EQ(connects_to_watched.load(), 1);
    EXPECT_EQ(server.requests().size(), 1u);
}

}  // namespace
}  // namespace quorvane::engine_tests

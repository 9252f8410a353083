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

#include "engine_fixture.h"

namespace {

std::atomic<int> watched_port{-1};
std::atomic<int> connects_to_watched{0};

}  // namespace

extern "C" int connect(int fd, const sockaddr* address, socklen_t length) {
    using Connect = int (*)(int, const sockaddr*, socklen_t);
    static const Connect real = reinterpret_cast<Connect>(dlsym(RTLD_NEXT, "connect"));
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
        connects_to_watched = 0;
        watched_port = port;
    }
    void TearDown() override { watched_port = -1; }

    std::string failure_of(SpeedTester& tester, const std::string& url) {
        try {
            tester.run_test(url);
        } catch (const TestFailed& failure) {
            return failure.what();
        }
        ADD_FAILURE() << "expected TestFailed";
        return "";
    }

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
    EXPECT_EQ(connects_to_watched.load(), 3);
}

TEST_F(ConnectAttempts, RetriesFollowTheOption) {
    ts::RefusingPort refusing;
    for (int retries : {0, 1, 4}) {
        watch(refusing.port());
        EngineOptions options;
        options.probe_port = probes.port();
        options.connect_retries = retries;
        SpeedTester tester(options);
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
    options.connect_to = {"localhost:443:127.0.0.1:" + std::to_string(refusing.port())};
    SpeedTester tester(options);
    EXPECT_THAT(failure_of(tester, "https://localhost/"), StartsWith("Test failed: "));
    EXPECT_EQ(connects_to_watched.load(), 3);
    // The probes went to their own port and succeeded meanwhile (the
    // listener may accept a moment after the engine's connect returned).
    EXPECT_TRUE(probes.wait_for_accepted(3));
    EXPECT_EQ(probes.accepted_count(), 3);
}

TEST_F(ConnectAttempts, AnsweredRequestIsNotRepeated) {
    ts::LoopbackServer server(ts::short_body(page(ts::filler(100)), 5000));
    watch(server.port());
    EngineOptions options;
    options.probe_port = probes.port();
    SpeedTester tester(options);
    EXPECT_THAT(failure_of(tester, server.base_url() + "/"), StartsWith("Test failed: "));
    EXPECT_EQ(connects_to_watched.load(), 1);
    EXPECT_EQ(server.requests().size(), 1u);
}

}  // namespace
}  // namespace quorvane::engine_tests

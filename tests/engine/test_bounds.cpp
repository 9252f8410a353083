// Every wait of a test is bounded as it says: the silence clock restarts on
// every byte, header lines included; a whole test can be bounded; and a
// resolver that never answers costs the lookup's bound once.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "engine_fixture.h"
#include "support/loopback_only_state.h"

namespace quorvane::engine_tests {
namespace {

using namespace std::chrono_literals;
using testing::HasSubstr;
namespace lo = quorvane::loopback_only;

// Sends `head` one byte at a time with `pause` between the bytes, then a body.
ts::Handler dripping_head(std::string head, std::chrono::milliseconds pause) {
    // Each connection gets its own copy of the head and the pause. A failed read or write means
    // the client has gone, so the handler stops without writing more.
    return [head = std::move(head), pause](ts::Connection& connection) {
        if (!connection.read_request()) return;
        // A chunk size of 1 sends the head a byte at a time. The four bytes of "done" match the
        // Content-Length of 4 in the test's head.
        if (!connection.write_drip(head, 1, pause)) return;
        connection.write("done");
    };
}

// The head is 66 bytes, so at 16 ms apart it takes about 1 s, far past the 400 ms bound, while no
// single gap comes near it. The test passes only if every byte of the status line and headers
// restarts the silence clock.
TEST(SilenceClock, RestartsOnEveryByteOfAStatusLineAndHeaders) {
    // A status line of 700 ms, a byte every 20 ms, against a silence bound of 400 ms.
    const std::string head = "HTTP/1.1 200 OK, slowly, one byte at a time\r\nContent-Length: 4\r\n\r\n";
    ts::LoopbackServer server(dripping_head(head, 16ms));
    ts::AcceptOnlyListener probes;
    EngineOptions options = quick_options(server, probes.port());
    options.request_timeout = 400ms;
    SpeedTester tester(options);
    const TestResult result = tester.run_test(localhost_url(server));
    EXPECT_EQ(result.status_code, 200);
    // Only the body is counted: the four bytes of "done", not the 66 bytes of the head.
    EXPECT_EQ(result.details.network_bytes, 4u);
}

TEST(SilenceClock, StillEndsATrueSilence) {
    ts::LoopbackServer server([](ts::Connection& connection) {
        if (!connection.read_request()) return;
        // Part of a status line, then 10 s of silence. The bytes already received must not keep
        // the clock from ending the wait at 300 ms.
        connection.write("HTTP/1.1 2");
        connection.sleep_for(10s);
    });
    ts::AcceptOnlyListener probes;
    EngineOptions options = quick_options(server, probes.port());
    options.request_timeout = 300ms;
    SpeedTester tester(options);
    try {
        tester.run_test(localhost_url(server));
        FAIL() << "a silent server cannot give a result";
    } catch (const TestFailed& failure) {
        EXPECT_EQ(failure.kind(), FailureKind::timed_out);
        // The message states the configured bound in milliseconds.
        EXPECT_THAT(failure.what(), HasSubstr("No data received from the server for 300 ms"));
    }
}

// 400 bytes at 50 ms each would take 20 s, though no gap lasts long. Only the 1000 ms whole-test
// bound can end it, and the message renders that bound as "1 second".
TEST(WholeTestBound, EndsABodyThatKeepsDripping) {
    // A byte every 50 ms keeps every silence short, for as long as 20 s.
    ts::LoopbackServer server([](ts::Connection& connection) {
        if (!connection.read_request()) return;
        if (!connection.write("HTTP/1.1 200 OK\r\nContent-Length: 400\r\n\r\n")) return;
        connection.write_drip(std::string(400, 'x'), 1, 50ms);
    });
    ts::AcceptOnlyListener probes;
    EngineOptions options = quick_options(server, probes.port());
    options.max_test_time = 1000ms;
    SpeedTester tester(options);
    const auto started = Clock::now();
    try {
        tester.run_test(localhost_url(server));
        FAIL() << "the body takes 20 s";
    } catch (const TestFailed& failure) {
        EXPECT_EQ(failure.kind(), FailureKind::timed_out);
        EXPECT_THAT(failure.what(), HasSubstr("The whole test took longer than its limit of 1 second"));
    }
    // The 10 s limit only catches a hang; it does not measure how precisely the bound is kept.
    EXPECT_LT(Clock::now() - started, 10s) << "guards a hang only";
}

// The shared lookup record is cleared before and after each test, so the count reflects only this
// test's lookups.
class NeverAnsweringResolver : public testing::Test {
protected:
    void SetUp() override { lo::Lookups::shared().clear(); }
    void TearDown() override { lo::Lookups::shared().clear(); }

    static int lookups_of_the_name() {
        int count = 0;
        // Adds 1 for each recorded lookup of the never-answering name, and 0 for any other name.
        for (const std::string& name : lo::Lookups::shared().names()) count += name == lo::NEVER_ANSWERING_NAME;
        return count;
    }
};

// One row per bound. The name becomes the test-name suffix, and `says` is the text the failure
// message must contain.
struct BoundCase {
    const char* name;
    std::chrono::milliseconds lookup_timeout;
    // std::nullopt leaves the whole-test bound unset, so only the lookup bound can end the test.
    std::optional<std::chrono::milliseconds> max_test_time;
    const char* says;
};

class ResolverBound : public NeverAnsweringResolver, public testing::WithParamInterface<BoundCase> {};

TEST_P(ResolverBound, IsAskedOnceAndTheTestEndsAtTheBound) {
    ts::AcceptOnlyListener probes;
    EngineOptions options;
    options.probe_port = probes.port();
    options.lookup_timeout = GetParam().lookup_timeout;
    // The request bound is set to the same value as the lookup bound.
    options.request_timeout = GetParam().lookup_timeout;
    options.max_test_time = GetParam().max_test_time;
    SpeedTester tester(options);
    const auto started = Clock::now();
    try {
        // A URL whose host is the never-answering name, so the engine's own name lookup is the
        // first thing that blocks.
        tester.run_test(std::string("http://") + lo::NEVER_ANSWERING_NAME + "/");
        FAIL() << "no address, no test";
    } catch (const TestFailed& failure) {
        EXPECT_EQ(failure.kind(), FailureKind::timed_out);
        EXPECT_THAT(failure.what(), HasSubstr(GetParam().says));
    }
    EXPECT_LT(Clock::now() - started, 20s) << "guards a hang only";
    // Neither the probes nor the GET asked again.
    EXPECT_EQ(lookups_of_the_name(), 1);
    // With no address found, no probe ever connects to the listener.
    EXPECT_EQ(probes.accepted_count(), 0);
}

// The second row sets a 30 s lookup bound and a 700 ms whole-test bound, so the whole-test bound
// must fire first. If the lookup bound had ended that test, it would also have tripped the 20 s
// hang guard.
INSTANTIATE_TEST_SUITE_P(
    Engine, ResolverBound,
    testing::Values(BoundCase{"lookup_bound", 500ms, std::nullopt,
                              "The name lookup of never-answers.test got no answer within 500 ms"},
                    BoundCase{"whole_test_bound", 30s, 700ms, "The whole test took longer than its limit of 700 ms"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvane::engine_tests

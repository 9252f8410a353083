// Stopping a running test through its stop token.

#include <gtest/gtest.h>

#include <atomic>
#include <stop_token>
#include <thread>

#include "engine_fixture.h"
#include "support/loopback_only_state.h"

namespace quorvane::engine_tests {
namespace {

using namespace std::chrono_literals;

// Generous: a cancel that works ends within milliseconds; one that does not
// waits for the 30 s time-out or the 20 s body.
constexpr auto PROMPT = 5s;

TEST(Cancel, DuringASlowDownload) {
    // About 20 s of body unless the test is stopped.
    ts::LoopbackServer server(ts::slow_body(page(ts::filler(200 * 1000)), 1000, 100ms));
    ts::AcceptOnlyListener probes;
    SpeedTester tester(quick_options(server, probes.port()));
    std::stop_source source;
    Clock::time_point requested{};
    ProgressLog log;
    auto record = log.callback();

    try {
        tester.run_test(
            localhost_url(server),
            [&](int percentage, const std::string& message) {
                record(percentage, message);
                if (message.rfind("Downloading: ", 0) == 0 && !source.stop_requested()) {
                    requested = Clock::now();
                    source.request_stop();
                }
            },
            source.get_token());
        FAIL() << "the test ran to the end";
    } catch (const TestCancelled&) {
        EXPECT_LT(Clock::now() - requested, PROMPT);
    }
    EXPECT_EQ(log.index_of("Analyzing performance..."), -1);
}

TEST(Cancel, WhileAnUncompressedAnswerIsSized) {
    // Sizing a text body with brotli's best quality takes about a second a
    // MiB after the transfer; a stop asked for by then ends the test.
    ts::Response response;
    response.body = ts::filler(200000);
    response.header("Content-Type", "application/json");
    ts::LoopbackServer server(ts::serve(response));
    ts::AcceptOnlyListener probes;
    SpeedTester tester(quick_options(server, probes.port()));
    std::stop_source source;
    const auto stop_on_analysis = [&](int, const std::string& message) {
        if (message == "Analyzing performance...") source.request_stop();
    };
    EXPECT_THROW(tester.run_test(localhost_url(server), stop_on_analysis, source.get_token()), TestCancelled);
}

TEST(Cancel, FromAnotherThreadWhileWaitingForHeaders) {
    ts::LoopbackServer server(ts::never_answer());
    ts::AcceptOnlyListener probes;
    SpeedTester tester(quick_options(server, probes.port()));
    std::stop_source source;
    std::atomic<Clock::time_point> requested{Clock::time_point{}};

    std::jthread canceller([&] {
        if (!server.wait_for_accepted(1, 20s)) return;
        std::this_thread::sleep_for(200ms);
        requested = Clock::now();
        source.request_stop();
    });
    try {
        tester.run_test(localhost_url(server), {}, source.get_token());
        FAIL() << "a silent server cannot give a result";
    } catch (const TestCancelled&) {
        ASSERT_NE(requested.load(), Clock::time_point{});
        EXPECT_LT(Clock::now() - requested.load(), PROMPT);
    } catch (const TestFailed& failure) {
        FAIL() << "not cancelled: " << failure.what();
    }
}

// libcurl's resolver thread is still inside a lookup that takes 5 s; the
// cancelled test must not wait for it.
TEST(Cancel, WhileTheHttpClientResolvesTheName) {
    namespace lo = quorvane::loopback_only;
    EngineOptions options;
    options.probe_timeout = 50ms;
    options.probe_pause = 1ms;
    // The engine's own lookup of "localhost" answers; the GET is sent on to
    // the slow name, which only libcurl looks up.
    options.connect_to = {std::string("localhost:80:") + lo::SLOW_LOOKUP_NAME + ":80"};
    SpeedTester tester(options);
    std::stop_source source;
    std::atomic<Clock::time_point> requested{Clock::time_point{}};
    const int lookups_before = lo::slow_lookups_started.load();

    std::jthread canceller([&] {
        const auto give_up = Clock::now() + 20s;
        while (lo::slow_lookups_started.load() < lookups_before + 1 && Clock::now() < give_up) {
            std::this_thread::sleep_for(10ms);
        }
        std::this_thread::sleep_for(100ms);
        requested = Clock::now();
        source.request_stop();
    });
    try {
        tester.run_test("http://localhost/", {}, source.get_token());
        FAIL() << "a name that is never found cannot give a result";
    } catch (const TestCancelled&) {
        ASSERT_NE(requested.load(), Clock::time_point{});
        EXPECT_LT(Clock::now() - requested.load(), lo::SLOW_LOOKUP_TIME / 2) << "waited for the resolver";
    }
}

TEST(Cancel, AlreadyStoppedTokenSendsNoRequest) {
    ts::LoopbackServer server(ts::serve(page("x")));
    ts::AcceptOnlyListener probes;
    SpeedTester tester(quick_options(server, probes.port()));
    std::stop_source source;
    source.request_stop();
    EXPECT_THROW(tester.run_test(localhost_url(server), {}, source.get_token()), TestCancelled);
    EXPECT_EQ(server.accepted_count(), 0);
}

TEST(Cancel, TesterStillWorksAfterACancelledTest) {
    ts::Response response = page(ts::filler(50 * 1000));
    ts::LoopbackServer server(ts::slow_body(response, 1000, 100ms));
    ts::LoopbackServer quick(ts::serve(page("fine")));
    ts::AcceptOnlyListener probes;
    EngineOptions options = quick_options(server, probes.port());
    options.connect_to.push_back("127.0.0.1:80:127.0.0.1:" + std::to_string(quick.port()));
    SpeedTester tester(options);

    std::stop_source source;
    EXPECT_THROW(tester.run_test(
                     localhost_url(server),
                     [&](int, const std::string& message) {
                         if (message.rfind("Downloading: ", 0) == 0) source.request_stop();
                     },
                     source.get_token()),
                 TestCancelled);
    const TestResult result = tester.run_test("http://127.0.0.1/");
    EXPECT_EQ(result.status_code, 200);
    EXPECT_DOUBLE_EQ(result.metrics.page_size_mb, 4.0 / MIB);
}

}  // namespace
}  // namespace quorvane::engine_tests

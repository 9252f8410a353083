// The real engine helper as a child process, against loopback servers: it
// gives what the engine in this process gives, keeps its connection between
// tests, stops at once, and a helper that is missing, dies or talks nonsense
// fails one test, never the caller.

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <limits>
#include <regex>
#include <stop_token>
#include <thread>

#include "engine/engine_fixture.h"
#include "engine/hostile_support.h"
#include "engine_process/engine_process.h"
#include "engine_process/wire.h"
#include "support/guarded_helper.h"

namespace quorvane::engine_tests {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

// Generous: a stop that works ends within milliseconds.
constexpr auto PROMPT = 5s;

bool process_exists(int pid) { return pid > 0 && ::kill(pid, 0) == 0; }

// True once the whole of `pid` has exited, every thread and so every open
// file of it, and waits to be reaped by its parent. Its main thread alone
// can show as a zombie sooner, with the link still open.
bool wait_for_exit(int pid) {
    const auto deadline = std::chrono::steady_clock::now() + PROMPT;
    while (std::chrono::steady_clock::now() < deadline) {
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid)
            return true;
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

TEST(EngineProcess, GivesWhatTheEngineInThisProcessGives) {
    ts::LoopbackServer server(ts::serve(page(ts::filler(300 * 1024), "Loopback/7 <b>")));
    ts::AcceptOnlyListener probes;
    const EngineOptions options = quick_options(server, probes.port());
    SpeedTester here(options);
    EngineProcess helper(options, ts::guarded_helper_setup());

    ProgressLog here_log;
    ProgressLog helper_log;
    std::vector<std::uint64_t> sample_bytes;
    const TestResult expected = here.run_test(localhost_url(server, "/a"), here_log.callback(), {}, {});
    const TestResult got = helper.run_test(localhost_url(server, "/a"), helper_log.callback(), {},
                                           [&](std::uint64_t bytes, double) { sample_bytes.push_back(bytes); });

    EXPECT_EQ(got.url, expected.url);
    EXPECT_EQ(got.ip_address, expected.ip_address);
    EXPECT_EQ(got.status_code, 200);
    EXPECT_EQ(got.status_reason, expected.status_reason);
    EXPECT_EQ(got.server_info, "Loopback/7 <b>");
    EXPECT_EQ(got.metrics.page_size_mb, expected.metrics.page_size_mb);
    EXPECT_EQ(got.metrics.latency_measured, expected.metrics.latency_measured);
    EXPECT_EQ(got.details.network_bytes, 300u * 1024);
    EXPECT_EQ(got.details.http_version, expected.details.http_version);
    EXPECT_EQ(got.details.remote_ip, expected.details.remote_ip);
    EXPECT_GT(got.metrics.total_time_ms, 0);
    expect_graded_from_metrics(got);
    // The same steps in the same order; only the live speed texts differ.
    ASSERT_FALSE(helper_log.events.empty());
    EXPECT_EQ(helper_log.events.front(), here_log.events.front());
    EXPECT_EQ(helper_log.events.back(), here_log.events.back());
    for (const char* step : {"Resolving DNS...", "Measuring latency...", "Connecting to server...",
                             "Analyzing performance..."})
        EXPECT_NE(helper_log.index_of(step), -1) << step;
    EXPECT_TRUE(std::is_sorted(sample_bytes.begin(), sample_bytes.end()));
}

// The page a document loads comes back whole from the helper, and the
// option that skips it reaches the helper's engine.
TEST(EngineProcess, CarriesThePageItsDocumentLoaded) {
    const ts::Router site = [](const ts::Request& request) {
        if (request.target == "/") {
            return page("<link rel=stylesheet href=/s.css><img src=/a.png><img src=/gone.png>");
        }
        ts::Response response;
        response.status = request.target == "/gone.png" ? 404 : 200;
        response.header("Content-Type", request.target == "/s.css" ? "text/css" : "image/png");
        response.header("Cache-Control", "max-age=60");
        response.body = std::string(request.target == "/a.png" ? 5000 : 40, 'x');
        return response;
    };
    ts::LoopbackServer server(ts::serve(site));
    ts::AcceptOnlyListener probes;
    EngineOptions options = quick_options(server, probes.port());
    SpeedTester here(options);
    EngineProcess helper(options, ts::guarded_helper_setup());

    ProgressLog helper_log;
    const TestResult expected = here.run_test(localhost_url(server, "/"), {}, {}, {});
    const TestResult got = helper.run_test(localhost_url(server, "/"), helper_log.callback(), {}, {});
    ASSERT_TRUE(expected.page.has_value());
    ASSERT_TRUE(got.page.has_value());
    ASSERT_EQ(got.page->resources.size(), 4u);
    for (std::size_t i = 0; i < got.page->resources.size(); ++i) {
        const PageResource& a = got.page->resources[i];
        const PageResource& b = expected.page->resources[i];
        SCOPED_TRACE(a.url);
        EXPECT_EQ(a.url, b.url);
        EXPECT_EQ(a.type, b.type);
        EXPECT_EQ(a.status_code, b.status_code);
        EXPECT_EQ(a.network_bytes, b.network_bytes);
        EXPECT_EQ(a.cache_control, b.cache_control);
        EXPECT_EQ(a.content_type, b.content_type);
    }
    EXPECT_EQ(got.page->resources[2].network_bytes, 5000u);
    EXPECT_EQ(got.page->resources[3].status_code, 404);
    EXPECT_NE(helper_log.index_of("Loading page resources (4 of 4)..."), -1);

    options.document_only = true;
    EngineProcess document_only(options, ts::guarded_helper_setup());
    EXPECT_FALSE(document_only.run_test(localhost_url(server, "/"), {}, {}, {}).page.has_value());
}

// The engine reports every 8 KiB piece; the helper sends the newest report
// of a percentage once a frame, and sends a waiting one when the body stalls.
TEST(EngineProcess, ABurstOfReportsArrivesAsItsNewestEvenWhenTheBodyStalls) {
    using Clock = std::chrono::steady_clock;
    std::atomic<Clock::rep> resumed{0};
    ts::Response response = page(ts::filler(4 * 1024 * 1024 + 2000));
    const std::string body = ts::serialize_body(response);
    ts::LoopbackServer server([&](ts::Connection& connection) {
        if (!connection.read_request()) return;
        connection.write(ts::serialize_head(response));
        connection.write(body.substr(0, 1000));
        // Past the engine's first 0.1 s, so every piece of the burst is reported.
        connection.sleep_for(150ms);
        connection.write(body.substr(1000, 4 * 1024 * 1024));
        connection.sleep_for(600ms);
        // Taken before the rest is written, so every report after it that
        // still has the burst's percentage was held back by the stall.
        resumed = Clock::now().time_since_epoch().count();
        connection.write(body.substr(1000 + 4 * 1024 * 1024));
    });
    ts::AcceptOnlyListener probes;
    EngineProcess helper(quick_options(server, probes.port()), ts::guarded_helper_setup());
    ProgressLog log;
    const TestResult result = helper.run_test(localhost_url(server), log.callback());
    EXPECT_EQ(result.details.network_bytes, body.size());

    // 512 pieces in the burst, each one a report of the engine.
    int downloading = 0;
    // The percentage is the time since the headers in tenths of a second, so
    // the stall puts a gap between the burst's reports and the rest's.
    int newest_before_resume = -1;
    int oldest_after_resume = std::numeric_limits<int>::max();
    for (std::size_t i = 0; i < log.events.size(); ++i) {
        const auto& [percentage, message] = log.events[i];
        if (message.rfind("Downloading: ", 0) != 0) continue;
        ++downloading;
        if (log.times[i].time_since_epoch().count() < resumed.load())
            newest_before_resume = std::max(newest_before_resume, percentage);
        else
            oldest_after_resume = std::min(oldest_after_resume, percentage);
    }
    EXPECT_GT(downloading, 0);
    EXPECT_LT(downloading, 100);
    EXPECT_GE(newest_before_resume, 0);
    EXPECT_LT(newest_before_resume, oldest_after_resume) << "the burst's newest report waited for the body to resume";
}

std::string without_elapsed_time(const std::string& message) {
    static const std::regex elapsed(R"(after [0-9]+ ms)");
    return std::regex_replace(message, elapsed, "after N ms");
}

TEST(EngineProcess, FailsAsTheEngineInThisProcessFails) {
    ts::AcceptOnlyListener probes;
    const int refused_port = [] {
        ts::AcceptOnlyListener closed;
        return closed.port();
    }();
    EngineOptions options;
    options.connect_to = {"localhost:80:127.0.0.1:" + std::to_string(refused_port)};
    options.probe_port = probes.port();
    options.probe_pause = 1ms;
    options.connect_retries = 0;
    SpeedTester here(options);
    EngineProcess helper(options, ts::guarded_helper_setup());

    for (const std::string url : {"http://localhost/", "http://[::1/", "ftp://localhost/"}) {
        SCOPED_TRACE(url);
        const Outcome expected = outcome_of([&] { return here.run_test(url); });
        const Outcome got = outcome_of([&] { return helper.run_test(url); });
        ASSERT_NE(expected.ending, Ending::result);
        EXPECT_EQ(got.ending, expected.ending) << ending_name(got.ending);
        // libcurl names how long its connect took, which differs between two attempts by a millisecond.
        EXPECT_EQ(without_elapsed_time(got.message), without_elapsed_time(expected.message));
        EXPECT_EQ(got.kind, expected.kind);
    }
}

TEST(EngineProcess, KeepsTheHelperAndItsConnectionForTheNextTest) {
    ts::LoopbackServer server(ts::serve(page("kept")));
    ts::AcceptOnlyListener probes;
    EngineProcess helper(quick_options(server, probes.port()), ts::guarded_helper_setup());
    EXPECT_EQ(helper.helper_pid(), -1) << "no helper before the first test";

    const TestResult first = helper.run_test(localhost_url(server, "/1"));
    const int pid = helper.helper_pid();
    const TestResult second = helper.run_test(localhost_url(server, "/2"));
    EXPECT_EQ(helper.helper_pid(), pid);
    EXPECT_FALSE(first.details.reused_connection);
    EXPECT_TRUE(second.details.reused_connection);
    EXPECT_EQ(server.accepted_count(), 1);
}

TEST(EngineProcess, AStopEndsTheHelperAtOnceAndTheNextTestStartsAnother) {
    ts::LoopbackServer server(ts::slow_body(page(ts::filler(200 * 1000)), 1000, 100ms));
    ts::AcceptOnlyListener probes;
    EngineProcess helper(quick_options(server, probes.port()), ts::guarded_helper_setup());
    std::stop_source source;
    std::chrono::steady_clock::time_point requested{};
    int stopped_pid = -1;

    const Outcome outcome = outcome_of([&] {
        return helper.run_test(
            localhost_url(server),
            [&](int, const std::string& message) {
                if (message.rfind("Downloading: ", 0) == 0 && !source.stop_requested()) {
                    stopped_pid = helper.helper_pid();
                    requested = std::chrono::steady_clock::now();
                    source.request_stop();
                }
            },
            source.get_token());
    });
    EXPECT_EQ(outcome.ending, Ending::cancelled);
    EXPECT_LT(std::chrono::steady_clock::now() - requested, PROMPT);
    EXPECT_FALSE(process_exists(stopped_pid)) << "the stopped helper is gone, and reaped";
    EXPECT_EQ(helper.helper_pid(), -1);

    ts::LoopbackServer quick(ts::serve(page("again")));
    EngineProcess same_setup(quick_options(quick, probes.port()), ts::guarded_helper_setup());
    EXPECT_EQ(same_setup.run_test(localhost_url(quick)).status_code, 200);
}

TEST(EngineProcess, AHelperThatDiesFailsItsTestAndIsReplaced) {
    ts::LoopbackServer server(ts::slow_body(page(ts::filler(200 * 1000)), 1000, 100ms));
    ts::AcceptOnlyListener probes;
    EngineOptions options = quick_options(server, probes.port());
    EngineProcess helper(options, ts::guarded_helper_setup());
    const Outcome died = outcome_of([&] {
        return helper.run_test(localhost_url(server, "/slow"), [&](int, const std::string& message) {
            // Never kill(-1, ...): that would be every process of this user.
            if (const int pid = helper.helper_pid(); pid > 0 && message.rfind("Downloading: ", 0) == 0)
                ::kill(pid, SIGKILL);
        });
    });
    EXPECT_EQ(died.ending, Ending::failure);
    EXPECT_THAT(died.message, HasSubstr("stopped in the middle of the test (killed by signal 9)"));
    EXPECT_EQ(helper.helper_pid(), -1);

    // A helper that died while idle is replaced before the next test, too.
    ts::LoopbackServer quick(ts::serve(page("again")));
    EngineProcess next(quick_options(quick, probes.port()), ts::guarded_helper_setup());
    next.run_test(localhost_url(quick, "/1"));
    const int first_pid = next.helper_pid();
    ASSERT_GT(first_pid, 0);
    ::kill(first_pid, SIGKILL);
    ASSERT_TRUE(wait_for_exit(first_pid));
    EXPECT_EQ(next.run_test(localhost_url(quick, "/2")).status_code, 200);
}

TEST(EngineProcess, AMissingOrBrokenHelperFailsTheTestWithAPlainReason) {
    struct Case {
        const char* what;
        std::vector<std::string> command;
        const char* message;
    };
    // The sleeps are exec'd, so the helper killed is the one holding the
    // link and this test's output, and nothing outlives the test.
    const Case cases[] = {
        {"missing", {"/nonexistent/quorvane-engine"}, "could not be started: No such file or directory"},
        {"exits at once", {"/bin/sh", "-c", "exit 3"}, "(exit status 3)"},
        {"a length no message has", {"/bin/sh", "-c", "printf 'garbage, not a frame'; exec sleep 5"},
         "sent something that is not a message (frame longer than any message)"},
        // {"x": 0}, well formed but of no kind the window knows.
        {"an unknown message", {"/bin/sh", "-c", "printf '\\004\\000\\000\\000\\241\\141\\170\\000'; exec sleep 5"},
         "sent something that is not a message (unknown message)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EngineProcess helper({}, {c.command, {}});
        const auto started = std::chrono::steady_clock::now();
        const Outcome outcome = outcome_of([&] { return helper.run_test("http://localhost/"); });
        EXPECT_EQ(outcome.ending, Ending::failure);
        EXPECT_THAT(outcome.message, HasSubstr(std::string("Test failed: the measuring helper ")));
        EXPECT_THAT(outcome.message, HasSubstr(c.message));
        EXPECT_EQ(outcome.kind, FailureKind::other);
        EXPECT_LT(std::chrono::steady_clock::now() - started, PROMPT);
        EXPECT_EQ(helper.helper_pid(), -1);
    }
}

TEST(EngineProcess, EndingTheCallerEndsTheHelper) {
    ts::LoopbackServer server(ts::serve(page("x")));
    ts::AcceptOnlyListener probes;
    int pid = -1;
    {
        EngineProcess helper(quick_options(server, probes.port()), ts::guarded_helper_setup());
        helper.run_test(localhost_url(server));
        pid = helper.helper_pid();
        EXPECT_TRUE(process_exists(pid));
    }
    EXPECT_FALSE(process_exists(pid)) << "the idle helper outlived its window";
}

// The helper on its own: when the window's end of the link closes in the
// middle of a test (the window crashed), the helper stops and exits.
TEST(EngineHelper, ExitsWhenTheWindowGoesAwayMidTest) {
    ts::LoopbackServer server(ts::never_answer());
    ts::AcceptOnlyListener probes;
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    // Made before the fork: the child may only exec.
    std::vector<std::string> environment = ts::guarded_helper_setup().environment;
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::dup2(ends[1], 0);
        ::dup2(ends[1], 1);
        ::execle(QUORVANE_ENGINE_HELPER, QUORVANE_ENGINE_HELPER, static_cast<char*>(nullptr), envp.data());
        ::_exit(127);
    }
    ::close(ends[1]);
    const std::string request = wire::frame(wire::TestRequest{localhost_url(server), quick_options(server, probes.port())});
    ASSERT_EQ(::send(ends[0], request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
    ASSERT_TRUE(server.wait_for_accepted(1, 20s)) << "the helper never reached the server";
    ::close(ends[0]);

    const auto closed = std::chrono::steady_clock::now();
    int status = 0;
    pid_t reaped = 0;
    while ((reaped = ::waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() - closed < PROMPT)
        std::this_thread::sleep_for(5ms);
    if (reaped == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        FAIL() << "the helper kept running after its window went away";
    }
    EXPECT_TRUE(WIFEXITED(status)) << status;
}

}  // namespace
}  // namespace quorvane::engine_tests

// The progress reports of run_test: their order, texts and percentages.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <regex>

#include "engine_fixture.h"

namespace quorvane::engine_tests {
namespace {

using namespace std::chrono_literals;

const std::vector<Event> BEFORE_DOWNLOAD = {
    {10, "Resolving DNS..."},
    {20, "Measuring latency..."},
    {30, "Connecting to server..."},
    {40, "Downloading content..."},
};
const std::vector<Event> AFTER_DOWNLOAD = {
    {80, "Analyzing performance..."},
    {90, "Calculating grade..."},
    {100, "Test complete!"},
};

bool is_download_report(const Event& event) { return event.second.rfind("Downloading: ", 0) == 0; }

TEST(Progress, FastBodyJumpsFrom40To80) {
    // One small write: headers and body arrive together, well inside 0.1 s.
    ts::LoopbackServer server(ts::serve(page("<html>small</html>")));
    ts::AcceptOnlyListener probes;
    SpeedTester tester(loopback_options(server, probes.port()));
    ProgressLog log;
    tester.run_test(localhost_url(server), log.callback());

    std::vector<Event> expected = BEFORE_DOWNLOAD;
    expected.insert(expected.end(), AFTER_DOWNLOAD.begin(), AFTER_DOWNLOAD.end());
    EXPECT_EQ(log.events, expected);
}

TEST(Progress, NoCallbackIsFine) {
    ts::LoopbackServer server(ts::slow_body(page(ts::filler(30000)), 3000, 30ms));
    ts::AcceptOnlyListener probes;
    SpeedTester tester(quick_options(server, probes.port()));
    EXPECT_EQ(tester.run_test(localhost_url(server)).status_code, 200);
}

TEST(Progress, SlowBodyReportsEveryChunkAndStopsRisingAt80) {
    // 46 pieces 100 ms apart: the download lasts about 4.5 s, past the 4 s
    // at which the percentage reaches its ceiling.
    const std::size_t piece = 32 * 1024;
    const std::string body = ts::filler(46 * piece);
    ts::LoopbackServer server(ts::slow_body(page(body), piece, 100ms));
    ts::AcceptOnlyListener probes;
    SpeedTester tester(loopback_options(server, probes.port()));
    ProgressLog log;
    const TestResult result = tester.run_test(localhost_url(server), log.callback());

    ASSERT_GE(log.events.size(), BEFORE_DOWNLOAD.size() + AFTER_DOWNLOAD.size());
    const std::size_t first_after = log.events.size() - AFTER_DOWNLOAD.size();
    EXPECT_EQ(std::vector<Event>(log.events.begin(), log.events.begin() + 4), BEFORE_DOWNLOAD);
    EXPECT_EQ(std::vector<Event>(log.events.begin() + static_cast<long>(first_after), log.events.end()),
              AFTER_DOWNLOAD);

    const auto headers_in = log.times[3];
    const std::regex shape(R"(Downloading: \d+\.\d Mbps)");
    int previous = 41;
    int at_80 = 0;
    for (std::size_t i = 4; i < first_after; ++i) {
        const auto& [percentage, message] = log.events[i];
        SCOPED_TRACE("report " + std::to_string(i) + ": " + std::to_string(percentage) + " " + message);
        ASSERT_TRUE(is_download_report(log.events[i]));
        EXPECT_TRUE(std::regex_match(message, shape));
        EXPECT_GE(percentage, previous);
        EXPECT_LE(percentage, 80);
        // The engine's download clock starts after our 40 report arrived, so
        // its elapsed time is at most ours: the percentage cannot be ahead.
        const double elapsed = std::chrono::duration<double>(log.times[i] - headers_in).count();
        EXPECT_LE(percentage, 40 + std::min(40, static_cast<int>(elapsed * 10)));
        previous = percentage;
        if (percentage == 80) ++at_80;
    }
    // Each piece after the first 0.1 s is at least one chunk, and each chunk a report.
    EXPECT_GE(first_after - 4, 40u);
    EXPECT_GE(at_80, 2) << "the reports should stay at 80 for the last half second";
    EXPECT_EQ(log.events[first_after - 1].first, 80);
    EXPECT_DOUBLE_EQ(result.metrics.page_size_mb, static_cast<double>(body.size()) / MIB);
}

TEST(Progress, ReportedSpeedMatchesTheFinalOneInTheEnd) {
    // A steady stream: the running speed of the last report and the final
    // speed are both bytes over (nearly) the same time.
    const std::size_t piece = 16 * 1024;
    const std::string body = ts::filler(20 * piece);
    ts::LoopbackServer server(ts::slow_body(page(body), piece, 50ms));
    ts::AcceptOnlyListener probes;
    SpeedTester tester(quick_options(server, probes.port()));
    ProgressLog log;
    const TestResult result = tester.run_test(localhost_url(server), log.callback());

    const auto last = std::find_if(log.events.rbegin(), log.events.rend(), is_download_report);
    ASSERT_NE(last, log.events.rend());
    const double reported = std::stod(last->second.substr(std::string("Downloading: ").size()));
    EXPECT_NEAR(reported, result.metrics.download_speed_mbps, 0.1 * result.metrics.download_speed_mbps + 0.05);
}

TEST(Progress, ThreeProbePausesKeepMeasuringLatencyUp) {
    ts::LoopbackServer server(ts::serve(page("x")));
    ts::AcceptOnlyListener probes;
    SpeedTester tester(loopback_options(server, probes.port()));
    ProgressLog log;
    tester.run_test(localhost_url(server), log.callback());

    const int measuring = log.index_of("Measuring latency...");
    const int connecting = log.index_of("Connecting to server...");
    ASSERT_NE(measuring, -1);
    ASSERT_EQ(connecting, measuring + 1);
    EXPECT_TRUE(probes.wait_for_accepted(3));
    EXPECT_EQ(probes.accepted_count(), 3);
    // Three successful probes, each followed by a 100 ms pause (a lower bound).
    EXPECT_GE(log.times[static_cast<std::size_t>(connecting)] - log.times[static_cast<std::size_t>(measuring)],
              300ms);
}

}  // namespace
}  // namespace quorvane::engine_tests

// --runs N: every URL tested N times on new connections, folded into median,
// minimum and maximum; the statistics on their own first.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_fixture.h"
#include "cli/figures.h"
#include "cli/outcome.h"

namespace quorvane::cli_tests {
namespace {

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// An input list and the expected {median, min, max}, or nullopt when there are no values to
// summarize.
struct SpreadCase {
    const char* name;
    std::vector<double> values;
    std::optional<cli::Spread> expected;
};

class CliSummarize : public ::testing::TestWithParam<SpreadCase> {};

// Spread is built as {median, min, max}; for example, {30, 10, 20} sorts to 10, 20, 30 and gives
// {20, 10, 30}.
TEST_P(CliSummarize, MedianMinAndMax) { EXPECT_EQ(cli::summarize(GetParam().values), GetParam().expected); }

// Even counts average the two middle values: {4, 1, 3, 2} sorts to 1, 2, 3, 4, so the median is (2
// + 3) / 2 = 2.5. {2, 1000, 3, 1, 2} sorts to 1, 2, 2, 3, 1000, so the median stays 2.
const SpreadCase SPREAD_CASES[] = {
    {"Nothing", {}, std::nullopt},
    {"One", {7.5}, cli::Spread{7.5, 7.5, 7.5}},
    {"OddCountUnsorted", {30, 10, 20}, cli::Spread{20, 10, 30}},
    {"EvenCountTakesTheMeanOfTheMiddleTwo", {4, 1, 3, 2}, cli::Spread{2.5, 1, 4}},
    {"TwoValues", {100, 300}, cli::Spread{200, 100, 300}},
    {"OutlierDoesNotMoveTheMedian", {2, 1000, 3, 1, 2}, cli::Spread{2, 1, 1000}},
    {"Repeats", {5, 5, 9, 5}, cli::Spread{5, 5, 9}},
    {"Zeros", {0, 0, 0}, cli::Spread{0, 0, 0}},
};

// Each case name becomes the test-name suffix.
INSTANTIATE_TEST_SUITE_P(Cases, CliSummarize, ::testing::ValuesIn(SPREAD_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// Each figure is summarized over only the runs that set it. Latency skips b, leaving {10, 30} with
// median 20. TTFB uses all three runs, 1, 5 and 9, with median 5.
TEST(CliSummarizeRuns, EachFigureOverTheRunsThatMeasuredIt) {
    cli::FigureValues a{}, b{}, c{};
    // A Figure enumerator's value is its index into FigureValues and into the spreads.
    const auto at = [](cli::Figure f) { return static_cast<std::size_t>(f); };
    a[at(cli::Figure::latency_ms)] = 10;
    b[at(cli::Figure::latency_ms)] = std::nullopt;  // no probe connected in that run
    c[at(cli::Figure::latency_ms)] = 30;
    a[at(cli::Figure::ttfb_ms)] = 5;
    b[at(cli::Figure::ttfb_ms)] = 1;
    c[at(cli::Figure::ttfb_ms)] = 9;
    const auto spreads = cli::summarize_runs({a, b, c});
    EXPECT_EQ(spreads[at(cli::Figure::latency_ms)], (cli::Spread{20, 10, 30}));
    EXPECT_EQ(spreads[at(cli::Figure::ttfb_ms)], (cli::Spread{5, 1, 9}));
    EXPECT_EQ(spreads[at(cli::Figure::download_speed_mbps)], std::nullopt) << "measured by no run";

    // Each figure's median goes into SpeedMetrics. Download, which has no spread, leaves
    // download_measured false.
    const SpeedMetrics metrics = cli::median_metrics(spreads);
    EXPECT_EQ(metrics.latency_ms, 20);
    EXPECT_TRUE(metrics.latency_measured);
    EXPECT_EQ(metrics.ttfb_ms, 5);
    EXPECT_FALSE(metrics.download_measured);
}

// Each GET gets the next body size, so the runs form a known set; a size of
// 0 resets the connection instead, so that run fails. The connections that
// served a GET are recorded (the probes' own connections send nothing).
struct SizedPages {
    explicit SizedPages(std::vector<std::size_t> sizes_) : sizes(std::move(sizes_)) {}

    // Serves requests on one connection until it closes. The lock keeps the size counter and the
    // connection set consistent when several connections are served at once.
    ts::Handler handler() {
        return [this](ts::Connection& connection) {
            while (auto request = connection.read_request()) {
                std::size_t size = 0;
                {
                    std::lock_guard lock(mutex);
                    // The sizes wrap around, so with three sizes a fourth GET would get sizes[0].
                    size = sizes[gets % sizes.size()];
                    ++gets;
                    get_connections.insert(connection.number());
                }
                // A size of 0 resets the connection without a response, so that run fails.
                if (size == 0) {
                    connection.reset();
                    return;
                }
                // If the write fails, the handler stops serving this connection.
                if (!connection.write(ts::serialize(page(ts::filler(size))))) return;
            }
        };
    }
    // Reads under the same lock that the handler uses to update the counter.
    std::size_t get_count() {
        std::lock_guard lock(mutex);
        return gets;
    }
    std::size_t connection_count() {
        std::lock_guard lock(mutex);
        return get_connections.size();
    }

    std::vector<std::size_t> sizes;
    std::mutex mutex;
    std::size_t gets = 0;
    std::set<int> get_connections;
};

// Any number of lines other than one is a failure. With no lines it returns a null Json, so later
// lookups do not index an empty vector.
Json only_line(const CliResult& result) {
    const auto lines = json_lines(result);
    EXPECT_EQ(lines.size(), 1u) << describe(result);
    return lines.empty() ? Json() : lines[0];
}

// The members must appear in this order, because ElementsAreArray compares them in order.
const std::vector<std::string> RUNS_MEMBERS = {"url", "timestamp", "runs", "grade", "recommendations",
                                               "median", "min", "max", "samples"};

// Sizes 1000, 3000 and 2000 give a median of 2000, a min of 1000 and a max of 3000. Three distinct
// GET connections show that each run opened a new one.
TEST(CliRuns, JsonMediansOfAKnownSetFromSeparateConnections) {
    SizedPages pages({1000, 3000, 2000});
    Site site(pages.handler());
    const CliResult result = run_cli({"--json", "--runs", "3", site.url("/")});
    ASSERT_EQ(result.exit_status, 0) << describe(result);
    const Json line = only_line(result);
    EXPECT_THAT(keys_of(line), ElementsAreArray(RUNS_MEMBERS));
    EXPECT_EQ(line["runs"], 3);
    EXPECT_EQ(line["url"], site.url("/"));
    EXPECT_EQ(line["median"]["page_bytes"], 2000);
    EXPECT_EQ(line["min"]["page_bytes"], 1000);
    EXPECT_EQ(line["max"]["page_bytes"], 3000);
    EXPECT_EQ(pages.get_count(), 3u);
    EXPECT_EQ(pages.connection_count(), 3u) << "each run on a new connection";

    ASSERT_EQ(line["samples"].size(), 3u);
    std::vector<double> ttfb;
    for (const auto& sample : line["samples"]) {
        EXPECT_EQ(sample["reused_connection"], false);
        ttfb.push_back(sample["ttfb_ms"].get<double>());
    }
    EXPECT_EQ(line["samples"][0]["page_bytes"], 1000);
    EXPECT_EQ(line["samples"][1]["page_bytes"], 3000);
    // With three samples the sorted TTFB values give the median at index 1, the min at 0 and the
    // max at 2.
    std::sort(ttfb.begin(), ttfb.end());
    EXPECT_EQ(line["median"]["ttfb_ms"].get<double>(), ttfb[1]);
    EXPECT_EQ(line["min"]["ttfb_ms"].get<double>(), ttfb[0]);
    EXPECT_EQ(line["max"]["ttfb_ms"].get<double>(), ttfb[2]);
    // The figure objects have the same members as a single result's figures.
    for (const char* part : {"median", "min", "max"}) {
        EXPECT_THAT(keys_of(line[part]),
                    ElementsAreArray(std::vector<std::string>{"download_speed_mbps", "latency_ms", "jitter_ms",
                                                              "dns_time_ms", "ttfb_ms", "total_time_ms", "page_size_mb",
                                                              "page_bytes", "timeline"}))
            << part;
        EXPECT_TRUE(line[part]["timeline"].contains("wait_ms")) << part;
    }
}

// (1000 + 3000) / 2 = 2000.
TEST(CliRuns, EvenCountTakesTheMeanOfTheMiddleTwo) {
    SizedPages pages({1000, 3000});
    Site site(pages.handler());
    const CliResult result = run_cli({"--json", "--runs", "2", site.url("/")});
    ASSERT_EQ(result.exit_status, 0) << describe(result);
    EXPECT_EQ(only_line(result)["median"]["page_bytes"], 2000);
}

// The second GET is reset, so sample 1 holds an error. The summary covers 1000 and 2000 only,
// giving a median of 1500, and the failed run makes the exit status 1.
TEST(CliRuns, AFailedRunIsASampleAndTheRestAreSummarized) {
    SizedPages pages({1000, 0, 2000});
    Site site(pages.handler());
    const CliResult result = run_cli({"--json", "--runs", "3", site.url("/")});
    EXPECT_EQ(result.exit_status, 1) << describe(result);
    const Json line = only_line(result);
    ASSERT_EQ(line["samples"].size(), 3u);
    EXPECT_TRUE(line["samples"][1].contains("error"));
    EXPECT_EQ(line["median"]["page_bytes"], 1500);
    EXPECT_EQ(line["max"]["page_bytes"], 2000);
}

// When every run fails, the line keeps its run count and both samples, gives the error and has no
// median.
TEST(CliRuns, NoRunSucceedingGivesTheError) {
    ts::RefusingPort refused;
    const std::string url = "http://127.0.0.1:" + std::to_string(refused.port()) + "/";
    const CliResult result = run_cli({"--json", "--runs", "2", url});
    EXPECT_EQ(result.exit_status, 1) << describe(result);
    const Json line = only_line(result);
    EXPECT_EQ(line["runs"], 2);
    ASSERT_TRUE(line.contains("error"));
    EXPECT_THAT(line["error"].get<std::string>(), ::testing::StartsWith("Test failed: "));
    EXPECT_FALSE(line.contains("median"));
    EXPECT_EQ(line["samples"].size(), 2u);
}

// The text names the failure count, and stderr has exactly one line per failed run.
TEST(CliRuns, TextSaysWhenEveryRunFailed) {
    ts::RefusingPort refused;
    const CliResult result = run_cli({"--runs", "2", "http://127.0.0.1:" + std::to_string(refused.port()) + "/"});
    EXPECT_EQ(result.exit_status, 1) << describe(result);
    EXPECT_THAT(result.out, HasSubstr("All 2 runs failed"));
    EXPECT_THAT(result.out, HasSubstr("Test failed: "));
    EXPECT_EQ(lines_of(result.err).size(), 2u) << "each failed run told on stderr";
}

// "(2000 bytes)" comes from the median page size. A Latency line must show its range as " min "
// and ", max ".
TEST(CliRuns, TextShowsMediansWithTheirRange) {
    SizedPages pages({1000, 3000, 2000});
    Site site(pages.handler());
    const CliResult result = run_cli({"--runs", "3", site.url("/")});
    ASSERT_EQ(result.exit_status, 0) << describe(result);
    EXPECT_THAT(result.out, HasSubstr("the medians of 3 runs"));
    EXPECT_THAT(result.out, HasSubstr("(2000 bytes)"));
    bool ranged_latency = false;
    for (const auto& text : lines_of(result.out)) {
        // Only the last line mentioning Latency decides the result.
        if (text.find("Latency") != std::string::npos) ranged_latency = text.find(" min ") != std::string::npos &&
                                                                        text.find(", max ") != std::string::npos;
    }
    EXPECT_TRUE(ranged_latency) << result.out;
    EXPECT_THAT(result.out, HasSubstr("Connection facts of the last run"));
}

}  // namespace
}  // namespace quorvane::cli_tests

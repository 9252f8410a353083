// --runs N: a download too quick to time counts as faster than every timed
// one, so the median is neither biased low nor taken from a stalled run.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_fixture.h"
#include "cli/figures.h"

namespace quorvane::cli_tests {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

constexpr double QUICK = cli::TOO_QUICK_TO_TIME;

struct MedianCase {
    const char* name;
    std::vector<std::optional<double>> downloads;  // nothing: too quick to time
    std::optional<cli::Spread> expected;
};

class DownloadMedian : public testing::TestWithParam<MedianCase> {};

TEST_P(DownloadMedian, CountsUntimedRunsAsTheFastest) {
    std::vector<cli::FigureValues> runs;
    for (const auto& download : GetParam().downloads) {
        cli::FigureValues values{};
        values[static_cast<std::size_t>(cli::Figure::download_speed_mbps)] = download;
        runs.push_back(values);
    }
    const auto spreads = cli::summarize_runs(runs);
    const auto& spread = spreads[static_cast<std::size_t>(cli::Figure::download_speed_mbps)];
    EXPECT_EQ(spread, GetParam().expected);
    const SpeedMetrics metrics = cli::median_metrics(spreads);
    const bool timed_median = GetParam().expected && std::isfinite(GetParam().expected->median);
    EXPECT_EQ(metrics.download_measured, timed_median);
    EXPECT_EQ(metrics.download_speed_mbps, timed_median ? GetParam().expected->median : 0.0);
}

INSTANTIATE_TEST_SUITE_P(
    Cli, DownloadMedian,
    testing::Values(
        MedianCase{"all_timed", {10.0, 30.0, 20.0}, cli::Spread{20, 10, 30}},
        MedianCase{"one_quick_is_the_max", {10.0, std::nullopt, 20.0}, cli::Spread{20, 10, QUICK}},
        MedianCase{"median_among_the_quick", {5.0, std::nullopt, std::nullopt}, cli::Spread{QUICK, 5, QUICK}},
        MedianCase{"a_stalled_run_is_no_median", {0.1, std::nullopt, std::nullopt, 50.0, std::nullopt},
                   cli::Spread{QUICK, 0.1, QUICK}},
        MedianCase{"even_count_across_the_line", {10.0, std::nullopt}, cli::Spread{QUICK, 10, QUICK}},
        MedianCase{"none_timed", {std::nullopt, std::nullopt}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CliRunsMedian, TooQuickRunsMakeTheMedianUntimed) {
    // Two tiny pages, then one large page sent slowly enough to time.
    std::atomic<int> gets{0};
    Site site([&gets](ts::Connection& connection) {
        while (connection.read_request()) {
            if (gets.fetch_add(1) < 2) {
                if (!connection.write(ts::serialize(page("tiny")))) return;
                continue;
            }
            const std::string body = ts::filler(256 * 1024);
            if (!connection.write(ts::serialize_head(page(body)))) return;
            if (!connection.write_drip(body, 32 * 1024, 20ms)) return;
        }
    });
    const CliResult json = run_cli({"--json", "--runs", "3", site.url("/")});
    ASSERT_EQ(json.exit_status, 0) << describe(json);
    const auto lines = json_lines(json);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0]["median"]["download_speed_mbps"].is_null()) << lines[0].dump();
    EXPECT_TRUE(lines[0]["max"]["download_speed_mbps"].is_null()) << lines[0].dump();
    EXPECT_TRUE(lines[0]["min"]["download_speed_mbps"].is_number()) << lines[0].dump();

    gets = 0;
    const CliResult text = run_cli({"--runs", "3", site.url("/")});
    ASSERT_EQ(text.exit_status, 0) << describe(text);
    EXPECT_THAT(text.out, HasSubstr("not measured (too quick to time)")) << text.out;
    EXPECT_THAT(text.out, HasSubstr("max too quick to time")) << text.out;
}

}  // namespace
}  // namespace quorvane::cli_tests

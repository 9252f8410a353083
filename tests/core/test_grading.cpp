#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/grading.h"
#include "core/speed_tester.h"

namespace quorvane {
namespace {

SpeedMetrics metrics_of(double download, double latency, double ttfb, double page_mb = 0, double dns = 0) {
    SpeedMetrics m;
    m.download_speed_mbps = download;
    m.latency_ms = latency;
    m.ttfb_ms = ttfb;
    m.page_size_mb = page_mb;
    m.dns_time_ms = dns;
    return m;
}

struct GradeCase {
    const char* name;
    double download, latency, ttfb;
    const char* grade;
    const char* colour;
};

// Scores in the comments: download + latency + ttfb points.
const GradeCase grade_cases[] = {
    {"all zero", 0, 0, 0, "C", "#F59E0B"},                           // 0+30+30
    {"fast near local", 60, 10, 50, "A+", "#10B981"},                // 40+30+30
    {"good", 25, 40, 250, "B", "#6366F1"},                           // 30+20+20
    {"poor", 8, 120, 700, "F", "#EF4444"},                           // 10+0+0
    {"download exactly 50", 50, 0, 0, "A+", "#10B981"},              // 30+30+30
    {"download just over 50", 50.0001, 0, 0, "A+", "#10B981"},       // 40+30+30
    {"download exactly 20", 20, 1000, 1000, "F", "#EF4444"},         // 20
    {"download exactly 10", 10, 1000, 1000, "F", "#EF4444"},         // 10
    {"download exactly 5", 5, 20, 100, "F", "#EF4444"},              // 0+20+20
    {"latency exactly 20", 60, 20, 0, "A+", "#10B981"},              // 40+20+30
    {"latency exactly 50", 60, 50, 0, "A", "#10B981"},               // 40+10+30
    {"latency exactly 100", 60, 100, 0, "B", "#6366F1"},             // 40+0+30
    {"ttfb exactly 100", 60, 0, 100, "A+", "#10B981"},               // 40+30+20
    {"ttfb exactly 300", 60, 0, 300, "A", "#10B981"},                // 40+30+10
    {"ttfb exactly 600", 60, 0, 600, "B", "#6366F1"},                // 40+30+0
    {"score 80", 25, 10, 250, "A", "#10B981"},                       // 30+30+20
    {"score 60", 15, 40, 250, "C", "#F59E0B"},                       // 20+20+20
    {"score 50", 15, 40, 450, "D", "#F59E0B"},                       // 20+20+10
    {"score 40", 6, 40, 450, "F", "#EF4444"},                        // 10+20+10
};

TEST(Grading, TableOfScores) {
    for (const auto& c : grade_cases) {
        SCOPED_TRACE(c.name);
        const auto [grade, colour] = SpeedTester::calculate_grade(metrics_of(c.download, c.latency, c.ttfb));
        EXPECT_EQ(grade, c.grade);
        EXPECT_EQ(colour, c.colour);
    }
}

struct ScaledCase {
    const char* name;
    bool download_measured, latency_measured;
    double download, latency, ttfb;
    const char* grade;
};

// Only what was measured is scored: score x 100 / the points those measures
// can earn, rounded down to a multiple of 10.
const ScaledCase scaled_cases[] = {
    {"no latency, best", true, false, 60, 0, 50, "A+"},        // 70 of 70 -> 100
    {"no latency, good", true, false, 25, 0, 250, "B"},        // 50 of 70 -> 71 -> 70
    {"no latency, poor", true, false, 8, 0, 700, "F"},         // 10 of 70 -> 14 -> 10
    {"no latency, its 0 ms earns nothing", true, false, 0, 0, 0, "F"},  // 30 of 70 -> 42 -> 40
    {"no download, best", false, true, 0, 10, 50, "A+"},       // 60 of 60 -> 100
    {"no download, rounds down", false, true, 0, 20, 100, "C"},  // 40 of 60 -> 66 -> 60
    {"no download, half", false, true, 0, 40, 450, "D"},       // 30 of 60 -> 50
    {"no download, fast figure ignored", false, true, 1000, 120, 700, "F"},  // 0 of 60
    {"ttfb alone, best", false, false, 0, 0, 50, "A+"},        // 30 of 30 -> 100
    {"ttfb alone, middle", false, false, 0, 0, 250, "C"},      // 20 of 30 -> 66 -> 60
    {"ttfb alone, slow", false, false, 0, 0, 450, "F"},        // 10 of 30 -> 33 -> 30
};

TEST(Grading, ScaledToTheMeasuresThatWereMade) {
    for (const auto& c : scaled_cases) {
        SCOPED_TRACE(c.name);
        SpeedMetrics m = metrics_of(c.download, c.latency, c.ttfb);
        m.download_measured = c.download_measured;
        m.latency_measured = c.latency_measured;
        EXPECT_EQ(SpeedTester::calculate_grade(m).first, c.grade);
    }
}

TEST(Recommendations, AReadingNotMadeTriggersNoAdvice) {
    SpeedMetrics m = metrics_of(1, 250, 0);
    EXPECT_EQ(SpeedTester::generate_recommendations(m).size(), 2u);
    m.download_measured = false;
    m.latency_measured = false;
    EXPECT_TRUE(SpeedTester::generate_recommendations(m).empty());
}

struct StatusCase {
    const char* name;
    int status;
    const char* reason;
    SpeedMetrics metrics;
    const char* grade;
    std::vector<std::string> lines;
};

TEST(GradeTest, AnErrorStatusIsAnFLedByItsOwnLine) {
    const SpeedMetrics fast = metrics_of(60, 10, 50);
    const SpeedMetrics everything_wrong = metrics_of(1, 250, 900, 3.5, 180);
    const std::string fix = ": fix the error before tuning speed";
    const StatusCase cases[] = {
        {"ok stays graded", 200, "OK", fast, "A+", {}},
        {"redirect-range status is no error", 399, "", fast, "A+", {}},
        {"not found", 404, "Not Found", fast, "F", {"❗ The server answered 404 Not Found" + fix}},
        {"server error", 500, "Internal Server Error", fast, "F",
         {"❗ The server answered 500 Internal Server Error" + fix}},
        {"status without a phrase", 599, "", fast, "F", {"❗ The server answered 599" + fix}},
        {"still cut to five", 503, "Service Unavailable", everything_wrong, "F",
         {"❗ The server answered 503 Service Unavailable" + fix,
          "⚡ Consider upgrading hosting or using a CDN", "🌍 Use a CDN to reduce global latency",
          "🚀 Enable server-side caching", "📦 Optimize images and minify resources"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Grading grading = grade_test(c.metrics, c.status, c.reason);
        EXPECT_EQ(grading.grade, c.grade);
        EXPECT_EQ(grading.grade_color, c.status >= 400 ? "#EF4444" : SpeedTester::calculate_grade(c.metrics).second);
        EXPECT_EQ(grading.recommendations, c.lines);
    }
}

TEST(CalculateSpeed, MegabitsPerSecondOrZeroWithoutTime) {
    struct Case {
        double bytes, seconds, mbps;
    };
    const Case cases[] = {
        {1'000'000, 1, 8}, {125'000, 1, 1},   {125'000, 0.5, 2}, {1'048'576, 0.5, 16.777216},
        {1e9, 8, 1000},    {3'000'000, 0.25, 96}, {1, 1e-6, 8},  {0, 5, 0},
        {0, 0, 0},         {100, 0, 0},       {100, -1, 0},      {1e6, -0.5, 0},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(SpeedTester::calculate_speed(c.bytes, c.seconds), c.mbps)
            << c.bytes << " bytes in " << c.seconds << " s";
    }
}

TEST(Recommendations, AllZeroGivesOnlyTheHostingLine) {
    const auto lines = SpeedTester::generate_recommendations(SpeedMetrics{});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "\u26A1 Consider upgrading hosting or using a CDN");
}

TEST(Recommendations, SlowHeavyDistantSiteGetsAllFiveInOrderWithExactSymbols) {
    const auto lines = SpeedTester::generate_recommendations(metrics_of(1, 250, 900, 3.5, 180));
    const std::vector<std::string> expected = {
        "\xE2\x9A\xA1 Consider upgrading hosting or using a CDN",      // U+26A1
        "\xF0\x9F\x8C\x8D Use a CDN to reduce global latency",         // U+1F30D
        "\xF0\x9F\x9A\x80 Enable server-side caching",                 // U+1F680
        "\xF0\x9F\x93\xA6 Optimize images and minify resources",       // U+1F4E6
        "\xF0\x9F\x94\x8D Switch to a faster DNS provider",            // U+1F50D
    };
    EXPECT_EQ(lines, expected);
}

TEST(Recommendations, ThresholdsAreStrict) {
    struct Case {
        const char* name;
        SpeedMetrics metrics;
        std::size_t count;
    };
    const Case cases[] = {
        {"download exactly 10", metrics_of(10, 0, 0), 0},
        {"download just under 10", metrics_of(9.999, 0, 0), 1},
        {"latency exactly 100", metrics_of(10, 100, 0), 0},
        {"latency just over 100", metrics_of(10, 100.001, 0), 1},
        {"ttfb exactly 500", metrics_of(10, 0, 500), 0},
        {"ttfb just over 500", metrics_of(10, 0, 500.001), 1},
        {"page exactly 2 MB", metrics_of(10, 0, 0, 2), 0},
        {"page just over 2 MB", metrics_of(10, 0, 0, 2.001), 1},
        {"dns exactly 100", metrics_of(10, 0, 0, 0, 100), 0},
        {"dns just over 100", metrics_of(10, 0, 0, 0, 100.001), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SpeedTester::generate_recommendations(c.metrics).size(), c.count);
    }
}

TEST(Recommendations, IgnoresFieldsOutsideTheRules) {
    SpeedMetrics m = metrics_of(60, 10, 50);
    m.jitter_ms = 1e6;
    m.total_time_ms = 1e6;
    m.connect_time_ms = 1e6;
    EXPECT_TRUE(SpeedTester::generate_recommendations(m).empty());
    EXPECT_EQ(SpeedTester::calculate_grade(m).first, "A+");
}

}  // namespace
}  // namespace quorvane

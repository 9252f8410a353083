// The change since the previous test of the same URL: which figure, which
// words, how the percentage is rounded.

#include <gtest/gtest.h>

#include "history/comparison.h"

#include <optional>

namespace quorvane {
namespace {

SpeedMetrics figures(double download_mbps, bool download_measured, double ttfb_ms) {
    SpeedMetrics m;
    m.download_speed_mbps = download_mbps;
    m.download_measured = download_measured;
    m.ttfb_ms = ttfb_ms;
    return m;
}

struct ComparisonCase {
    const char* name;
    SpeedMetrics current;
    SpeedMetrics previous;
    std::optional<QString> expected;
};

const QString WHEN = QStringLiteral("2026-12-15 14:02");

const ComparisonCase CASES[] = {
    {"Faster", figures(112, true, 50), figures(100, true, 50), QStringLiteral("▲ 12 % faster than 2026-12-15 14:02")},
    {"Slower", figures(88, true, 50), figures(100, true, 50), QStringLiteral("▼ 12 % slower than 2026-12-15 14:02")},
    {"SpeedDecidesOverTtfb", figures(110, true, 500), figures(100, true, 50),
     QStringLiteral("▲ 10 % faster than 2026-12-15 14:02")},
    {"HalfAPercentRoundsUp", figures(100.5, true, 50), figures(100, true, 50),
     QStringLiteral("▲ 1 % faster than 2026-12-15 14:02")},
    {"HalfAPercentSlowerRoundsUpToo", figures(99.5, true, 50), figures(100, true, 50),
     QStringLiteral("▼ 1 % slower than 2026-12-15 14:02")},
    {"JustBelowHalfAPercentIsNoChange", figures(100.49, true, 50), figures(100, true, 50),
     QStringLiteral("= as fast as 2026-12-15 14:02")},
    {"EqualSpeeds", figures(42, true, 10), figures(42, true, 90), QStringLiteral("= as fast as 2026-12-15 14:02")},
    {"TripleSpeed", figures(300, true, 50), figures(100, true, 50),
     QStringLiteral("▲ 200 % faster than 2026-12-15 14:02")},
    {"RelativeToThePreviousSpeed", figures(50, true, 50), figures(100, true, 50),
     QStringLiteral("▼ 50 % slower than 2026-12-15 14:02")},
    {"CurrentSpeedNotMeasuredUsesTtfb", figures(0, false, 80), figures(100, true, 100),
     QStringLiteral("▲ 20 % faster first byte than 2026-12-15 14:02")},
    {"PreviousSpeedNotMeasuredUsesTtfb", figures(100, true, 150), figures(7, false, 100),
     QStringLiteral("▼ 50 % slower first byte than 2026-12-15 14:02")},
    {"LessTtfbIsFasterRelativeToThePrevious", figures(0, false, 25), figures(0, false, 100),
     QStringLiteral("▲ 75 % faster first byte than 2026-12-15 14:02")},
    {"EqualTtfb", figures(0, false, 100.2), figures(0, false, 100),
     QStringLiteral("= first byte as fast as 2026-12-15 14:02")},
    {"ZeroPreviousSpeedUsesTtfb", figures(10, true, 90), figures(0, true, 100),
     QStringLiteral("▲ 10 % faster first byte than 2026-12-15 14:02")},
    {"NothingToCompare", figures(0, false, 0), figures(0, false, 100), std::nullopt},
    {"NoPreviousTtfbEither", figures(0, false, 40), figures(5, false, 0), std::nullopt},
};

class ComparisonTest : public ::testing::TestWithParam<ComparisonCase> {};

TEST_P(ComparisonTest, Wording) {
    const ComparisonCase& c = GetParam();
    const auto text = compare_with_previous(c.current, c.previous, WHEN);
    EXPECT_EQ(text.has_value(), c.expected.has_value());
    if (text && c.expected) {
        EXPECT_EQ(text->toStdString(), c.expected->toStdString());
    }
}

INSTANTIATE_TEST_SUITE_P(Rule, ComparisonTest, ::testing::ValuesIn(CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ComparisonTime, IsTheTimestampToTheMinute) {
    EXPECT_EQ(comparison_time("2026-12-15 14:02:37"), QStringLiteral("2026-12-15 14:02"));
}

}  // namespace
}  // namespace quorvane

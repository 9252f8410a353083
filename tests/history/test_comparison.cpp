// The change since the previous test of the same URL: which figure, which
// words, how the percentage is rounded, and when two tests cannot be compared.

#include <gtest/gtest.h>

#include "history/comparison.h"

#include <optional>

namespace quorvane {
namespace {

struct Test {
    double download_mbps;
    bool download_measured;
    double ttfb_ms;
    double jitter_ms = 0;
    double download_ms = 100;
    bool reused = false;
};

TestResult result_of(const Test& t, const char* timestamp) {
    SpeedMetrics m;
    m.download_speed_mbps = t.download_mbps;
    m.download_measured = t.download_measured;
    m.ttfb_ms = t.ttfb_ms;
    m.jitter_ms = t.jitter_ms;
    TestResult result("https://a.test/", timestamp, "192.0.2.1", 200, m, "B", "#6366F1");
    result.details.download_ms = t.download_ms;
    result.details.reused_connection = t.reused;
    return result;
}

struct ComparisonCase {
    const char* name;
    Test current;
    Test previous;
    std::optional<QString> expected;
};

const char* const NOW = "2026-12-17 11:30:00";
const char* const BEFORE = "2026-12-17 10:42:37";
const QString THE_TEST = QStringLiteral("the test of 17 Dec, 10:42");

const ComparisonCase CASES[] = {
    {"Faster", {112, true, 50}, {100, true, 50}, QStringLiteral("▲ 12 % faster than ") + THE_TEST},
    {"Slower", {88, true, 50}, {100, true, 50}, QStringLiteral("▼ 12 % slower than ") + THE_TEST},
    {"SpeedDecidesOverTtfb", {110, true, 500}, {100, true, 50}, QStringLiteral("▲ 10 % faster than ") + THE_TEST},
    {"HalfAPercentRoundsUp", {100.5, true, 50}, {100, true, 50}, QStringLiteral("▲ 1 % faster than ") + THE_TEST},
    {"HalfAPercentSlowerRoundsUpToo", {99.5, true, 50}, {100, true, 50},
     QStringLiteral("▼ 1 % slower than ") + THE_TEST},
    {"JustBelowHalfAPercentIsTheSame", {100.49, true, 50}, {100, true, 50},
     QStringLiteral("Same speed as ") + THE_TEST},
    {"EqualSpeeds", {42, true, 10}, {42, true, 90}, QStringLiteral("Same speed as ") + THE_TEST},
    {"TripleSpeed", {300, true, 50}, {100, true, 50}, QStringLiteral("▲ 200 % faster than ") + THE_TEST},
    {"RelativeToThePreviousSpeed", {50, true, 50}, {100, true, 50}, QStringLiteral("▼ 50 % slower than ") + THE_TEST},
    {"CurrentSpeedNotMeasuredUsesTtfb", {0, false, 80}, {100, true, 100},
     QStringLiteral("▲ First byte 20 % sooner than ") + THE_TEST},
    {"PreviousSpeedNotMeasuredUsesTtfb", {100, true, 150}, {7, false, 100},
     QStringLiteral("▼ First byte 50 % later than ") + THE_TEST},
    {"LessTtfbIsSoonerRelativeToThePrevious", {0, false, 25}, {0, false, 100},
     QStringLiteral("▲ First byte 75 % sooner than ") + THE_TEST},
    {"EqualTtfb", {0, false, 100.2}, {0, false, 100}, QStringLiteral("Same first byte time as ") + THE_TEST},
    {"ZeroPreviousSpeedUsesTtfb", {10, true, 90}, {0, true, 100},
     QStringLiteral("▲ First byte 10 % sooner than ") + THE_TEST},
    // 8 % faster over 100 ms downloads whose connects wandered by 5 ms each: 10 % of spread.
    {"SpeedChangeWithinTheSpread", {108, true, 50, 5, 100}, {100, true, 50, 5, 100},
     QStringLiteral("Same speed as ") + THE_TEST},
    {"SpeedChangeBeyondTheSpread", {115, true, 50, 5, 100}, {100, true, 50, 5, 100},
     QStringLiteral("▲ 15 % faster than ") + THE_TEST},
    // 6 ms sooner with 4 + 3 ms of jitter between them.
    {"TtfbChangeWithinTheJitter", {0, false, 94, 4}, {0, false, 100, 3},
     QStringLiteral("Same first byte time as ") + THE_TEST},
    {"TtfbChangeBeyondTheJitter", {0, false, 90, 4}, {0, false, 100, 3},
     QStringLiteral("▲ First byte 10 % sooner than ") + THE_TEST},
    {"OnlyThisOneReused", {195, true, 2, 0, 100, true}, {100, true, 40},
     QStringLiteral("Not compared with ") + THE_TEST + QStringLiteral(": this test reused an open connection, that one did not")},
    {"OnlyThatOneReused", {100, true, 40}, {195, true, 2, 0, 100, true},
     QStringLiteral("Not compared with ") + THE_TEST + QStringLiteral(": that test reused an open connection, this one did not")},
    {"BothReusedCompareAsUsual", {112, true, 2, 0, 100, true}, {100, true, 2, 0, 100, true},
     QStringLiteral("▲ 12 % faster than ") + THE_TEST},
    {"NothingToCompare", {0, false, 0}, {0, false, 100}, std::nullopt},
    {"NoPreviousTtfbEither", {0, false, 40}, {5, false, 0}, std::nullopt},
};

class ComparisonTest : public ::testing::TestWithParam<ComparisonCase> {};

TEST_P(ComparisonTest, Wording) {
    const ComparisonCase& c = GetParam();
    const auto text = compare_with_previous(result_of(c.current, NOW), result_of(c.previous, BEFORE));
    EXPECT_EQ(text.has_value(), c.expected.has_value());
    if (text && c.expected) {
        EXPECT_EQ(text->toStdString(), c.expected->toStdString());
    }
}

INSTANTIATE_TEST_SUITE_P(Rule, ComparisonTest, ::testing::ValuesIn(CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ComparisonTime, DayMonthAndMinuteWithTheYearOnlyWhenItDiffers) {
    EXPECT_EQ(comparison_time("2026-12-15 14:02:37", "2026-12-17 09:00:00"), QStringLiteral("15 Dec, 14:02"));
    EXPECT_EQ(comparison_time("2026-01-05 07:09:00", "2026-12-17 09:00:00"), QStringLiteral("5 Jan, 07:09"));
    EXPECT_EQ(comparison_time("2025-12-31 23:59:59", "2026-01-01 00:00:10"), QStringLiteral("31 Dec 2025, 23:59"));
    EXPECT_EQ(comparison_time("not a time", "2026-01-01 00:00:10"), QStringLiteral("not a time"));
}

}  // namespace
}  // namespace quorvane

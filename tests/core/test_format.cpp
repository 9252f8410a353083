#include <gtest/gtest.h>

#include "core/format.h"

namespace quorvane {
namespace {

TEST(FormatFixed, CorrectlyRoundedFromTheExactBinaryValue) {
    struct Case {
        double value;
        int decimals;
        const char* text;
    };
    const Case cases[] = {
        {12.25, 1, "12.2"},   // exact tie: to even
        {12.35, 1, "12.3"},   // 12.35 is stored just below the tie
        {0.05, 1, "0.1"},     // stored just above the tie
        {0.25, 1, "0.2"},     // exact tie
        {0.75, 1, "0.8"},     // exact tie
        {123.5, 0, "124"},    // exact tie: to even
        {124.5, 0, "124"},    // exact tie: to even
        {100.5, 0, "100"},
        {1.5, 2, "1.50"},
        {0.0, 1, "0.0"},
        {7.5, 1, "7.5"},
        {99.95, 1, "100.0"},  // 99.950000000000003 rounds up
        {1e9, 1, "1000000000.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(format_fixed(c.value, c.decimals), c.text);
    }
}

TEST(FormatFixed, AppendKeepsWhatIsThere) {
    std::string text = "Downloading: ";
    append_fixed(text, 42.04, 1);
    text += " Mbps";
    EXPECT_EQ(text, "Downloading: 42.0 Mbps");
}

}  // namespace
}  // namespace quorvane

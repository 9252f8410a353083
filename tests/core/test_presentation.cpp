// How readings are shown, the same in the window, on the command line, in
// the copied summary and in the CSV.

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "core/presentation.h"

namespace quorvane {
namespace {

TEST(Presentation, EveryReadingHasItsRow) {
    for (const Reading reading : {Reading::download_speed, Reading::latency, Reading::jitter, Reading::page_size,
                                  Reading::ttfb, Reading::dns_time, Reading::total_time}) {
        const ReadingLook& look = look_of(reading);
        EXPECT_EQ(look.reading, reading);
        EXPECT_FALSE(look.title.empty());
        // A reading that can be missing says why.
        if (look.measured != nullptr) {
            EXPECT_FALSE(look.unmeasured_reason.empty()) << look.title;
        }
    }
}

TEST(Presentation, AReadingWithItsUnitOrWhyItIsMissing) {
    SpeedMetrics metrics;
    metrics.download_speed_mbps = 42.05;
    metrics.total_time_ms = 1234.5;
    metrics.page_size_mb = 0.0625;
    EXPECT_EQ(shown_reading(look_of(Reading::download_speed), metrics), "42.0 Mbps");
    EXPECT_EQ(shown_reading(look_of(Reading::total_time), metrics), "1234 ms");
    EXPECT_EQ(shown_reading(look_of(Reading::page_size), metrics), "0.06 MB");
    metrics.download_measured = false;
    metrics.latency_measured = false;
    EXPECT_EQ(shown_reading(look_of(Reading::download_speed), metrics), "\u2013");
    EXPECT_EQ(shown_reading(look_of(Reading::jitter), metrics), "\u2013");
    EXPECT_EQ(unmeasured_text(look_of(Reading::latency)), "\u2013 (No connection probe succeeded)");
}

TEST(Presentation, SizesDurationsAndTimestamps) {
    const std::pair<std::uint64_t, const char*> sizes[] = {
        {0, "0 B"}, {412, "412 B"}, {1023, "1023 B"}, {1024, "1 KB"}, {238592, "233 KB"}, {1572864, "1.50 MB"},
    };
    for (const auto& [bytes, text] : sizes) EXPECT_EQ(size_text(bytes), text) << bytes;
    const std::pair<double, const char*> durations[] = {
        {0.44, "0.4 ms"}, {9.94, "9.9 ms"}, {9.96, "10 ms"}, {245.4, "245 ms"}, {1234.5, "1234 ms"},
    };
    for (const auto& [ms, text] : durations) EXPECT_EQ(duration_text(ms), text) << ms;
    EXPECT_TRUE(std::regex_match(local_timestamp(), std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})")));
}

TEST(Presentation, TheConnectionFactsAsTheWindowListsThem) {
    TransferDetails details;
    details.http_version = "HTTP/2";
    details.remote_ip = "::1";
    details.remote_port = 8443;
    details.reused_connection = true;
    details.redirect_count = 2;
    details.redirect_ms = 12.6;
    details.network_bytes = 812;
    SpeedMetrics metrics;
    metrics.jitter_ms = 1.25;
    const auto value_of = [](const std::vector<ShownFact>& facts, std::string_view name) {
        for (const ShownFact& fact : facts)
            if (fact.name == name) return fact.value;
        return std::string("(no such fact)");
    };
    const auto facts = shown_facts(details, metrics);
    EXPECT_EQ(value_of(facts, "Protocol"), "HTTP/2");
    EXPECT_EQ(value_of(facts, "Address"), "[::1]:8443");
    EXPECT_EQ(value_of(facts, "Connection"), "reused");
    EXPECT_EQ(value_of(facts, "Jitter"), "1.2 ms");
    EXPECT_EQ(value_of(facts, "Redirects"), "2 (13 ms)");
    EXPECT_EQ(value_of(facts, "Encoding"), "none");
    EXPECT_EQ(value_of(facts, "Transferred"), "812 B");

    metrics.latency_measured = false;
    const auto unknown = shown_facts(TransferDetails{}, metrics);
    EXPECT_EQ(value_of(unknown, "Protocol"), "\u2013");
    EXPECT_EQ(value_of(unknown, "Address"), "\u2013");
    EXPECT_EQ(value_of(unknown, "Jitter"), "\u2013");
    EXPECT_EQ(value_of(unknown, "Redirects"), "0");
}

TEST(Presentation, ProportionalWidths) {
    struct Case {
        const char* what;
        std::vector<double> ms;
        double width;
        double min_width;
        std::vector<double> widths;
    };
    const Case cases[] = {
        {"in proportion", {10, 30}, 100, 1, {25, 75}},
        {"a short piece keeps its minimum", {0.01, 99.99}, 100, 10, {10, 90}},
        {"two short pieces keep theirs", {1, 8, 91}, 100, 10, {10, 10, 80}},
        // 10.5 of 100 ms is above the minimum, but not of what the first leaves.
        {"pinning one pushes another below", {5, 10.5, 84.5}, 100, 10, {10, 10, 80}},
        {"minimums that do not fit share equally", {1, 1, 98}, 20, 10, {20.0 / 3, 20.0 / 3, 20.0 / 3}},
        {"nothing took time", {0, 0}, 10, 1, {5, 5}},
        {"no pieces", {}, 10, 1, {}},
    };
    for (const Case& c : cases) {
        const std::vector<double> got = proportional_widths(c.ms, c.width, c.min_width);
        ASSERT_EQ(got.size(), c.widths.size()) << c.what;
        for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.widths[i], 1e-9) << c.what << " " << i;
    }
}

}  // namespace
}  // namespace quorvane

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "core/speed_tester.h"

namespace quorvane {
namespace {

TEST(Config, IdentityAndTitleParts) {
    EXPECT_EQ(Config::APP_NAME, "Quorvane");
    EXPECT_EQ(Config::APP_VERSION, "2.0.0");
}

TEST(Config, PaletteHasFourteenKeysInOrder) {
    const char* expected[][2] = {
        {"bg_primary", "#FFFFFF"},     {"bg_secondary", "#F8F9FA"},   {"bg_card", "#FFFFFF"},
        {"accent_primary", "#2563EB"}, {"accent_secondary", "#3B82F6"}, {"accent_success", "#10B981"},
        {"accent_warning", "#F59E0B"}, {"accent_error", "#EF4444"},   {"accent_info", "#6366F1"},
        {"text_primary", "#111827"},   {"text_secondary", "#6B7280"}, {"text_light", "#9CA3AF"},
        {"border", "#E5E7EB"},         {"shadow", "#00000010"},
    };
    ASSERT_EQ(Config::COLORS.size(), std::size(expected));
    const std::regex six_digits("#[0-9A-F]{6}");
    for (std::size_t i = 0; i < Config::COLORS.size(); ++i) {
        SCOPED_TRACE(expected[i][0]);
        EXPECT_EQ(Config::COLORS[i].key, expected[i][0]);
        EXPECT_EQ(Config::COLORS[i].colour, expected[i][1]);
        if (Config::COLORS[i].key != "shadow") {
            EXPECT_TRUE(std::regex_match(std::string(Config::COLORS[i].colour), six_digits));
        }
    }
    static_assert(Config::color("bg_primary") == Config::color("bg_card"));
    static_assert(Config::color("accent_error") == "#EF4444");
}

TEST(Records, FreshMetricsAreAllZero) {
    const SpeedMetrics m;
    for (double field : {m.download_speed_mbps, m.upload_speed_mbps, m.latency_ms, m.jitter_ms, m.dns_time_ms,
                         m.connect_time_ms, m.ssl_time_ms, m.ttfb_ms, m.total_time_ms, m.page_size_mb,
                         m.requests_per_second}) {
        EXPECT_EQ(field, 0.0);
    }
}

TEST(Records, ResultDefaultsServerInfoAndRecommendations) {
    SpeedMetrics metrics;
    metrics.latency_ms = 12.5;
    const TestResult result("https://example.test", "2026-01-02 03:04:05", "Unknown", 200, metrics, "C", "#F59E0B");
    EXPECT_EQ(result.server_info, "");
    EXPECT_TRUE(result.recommendations.empty());
    EXPECT_EQ(result.metrics.latency_ms, 12.5);
    EXPECT_EQ(result.status_code, 200);
}

}  // namespace
}  // namespace quorvane

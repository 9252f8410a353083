/*
 * Tests the throughput chart's data model, its layout and its painting. ThroughputSeries turns
 * cumulative byte counts, each taken at a time since the headers, into buckets that start 0.1 s
 * long and merge, doubling their span, so no more than BUCKET_COUNT are kept. mbps_points gives
 * per-bucket speeds and current_mbps the whole-download average. throughput_layout maps a series
 * onto axis scales and a line in a plot rectangle, and ThroughputChart paints it with a speed
 * headline. The feed helper simulates a sampled download at a chosen rate.
 */
#include "graphics/throughput_chart.h"

#include "core/config.h"
#include "graphics/paint_toolbox.h"
#include "image_probe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>

namespace quorvane {
namespace {

constexpr double SAMPLE_SECONDS = 0.02;  // the engine's feed comes at most this often

// Feeds samples every 20 ms from `from` to `to` seconds at the rate
// `mbps_at(t)`, continuing from `bytes`; returns the bytes at the end.
double feed(ThroughputSeries& series, double from, double to, const std::function<double(double)>& mbps_at,
            double bytes = 0) {
    // Starts one step after `from`, so a continued feed never repeats the sample at `from`.
    // Rounding keeps 10 / 0.02 from becoming 499 instead of 500.
    const int first = static_cast<int>(std::lround(from / SAMPLE_SECONDS)) + 1;
    const int last = static_cast<int>(std::lround(to / SAMPLE_SECONDS));
    for (int step = first; step <= last; ++step) {
        const double t = step * SAMPLE_SECONDS;
        // 10 Mbps adds 10 * 1e6 / 8 * 0.02 = 25000 bytes per sample. The running total stays a
        // double and is rounded per sample, so rounding does not build up.
        bytes += mbps_at(t) * 1e6 / 8 * SAMPLE_SECONDS;
        series.add(static_cast<std::uint64_t>(std::llround(bytes)), t);
    }
    return bytes;
}

double steady(double /*t*/) { return 10; }

TEST(ThroughputSeries, MbpsAreMegabitsPerSecond) {
    // Speed is bytes * 8 / 1e6 / seconds: 1,250,000 bytes in 1 s is 10, and in 0.5 s is 20. Zero
    // or negative seconds give 0 rather than dividing.
    EXPECT_DOUBLE_EQ(mbps(1'250'000, 1), 10);
    EXPECT_DOUBLE_EQ(mbps(1'250'000, 0.5), 20);
    EXPECT_EQ(mbps(1000, 0), 0);
    EXPECT_EQ(mbps(1000, -1), 0);
}

TEST(ThroughputSeries, SteadyDownloadReadsTheSameSpeedEverywhere) {
    ThroughputSeries series;
    EXPECT_TRUE(series.empty());
    EXPECT_EQ(series.current_mbps(), 0);
    feed(series, 0, 2, steady);
    // 2 s in 0.1 s buckets gives 20 buckets.
    EXPECT_EQ(series.size(), 20u);  // 0.1 s buckets
    for (const QPointF& p : series.mbps_points()) EXPECT_NEAR(p.y(), 10, 1e-6) << p.x();
    EXPECT_NEAR(series.current_mbps(), 10, 1e-6);
    EXPECT_DOUBLE_EQ(series.latest_seconds(), 2);
}

TEST(ThroughputSeries, LongDownloadsMergeBucketsAndKeepTheirBytes) {
    struct Case {
        double seconds;
        double bucket_seconds;
    };
    // 128 buckets of 0.1 s hold 12.8 s; every merge doubles the span.
    const std::vector<Case> cases{{12.7, 0.1}, {12.9, 0.2}, {60, 0.8}, {3600, 51.2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        ThroughputSeries series;
        const double bytes = feed(series, 0, c.seconds, steady);
        EXPECT_LE(series.size(), ThroughputSeries::BUCKET_COUNT);
        EXPECT_DOUBLE_EQ(series.bucket_seconds(), c.bucket_seconds);
        // The last bucket's bytes equal everything fed, so merging never drops bytes.
        EXPECT_EQ(series.bucket(series.size() - 1).end_bytes, static_cast<std::uint64_t>(std::llround(bytes)));
        EXPECT_NEAR(series.latest_seconds(), c.seconds, 1e-9);
        for (const QPointF& p : series.mbps_points()) ASSERT_NEAR(p.y(), 10, 1e-6) << p.x();
        for (std::size_t i = 1; i < series.size(); ++i) {
            ASSERT_GT(series.bucket(i).end_seconds, series.bucket(i - 1).end_seconds);
        }
    }
}

TEST(ThroughputSeries, MergedBucketsKeepWhenTheSpeedChanged) {
    ThroughputSeries series;
    const double bytes = feed(series, 0, 10, steady);
    feed(series, 10, 20, [](double) { return 40.0; }, bytes);
    ASSERT_DOUBLE_EQ(series.bucket_seconds(), 0.2);
    for (const QPointF& p : series.mbps_points()) {
        // The bucket ending at 10.2 s is not checked; points up to 10 s must read 10 and points
        // after 10.2 s must read 40.
        if (p.x() <= 10 + 1e-9) {
            EXPECT_NEAR(p.y(), 10, 1e-6) << p.x();
        } else if (p.x() > 10.2 + 1e-9) {
            EXPECT_NEAR(p.y(), 40, 1e-6) << p.x();
        }
    }
}

TEST(ThroughputSeries, AStallShowsAsNothingArriving) {
    ThroughputSeries series;
    const double bytes = feed(series, 0, 1, steady);
    feed(series, 3, 4, steady, bytes);  // no samples between 1 s and 3 s
    int stalled = 0;
    for (const QPointF& p : series.mbps_points()) {
        if (p.x() > 1.1 && p.x() < 2.95) {
            EXPECT_EQ(p.y(), 0) << p.x();
            ++stalled;
        }
    }
    // Points every 0.1 s from 1.2 to 2.9 give 18, so at least that many must read 0.
    EXPECT_GE(stalled, 18);
}

// The headline reads what the progress line reads: bytes since the headers
// over the time since the headers.
TEST(ThroughputSeries, CurrentSpeedIsTheWholeDownloadsAsTheProgressLineReadsIt) {
    ThroughputSeries series;
    const double bytes = feed(series, 0, 5, steady);
    const double total = feed(series, 5, 6, [](double) { return 50.0; }, bytes);
    // 5 s at 10 Mbps plus 1 s at 50 Mbps is 100 Mb over 6 s, about 16.67, not the 50 of the last
    // second.
    EXPECT_NEAR(series.current_mbps(), total * 8 / 1e6 / 6, 1e-6);
    EXPECT_NEAR(series.current_mbps(), (5 * 10 + 50) / 6.0, 1e-3);
    ThroughputSeries young;
    feed(young, 0, 0.5, [](double) { return 30.0; });
    EXPECT_NEAR(young.current_mbps(), 30, 1e-6);
}

// Two samples 20 ms apart on each side of a bucket boundary, then nothing for
// the rest of the period: no point may read faster than the bytes arrived
// over its own span, however the samples fall around the boundaries.
TEST(ThroughputSeries, NoPointExceedsTheRateTheBytesArrivedAt) {
    // Each 0.2 s period gets one piece at 0.09 s and one at 0.11 s, straddling a bucket boundary,
    // so 2 * 25000 * 8 / 1e6 / 0.1 = 4 Mbps is the most that can honestly arrive.
    constexpr std::uint64_t PIECE = 25'000;
    // At most two pieces arrive within any 0.1 s: 4 Mbps.
    constexpr double FASTEST_MBPS = 2.0 * PIECE * 8 / 1e6 / 0.1;
    ThroughputSeries series;
    std::uint64_t bytes = 0;
    for (int period = 0; period < 40; ++period) {
        for (const double offset : {0.09, 0.11}) {
            bytes += PIECE;
            series.add(bytes, period * 0.2 + offset);
            // Checks every point after every sample, since a bad reading could appear only between
            // samples.
            for (const QPointF& p : series.mbps_points()) {
                ASSERT_LE(p.y(), FASTEST_MBPS * (1 + 1e-9)) << "at " << p.x() << " s after the sample at "
                                                            << period * 0.2 + offset;
            }
        }
    }
    // Total bytes over the time of the last sample, 39 * 0.2 + 0.11 = 7.91 s.
    EXPECT_NEAR(series.current_mbps(), mbps(bytes, 39 * 0.2 + 0.11), 1e-9);
}

TEST(ThroughputSeries, SamplesGoingBackAreIgnoredAndClearStartsAfresh) {
    ThroughputSeries series;
    feed(series, 0, 20, steady);
    const std::size_t size = series.size();
    // Each of these samples goes backwards or has a time that is not a usable finite value, so
    // none may add a bucket or move the latest time.
    series.add(1, 25);     // fewer bytes than before
    series.add(1'000'000'000, 1);    // earlier than before
    series.add(1'000'000'000, -1);   // before the headers
    series.add(1'000'000'000, std::numeric_limits<double>::infinity());
    series.add(1'000'000'000, std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(series.size(), size);
    EXPECT_DOUBLE_EQ(series.latest_seconds(), 20);

    series.clear();
    EXPECT_TRUE(series.empty());
    EXPECT_DOUBLE_EQ(series.bucket_seconds(), ThroughputSeries::FIRST_BUCKET_SECONDS);
    series.add(125'000, 0.05);
    EXPECT_EQ(series.size(), 1u);
    // 125,000 bytes at 0.05 s is 1 Mb in 0.05 s, that is 20 Mbps, so the first sample alone gives
    // a reading.
    EXPECT_NEAR(series.current_mbps(), 20, 1e-9);
}

TEST(ThroughputLayout, AxesFollowTheDataAndTheLineSpansIt) {
    const QSizeF size(480, 170);
    ThroughputSeries series;
    const ThroughputLayout empty = throughput_layout(series, size);
    EXPECT_TRUE(empty.line.isEmpty());
    // An empty series still gets a usable speed scale of 1 in quarters and the shortest time scale
    // of 2 s.
    EXPECT_EQ(empty.speed_axis, (AxisScale{1, 0.25}));
    EXPECT_EQ(empty.time_axis, (AxisScale{2, 0.5}));  // the shortest time axis
    EXPECT_TRUE(QRectF(QPointF(0, 0), size).contains(empty.plot));

    feed(series, 0, 2, steady);
    const ThroughputLayout layout = throughput_layout(series, size);
    EXPECT_EQ(layout.speed_axis, (AxisScale{10, 2.5}));
    EXPECT_EQ(layout.time_axis, (AxisScale{2, 0.5}));
    // One more point than buckets: the line starts at the plot's left edge before the first
    // bucket.
    ASSERT_EQ(static_cast<std::size_t>(layout.line.size()), series.size() + 1);
    EXPECT_DOUBLE_EQ(layout.line.front().x(), layout.plot.left());
    EXPECT_NEAR(layout.line.back().x(), layout.plot.right(), 1e-9);
    for (const QPointF& p : layout.line) EXPECT_NEAR(p.y(), layout.plot.top(), 1e-6);  // 10 of 10 Mbps

    // Continues from the last bucket's bytes, so the total keeps rising.
    feed(series, 2, 30, [](double) { return 95.0; }, static_cast<double>(series.bucket(series.size() - 1).end_bytes));
    const ThroughputLayout longer = throughput_layout(series, size);
    EXPECT_EQ(longer.speed_axis, (AxisScale{100, 25}));
    EXPECT_EQ(longer.time_axis, (AxisScale{30, 10}));
    // The small widening allows for floating-point rounding at the plot's edges.
    for (const QPointF& p : longer.line) EXPECT_TRUE(longer.plot.adjusted(-1e-9, -1e-9, 1e-9, 1e-9).contains(p));
}

TEST(ThroughputChart, ShowsTheCurrentSpeedAndDrawsTheLine) {
    ThroughputChart chart;
    chart.resize(480, 170);
    // A dash stands in before any sample arrives.
    EXPECT_EQ(chart.current_speed_text(), QStringLiteral("\u2013"));
    for (int step = 1; step <= 100; ++step) {
        // Each sample adds 25,000 bytes every 20 ms, which is 10 Mbps over the 2 s.
        chart.add_sample(static_cast<std::uint64_t>(step) * 25'000, step * SAMPLE_SECONDS);  // 10 Mbps
    }
    EXPECT_EQ(chart.current_speed_text(), QStringLiteral("10.0 Mbps"));

    const ThroughputLayout layout = throughput_layout(chart.series(), QSizeF(chart.size()));
    const QImage image = chart.grab().toImage();
    const QColor line = palette_color(Config::color("accent_primary"));
    // Samples halfway along the segment between line points 10 and 11. The check below requires
    // exact background 10 px above the plot's bottom at the same x.
    const QPointF middle = (layout.line[10] + layout.line[11]) / 2;
    EXPECT_TRUE(test::colour_near(image, middle.toPoint() + QPoint(0, 0), line, 60));
    EXPECT_TRUE(test::colour_near(image, QPointF(middle.x(), layout.plot.bottom() - 10).toPoint(),
                                  palette_color(Config::color("bg_card")), 0));

    chart.clear();
    EXPECT_TRUE(chart.series().empty());
    EXPECT_EQ(chart.current_speed_text(), QStringLiteral("\u2013"));
}

}  // namespace
}  // namespace quorvane

/*
 * Checks two things: trend_layout, which turns TrendPoint readings into plot geometry, and the
 * TrendChart widget that paints that geometry. Each TrendPoint holds epoch seconds, download Mbps,
 * TTFB ms and an optional network load time. The layout places tests by their order, rounds an
 * axis for each series, and breaks a series' line where its reading is missing. It also averages
 * long histories into columns. The widget tests rebuild the same layout from the sorted points at
 * the same size, then sample a grab of the widget at those positions for the palette colours from
 * Config.
 */
#include "graphics/trend_chart.h"

#include "core/config.h"
#include "graphics/paint_toolbox.h"
#include "image_probe.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>

#include <vector>

namespace quorvane {
namespace {

// Seconds in a day, so the epoch_seconds values below read as days apart.
constexpr qint64 DAY = 24 * 3600;
// Used both to size the widget and to lay out the expected geometry, so the two agree on where
// things were painted.
const QSizeF SIZE(480, 220);

// The dates lie one day apart and then twenty-nine days apart, yet the x positions fall at left,
// centre and right: spacing comes from order alone.
TEST(TrendLayout, TestsAreSpacedEvenlyOldestAtTheLeft) {
    const std::vector<TrendPoint> points{{0, 40, 200}, {DAY, 60, 150}, {30 * DAY, 80, 100}};
    const TrendLayout layout = trend_layout(points, SIZE);
    ASSERT_EQ(layout.x.size(), 3u);
    EXPECT_DOUBLE_EQ(layout.x[0], layout.plot.left());
    EXPECT_DOUBLE_EQ(layout.x[1], layout.plot.center().x());  // by order, not by date
    EXPECT_DOUBLE_EQ(layout.x[2], layout.plot.right());
    EXPECT_EQ(layout.download_axis, (AxisScale{80, 20}));
    EXPECT_EQ(layout.ttfb_axis, (AxisScale{200, 50}));
    ASSERT_EQ(layout.download_runs.size(), 1u);
    ASSERT_EQ(layout.ttfb_runs.size(), 1u);
    // Each series reads on its own axis: both maxima touch the top.
    EXPECT_DOUBLE_EQ(layout.download_runs[0][2].y(), layout.plot.top());
    EXPECT_DOUBLE_EQ(layout.ttfb_runs[0][0].y(), layout.plot.top());
    EXPECT_DOUBLE_EQ(layout.download_runs[0][0].y(), layout.plot.bottom() - layout.plot.height() / 2);
    // The plot rectangle must fit inside the widget's own rectangle.
    EXPECT_TRUE(QRectF(QPointF(0, 0), SIZE).contains(layout.plot));
}

// The missing download at index 1 splits download into runs [0] and [2,3]. The missing TTFB at
// index 2 splits TTFB into [0,1] and [3].
TEST(TrendLayout, MissingReadingsBreakTheirOwnLineOnly) {
    const std::vector<TrendPoint> points{
        {0, 40, 200}, {DAY, std::nullopt, 150}, {2 * DAY, 80, std::nullopt}, {3 * DAY, 70, 120}};
    const TrendLayout layout = trend_layout(points, SIZE);
    ASSERT_EQ(layout.download_runs.size(), 2u);
    EXPECT_EQ(layout.download_runs[0].size(), 1);
    EXPECT_EQ(layout.download_runs[1].size(), 2);
    ASSERT_EQ(layout.ttfb_runs.size(), 2u);
    EXPECT_EQ(layout.ttfb_runs[0].size(), 2);
    EXPECT_EQ(layout.ttfb_runs[1].size(), 1);
    // A run keeps the column of its test rather than closing up the gap.
    EXPECT_DOUBLE_EQ(layout.ttfb_runs[1][0].x(), layout.x[3]);
}

// 10000 tests, 600 s apart, are reduced to about one point per 2 px of plot width, spanning the
// plot from edge to edge.
TEST(TrendLayout, ALongHistoryCostsThePlotsWidthNotItsLength) {
    std::vector<TrendPoint> points;
    // Download is always 50; TTFB alternates 100 and 200, whose mean is 150.
    for (qint64 i = 0; i < 10000; ++i) points.push_back({i * 600, 50, i % 2 == 0 ? 100.0 : 200.0});
    const TrendLayout layout = trend_layout(points, SIZE);
    ASSERT_EQ(layout.download_runs.size(), 1u);
    ASSERT_EQ(layout.ttfb_runs.size(), 1u);
    EXPECT_LE(layout.download_runs[0].size(), layout.plot.width() / 2 + 1);
    EXPECT_GE(layout.download_runs[0].size(), layout.plot.width() / 2 - 1);
    EXPECT_NEAR(layout.download_runs[0].front().x(), layout.plot.left(), 2);
    EXPECT_NEAR(layout.download_runs[0].back().x(), layout.plot.right(), 2);
    // Means of the readings they stand for: 50 Mbps of 50, and 150 ms of 200 on alternating tests.
    for (const QPointF& p : layout.download_runs[0]) EXPECT_NEAR(p.y(), layout.plot.top(), 1e-9);
    // The newest test alone sits on the plot's right edge, in a column of its own.
    const double ttfb_mean_y = layout.plot.bottom() - 0.75 * layout.plot.height();
    const QPolygonF& ttfb = layout.ttfb_runs[0];
    // The last point is skipped because it holds only the newest reading. The tolerance is 5% of
    // the plot height.
    for (qsizetype i = 0; i + 1 < ttfb.size(); ++i) ASSERT_NEAR(ttfb[i].y(), ttfb_mean_y, layout.plot.height() * 0.05);
}

// No points give no columns and no runs. One point is centred, and its missing TTFB leaves no TTFB
// run.
TEST(TrendLayout, EmptyAndSinglePointCharts) {
    const TrendLayout empty = trend_layout({}, SIZE);
    EXPECT_TRUE(empty.x.empty());
    EXPECT_TRUE(empty.download_runs.empty());
    EXPECT_TRUE(empty.ttfb_runs.empty());

    const TrendLayout single = trend_layout({{DAY, 50, std::nullopt}}, SIZE);
    ASSERT_EQ(single.x.size(), 1u);
    EXPECT_DOUBLE_EQ(single.x[0], single.plot.center().x());
    ASSERT_EQ(single.download_runs.size(), 1u);
    EXPECT_TRUE(single.ttfb_runs.empty());
}

// The points are handed over out of order; points() returns them sorted by epoch_seconds.
TEST(TrendChart, PointsAreShownOldestFirstInTheirColours) {
    TrendChart chart;
    chart.resize(SIZE.toSize());
    chart.set_points({{3 * DAY, 80, 100}, {DAY, 40, 200}, {2 * DAY, std::nullopt, 150}});
    ASSERT_EQ(chart.points().size(), 3u);
    EXPECT_EQ(chart.points()[0].epoch_seconds, DAY);
    EXPECT_EQ(chart.points()[1].epoch_seconds, 2 * DAY);
    EXPECT_EQ(chart.points()[2].epoch_seconds, 3 * DAY);

    // Recomputes where the widget should have painted from the sorted points and the same size.
    const TrendLayout layout = trend_layout(chart.points(), SIZE);
    const QImage image = chart.grab().toImage();
    // The newest download reading and the oldest TTFB both sit at the top corners.
    EXPECT_TRUE(test::colour_near(image, layout.download_runs.back().back().toPoint() + QPoint(-1, 1),
                                  palette_color(Config::color("accent_primary")), 40));
    // The oldest TTFB is the largest, so it sits at the top left. The offset of (1, 1) steps
    // inward onto the stroke.
    EXPECT_TRUE(test::colour_near(image, layout.ttfb_runs.front().front().toPoint() + QPoint(1, 1),
                                  palette_color(Config::color("accent_warning")), 40));
    // The oldest download reading stands alone: a dot, no line towards the next test.
    const QPointF alone = layout.download_runs.front().front();
    // The missing second download leaves the first reading as a one-point run, painted as a dot in
    // the download colour.
    EXPECT_TRUE(test::colour_near(image, alone.toPoint(), palette_color(Config::color("accent_primary")), 40));
    // Twenty pixels to the right, along the same height, no download colour is found even with the
    // wider tolerance of 60, so no line was drawn.
    EXPECT_FALSE(test::colour_near(image, QPointF(alone.x() + 20, alone.y()).toPoint(),
                                   palette_color(Config::color("accent_primary")), 60));
}

// The fourth field is the network load time. Its gap at index 1 splits the load runs into [0] and
// [2,3].
TEST(TrendLayout, NetworkLoadTimeReadsOnItsOwnAxisAndBreaksWhereMissing) {
    const std::vector<TrendPoint> points{
        {0, 40, 200, 900}, {DAY, 60, 150, std::nullopt}, {2 * DAY, 80, 100, 1200}, {3 * DAY, 70, 120, 1000}};
    const TrendLayout layout = trend_layout(points, SIZE);
    EXPECT_EQ(layout.ttfb_axis, (AxisScale{200, 50}));  // TTFB keeps its own scale
    // The load axis is rounded from the largest load, 1200 ms, independently of TTFB.
    EXPECT_EQ(layout.load_axis, round_axis(1200));
    ASSERT_EQ(layout.load_runs.size(), 2u);
    EXPECT_EQ(layout.load_runs[0].size(), 1);
    EXPECT_EQ(layout.load_runs[1].size(), 2);
    EXPECT_DOUBLE_EQ(layout.load_runs[1][0].x(), layout.x[2]);
    // y is the bottom less the reading's share of the axis maximum times the plot height.
    EXPECT_DOUBLE_EQ(layout.load_runs[1][0].y(), layout.plot.bottom() - 1200 / layout.load_axis.max * layout.plot.height());
    // Points without any load time give no load runs at all.
    EXPECT_TRUE(trend_layout({{0, 40, 200}, {DAY, 60, 150}}, SIZE).load_runs.empty());
}

// Sends a left-button press synchronously through sendEvent, with no release, so the chart's state
// can be checked straight after.
void click(TrendChart& chart, QPointF at) {
    QMouseEvent press(QEvent::MouseButtonPress, at, chart.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&chart, &press);
}

// A click on the legend puts TTFB or the network load time on the right
// axis; the choice is offered only when some test loaded its page.
TEST(TrendChart, TheLegendChoosesWhatTheRightAxisReads) {
    // Without load times the legend has two entries, and clicking the second one keeps TTFB on the
    // right.
    TrendChart chart;
    chart.resize(SIZE.toSize());
    chart.set_points({{0, 40, 200}, {DAY, 60, 150}});
    std::vector<TrendLegendEntry> entries = chart.legend_entries();
    ASSERT_EQ(entries.size(), 2u);
    click(chart, entries[1].rect.center());
    EXPECT_EQ(chart.right_series(), TrendRightSeries::ttfb);

    // Once some test has a load time, a third entry offers the network load.
    chart.set_points({{0, 40, 200, 900}, {DAY, 60, 150, 1200}});
    entries = chart.legend_entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[2].name, QStringLiteral("Network load (ms, right)"));
    EXPECT_EQ(entries[2].right, TrendRightSeries::network_load);
    // Legend entries run left to right, and none starts before the previous one ends.
    for (std::size_t i = 1; i < entries.size(); ++i) EXPECT_GE(entries[i].rect.left(), entries[i - 1].rect.right());

    const TrendLayout layout = trend_layout(chart.points(), SIZE);
    const QPoint newest_load = layout.load_runs.back().back().toPoint() + QPoint(-1, 1);
    const QColor load_colour = palette_color(Config::color("accent_success"));
    // Until it is chosen, the load line is not painted at its newest point.
    EXPECT_FALSE(test::colour_near(chart.grab().toImage(), newest_load, load_colour, 40));

    click(chart, entries[2].rect.center());
    EXPECT_EQ(chart.right_series(), TrendRightSeries::network_load);
    EXPECT_TRUE(test::colour_near(chart.grab().toImage(), newest_load, load_colour, 40));

    click(chart, entries[0].rect.center());  // the download speed stays on the left
    EXPECT_EQ(chart.right_series(), TrendRightSeries::network_load);
    click(chart, entries[1].rect.center());
    EXPECT_EQ(chart.right_series(), TrendRightSeries::ttfb);
}

}  // namespace
}  // namespace quorvane

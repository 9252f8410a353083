/*
 * Checks the chart geometry helpers against hand-worked tables. Axis rounding and label formatting
 * are checked on plain values, the plot mapping on pixel coordinates, and gap splitting and column
 * thinning on the points they return. Most tests loop over a case table under SCOPED_TRACE, so one
 * run names every failing row instead of stopping at the first.
 */
#include "graphics/chart_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace quorvane {
namespace {

// Each row gives the data maximum, the most steps allowed and the expected maximum and step. For
// example, 101 on four steps cannot use steps of 25, because reaching 125 would take five steps,
// so it uses steps of 50 up to 150. 7.5 fits exactly on steps of 2.5. Zero, negative, NaN and
// infinite maxima all expect the fallback axis of 1 with steps of 0.25.
TEST(ChartGeometry, AxesRoundUpToFriendlySteps) {
    struct Case {
        double data_max;
        int most_steps;
        AxisScale axis;
    };
    const std::vector<Case> cases{
        {87, 4, {100, 25}},
        {100, 4, {100, 25}},  // exactly on a step: no extra step
        {101, 4, {150, 50}},
        {3455.5, 4, {4000, 1000}},
        {12, 4, {15, 5}},
        {7.5, 4, {7.5, 2.5}},
        {50, 4, {50, 25}},  // not 60 on steps of 20
        {0.4, 4, {0.4, 0.1}},
        {240, 5, {250, 50}},
        {1, 4, {1, 0.25}},
        {0, 4, {1, 0.25}},  // nothing to show
        {-3, 4, {1, 0.25}},
        {std::numeric_limits<double>::quiet_NaN(), 4, {1, 0.25}},
        {std::numeric_limits<double>::infinity(), 4, {1, 0.25}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data_max);
        // Here the step limit is passed explicitly; the sweep test below calls round_axis without
        // one.
        const AxisScale axis = round_axis(c.data_max, c.most_steps);
        // The comparisons use a tolerance rather than equality, because steps such as 0.1 or 0.25
        // scaled by powers of ten are not exact in floating point.
        EXPECT_NEAR(axis.max, c.axis.max, 1e-9);
        EXPECT_NEAR(axis.step, c.axis.step, 1e-12);
    }
}

// This is a geometric sweep from 0.013 to a million, checking properties rather than exact
// answers. The axis reaches the value, one step less would fall below it, and there are one to
// four steps.
TEST(ChartGeometry, EveryAxisReachesItsDataWithoutASpareStep) {
    for (double v = 0.013; v < 1e6; v *= 1.37) {
        SCOPED_TRACE(v);
        const AxisScale axis = round_axis(v);
        // The relative slack of 1e-12 lets an axis equal to the value pass even when rounding
        // leaves it a hair below.
        EXPECT_GE(axis.max, v * (1 - 1e-12));
        // The maximum minus one step must lie below the value, so no whole spare step sits above
        // the data.
        EXPECT_LT(axis.max - axis.step, v);
        EXPECT_LE(axis.step_count(), 4);
        EXPECT_GE(axis.step_count(), 1);
        // The step is 1, 2, 2.5 or 5 times a power of ten.
        const double mantissa = axis.step / std::pow(10.0, std::floor(std::log10(axis.step) + 1e-12));
        // The mantissa is the step divided by its power of ten. The 1e-12 nudge inside floor stops
        // a step such as 1000, whose log10 can come out just under 3, from being read as a
        // mantissa of 10.
        EXPECT_TRUE(std::abs(mantissa - 1) < 1e-9 || std::abs(mantissa - 2) < 1e-9 ||
                    std::abs(mantissa - 2.5) < 1e-9 || std::abs(mantissa - 5) < 1e-9)
            << mantissa;
    }
}

// The value is written with as many decimals as the step needs. So 5 on steps of 2.5 reads 5.0,
// while 25 on steps of 25 has no decimals.
TEST(ChartGeometry, AxisLabelsCarryTheDecimalsTheStepNeeds) {
    struct Case {
        double value;
        AxisScale axis;
        const char* text;
    };
    const std::vector<Case> cases{
        {25, {100, 25}, "25"},      {2.5, {10, 2.5}, "2.5"},         {5, {10, 2.5}, "5.0"},
        {0.75, {1, 0.25}, "0.75"},  {4000, {4000, 1000}, "4000"},    {0.3, {0.4, 0.1}, "0.3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(axis_label(c.value, c.axis), QString::fromLatin1(c.text));
    }
}

// The rectangle spans x 40 to 440 and y 20 to 220, for x data 0 to 10 and y data 0 to 100. So y 0
// lands on the bottom edge at 220, y 100 on the top at 20, and (5, 50) at the centre (240, 120).
TEST(ChartGeometry, PlotAreaMapsValuesUpward) {
    const PlotArea plot(QRectF(QPointF(40, 20), QPointF(440, 220)), 0, 10, 100);
    EXPECT_EQ(plot.at(0, 0), QPointF(40, 220));
    EXPECT_EQ(plot.at(10, 100), QPointF(440, 20));
    EXPECT_EQ(plot.at(5, 50), QPointF(240, 120));
    // The x range starts at 1000, so the minimum must be subtracted: 1005 is halfway across 100
    // pixels, giving 50. A y of 25 out of 50 is halfway up a 100-pixel box, also 50.
    const PlotArea shifted(QRectF(0, 0, 100, 100), 1000, 1010, 50);
    EXPECT_DOUBLE_EQ(shifted.x_at(1005), 50);
    EXPECT_DOUBLE_EQ(shifted.y_at(25), 50);
    // One point, or nothing at all to scale by: the middle, and no division by zero.
    const PlotArea single(QRectF(0, 0, 100, 100), 3, 3, 0);
    EXPECT_DOUBLE_EQ(single.x_at(3), 50);
    EXPECT_TRUE(std::isfinite(single.y_at(0)));
}

// Value i is placed at x = 10 × i on a 40-wide, 100-high plot with a y maximum of 10, so value 1
// at index 0 goes to (0, 90). A missing value ends the current run. A lone value still forms a
// one-point run, and input with no values yields no polygons.
TEST(ChartGeometry, MissingValuesBreakTheLine) {
    const PlotArea plot(QRectF(0, 0, 40, 100), 0, 4, 10);
    struct Case {
        const char* what;
        std::vector<std::optional<double>> values;
        std::vector<std::vector<QPointF>> runs;
    };
    const std::vector<Case> cases{
        {"no values", {}, {}},
        {"all missing", {std::nullopt, std::nullopt}, {}},
        {"one gap", {1, std::nullopt, 2, 3, std::nullopt}, {{{0, 90}}, {{20, 80}, {30, 70}}}},
        {"unbroken", {10, 5, 0, 5, 10}, {{{0, 0}, {10, 50}, {20, 100}, {30, 50}, {40, 0}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<QPolygonF> runs = line_runs(plot, c.values);
        // Asserting the run and point counts first stops a case before it indexes past the
        // expected vectors.
        ASSERT_EQ(runs.size(), c.runs.size());
        for (std::size_t r = 0; r < runs.size(); ++r) {
            ASSERT_EQ(static_cast<std::size_t>(runs[r].size()), c.runs[r].size());
            for (std::size_t i = 0; i < c.runs[r].size(); ++i) EXPECT_EQ(runs[r][i], c.runs[r][i]);
        }
    }
}

// Columns are 2 pixels wide starting at x 10. So 10, 10.5 and 11.9 share column 10–12 and average
// to (10.8, 30), and 12 opens the next column. 15 and 15.2 share column 14–16 and average to
// (15.1, 8).
TEST(ChartGeometry, PointsSharingAColumnBecomeTheirMean) {
    const QPolygonF run{{10, 0}, {10.5, 30}, {11.9, 60}, {12, 5}, {15, 7}, {15.2, 9}};
    const QPolygonF thinned = column_means(run, 10, 2);
    ASSERT_EQ(thinned.size(), 3);
    EXPECT_EQ(thinned[0], QPointF((10 + 10.5 + 11.9) / 3, 30));
    EXPECT_EQ(thinned[1], QPointF(12, 5));  // the next column starts at 12
    EXPECT_NEAR(thinned[2].x(), 15.1, 1e-12);
    EXPECT_NEAR(thinned[2].y(), 8, 1e-12);
    // Points at least a column apart pass through unchanged, and an empty run stays empty.
    const QPolygonF sparse{{0, 1}, {3, 2}, {6, 3}};
    EXPECT_EQ(column_means(sparse, 0, 2), sparse);
    EXPECT_TRUE(column_means({}, 0, 2).isEmpty());
}

}  // namespace
}  // namespace quorvane

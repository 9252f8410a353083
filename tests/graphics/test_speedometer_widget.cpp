/*
 * Tests the speedometer in two layers: the pure layout maths of GaugeGeometry (centre, band arcs,
 * ticks, the room left for the value text, tick clearance and needle angle) and the
 * SpeedometerWidget built on it. The widget tests cover the eased needle animation, input
 * clamping, label formatting, font shrinking and the painted pixels. Animation is driven either by
 * hand through run_to_rest, which calls animate() until is_animating() turns false, or through the
 * widget's own timer by pumping the event loop. TimerEventCounter, installed on the application,
 * shows whether a queued step still fires. Most expectations use a 400 by 200 gauge, whose centre
 * is (200, 170).
 */
#include "graphics/speedometer_widget.h"

#include "core/config.h"
#include "graphics/paint_toolbox.h"
#include "graphics/speedometer_geometry.h"
#include "image_probe.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QThread>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace quorvane {
namespace {

// Default tolerance for coordinate checks; exact layout values only differ by floating-point
// rounding.
constexpr double EPS = 1e-9;

// Checks each axis on its own, so a failure names the wrong coordinate and prints the whole point.
void expect_point(QPointF actual, QPointF expected, double eps = EPS) {
    EXPECT_NEAR(actual.x(), expected.x(), eps) << "x of (" << actual.x() << "," << actual.y() << ")";
    EXPECT_NEAR(actual.y(), expected.y(), eps) << "y of (" << actual.x() << "," << actual.y() << ")";
}

// Drives the animation by hand and counts the eased steps taken before the
// final snap; set_value performs the first step itself.
int run_to_rest(SpeedometerWidget& gauge) {
    // Counts animate() calls only; the step set_value takes itself is not included.
    int eased = 0;
    while (gauge.is_animating()) {
        ++eased;
        gauge.animate();
        // Returning 10001 here makes the step-count expectations fail instead of hanging the test
        // run.
        if (eased > 10000) break;  // guards against a needle that never settles
    }
    return eased;
}

// Counts timer events delivered anywhere in the application.
class TimerEventCounter : public QObject {
public:
    int count = 0;

protected:
    // Passes the event on unchanged, so counting never stops a timer from firing.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Timer) ++count;
        return QObject::eventFilter(watched, event);
    }
};

// Runs the event loop for a while without timers of its own, so any timer
// event seen comes from the code under test.
void pump_events_for(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        // Waits at most 5 ms for events, then sleeps, so the loop polls until at least `ms` have
        // passed.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
}

// For 400 by 200 the centre is half the width across and 30 px above the bottom, and the band box
// is a 200 px square around it (radius 100). The resting needle ends 90 px above the centre and
// the value anchor is 60 px above it. The end labels sit 90 px to each side and 10 px below the
// centre.
TEST(GaugeGeometry, ResultsViewGaugeLayout) {
    const GaugeGeometry g(400, 200);
    expect_point(g.centre(), {200, 170});
    EXPECT_EQ(g.band_box(), QRectF(QPointF(100, 70), QPointF(300, 270)));
    expect_point(g.needle_rest_end(), {200, 80});
    expect_point(g.value_text_anchor(), {200, 110});
    expect_point(g.min_label_anchor(), {110, 180});
    expect_point(g.max_label_anchor(), {290, 180});
}

TEST(GaugeGeometry, CentreUsesIntegerHalfWidthAndSitsThirtyAboveBottom) {
    // 301 / 2 is taken as an integer, so the centre is at 150, not 150.5; for 250 high, 250 - 30
    // gives 220.
    expect_point(GaugeGeometry(301, 200).centre(), {150, 170});
    expect_point(GaugeGeometry(300, 250).centre(), {150, 220});
}

// Steps are degrees from the left end. The inner point lies at radius 80 and the outer at 100,
// both taken along the angle 180 - step.
TEST(GaugeGeometry, TicksRunFromEightyToHundredLeftToRight) {
    const GaugeGeometry g(400, 200);
    struct Case {
        int step;
        QPointF inner;
        QPointF outer;
    };
    // For step 30 the angle is 150 degrees, whose cosine is -0.866 and sine 0.5, so the inner
    // point is (200 - 80 * 0.866, 170 - 40).
    const std::vector<Case> cases{
        {0, {120, 170}, {100, 170}},
        {90, {200, 90}, {200, 70}},
        {180, {280, 170}, {300, 170}},
        {30, {200 - 80 * 0.8660254037844386, 170 - 40}, {200 - 100 * 0.8660254037844386, 170 - 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        const QLineF tick = g.tick(c.step);
        expect_point(tick.p1(), c.inner, 1e-9);
        expect_point(tick.p2(), c.outer, 1e-9);
    }
}

TEST(GaugeGeometry, BandsRunClockwiseFromTheLeft) {
    struct Case {
        double start;
        double extent;
    };
    // Each band spans 60 degrees; the negative extents carry the three arcs from 180 down to 0.
    const std::vector<Case> expected{{180, -60}, {120, -60}, {60, -60}};
    // Asserted so that the indexing below stays in range.
    ASSERT_EQ(gauge_bands().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const ArcSpan arc = band_arc(gauge_bands()[i]);
        EXPECT_DOUBLE_EQ(arc.start_deg, expected[i].start);
        EXPECT_DOUBLE_EQ(arc.extent_deg, expected[i].extent);
    }
}

// The room is the chord of a circle of radius 92 around the centre, taken at whichever text edge
// lies farther from y = 170. That gives 2 * sqrt(92² - d²).
TEST(GaugeGeometry, ValueTextRoomIsTheChordInsideTheBands) {
    // The bands' inner edge is 92.5 px from the centre (200, 170); the text keeps 0.5 px more.
    const GaugeGeometry g(400, 200);
    struct Case {
        double top;
        double bottom;
        double room;
    };
    // Top 98 is 72 above the centre, so the room is 2 * sqrt(3280), about 114.5. Top 78 is 92
    // above, exactly on the circle, so the room is 0.
    const std::vector<Case> cases{
        {98, 122, 2 * std::sqrt(92.0 * 92.0 - 72.0 * 72.0)},  // the 18 pt text's height
        {110, 110, 2 * std::sqrt(92.0 * 92.0 - 60.0 * 60.0)},
        {122, 98, 2 * std::sqrt(92.0 * 92.0 - 72.0 * 72.0)},  // either order
        {160, 180, 2 * std::sqrt(92.0 * 92.0 - 10.0 * 10.0)},  // straddling the centre line
        {78, 110, 0},                                          // top beyond the bands
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.top);
        EXPECT_NEAR(g.value_text_room(c.top, c.bottom), c.room, 1e-9);
    }
}

// The ink rectangle must not touch any tick, widened to its 2 px stroke. The paired cases bracket
// the limit: for the top tick 91.6 is clear and 91.4 is not, and for the 120-degree tick 102.3 is
// clear and 101.9 is not.
TEST(GaugeGeometry, TextMustKeepClearOfEveryTick) {
    // Ticks are 2 px wide; their inner tips sit 80 px from the centre (200, 170),
    // the 120-degree one at (160, 100.72), the top one at (200, 90).
    const GaugeGeometry g(400, 200);
    struct Case {
        const char* what;
        QRectF ink;
        bool clear;
    };
    const std::vector<Case> cases{
        {"well inside", {170, 105, 60, 20}, true},
        {"under the 120-degree tip with room", {150, 102.3, 20, 10}, true},
        {"grazing the 120-degree tip", {150, 101.9, 20, 10}, false},
        {"over the 120-degree tip", {150, 95, 20, 10}, false},
        {"left of the 120-degree tick, clear", {130, 95, 10, 5}, true},
        {"under the top tick with room", {190, 91.6, 20, 10}, true},
        {"touching the top tick's end", {190, 91.4, 20, 10}, false},
        {"across the 60-degree tick", {235, 85, 30, 5}, false},
        {"on the left end tick", {100, 165, 30, 10}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(g.clear_of_ticks(c.ink), c.clear);
    }
}

// The angle is 180 - 180 * value / max. For 200 of 300 that is 180 - 120 = 60.
TEST(GaugeGeometry, NeedleAngleSpansLeftToRight) {
    EXPECT_DOUBLE_EQ(needle_angle_deg(0, 100), 180);
    EXPECT_DOUBLE_EQ(needle_angle_deg(50, 100), 90);
    EXPECT_DOUBLE_EQ(needle_angle_deg(100, 100), 0);
    EXPECT_NEAR(needle_angle_deg(200, 300), 60, EPS);
}

// The default 300 by 200 gauge puts the centre at (150, 170), with the needle 90 px straight up.
// The window background comes from the configured card colour.
TEST(SpeedometerWidget, FreshGaugePointsStraightUpAndReadsZero) {
    SpeedometerWidget gauge;
    EXPECT_EQ(gauge.size(), QSize(300, 200));
    expect_point(gauge.center(), {150, 170});
    expect_point(gauge.needle_end(), {150, 80});
    EXPECT_EQ(gauge.value_text(), QStringLiteral("0.0 Mbps"));
    EXPECT_EQ(gauge.max_label_text(), QStringLiteral("100"));
    EXPECT_EQ(gauge.value(), 0);
    EXPECT_EQ(gauge.target_value(), 0);
    EXPECT_EQ(gauge.max_value(), 100);
    EXPECT_FALSE(gauge.is_animating());
    EXPECT_EQ(gauge.palette().color(QPalette::Window), palette_color(Config::color("bg_card")));
}

TEST(SpeedometerWidget, ResultsViewSizeRestsAtTheTop) {
    SpeedometerWidget gauge(nullptr, 400, 200);
    EXPECT_EQ(gauge.size(), QSize(400, 200));
    // Equal minimum and maximum sizes mean the gauge cannot be resized by a layout.
    EXPECT_EQ(gauge.minimumSize(), gauge.maximumSize());
    expect_point(gauge.center(), {200, 170});
    expect_point(gauge.needle_end(), {200, 80});
}

// set_value takes one eased step at once, moving 15 % of the way: 0 + (50 - 0) * 0.15 = 7.5.
TEST(SpeedometerWidget, FirstEasedStepTowardsFifty) {
    SpeedometerWidget gauge(nullptr, 400, 200);
    gauge.set_value(50);
    EXPECT_DOUBLE_EQ(gauge.value(), 7.5);
    EXPECT_EQ(gauge.value_text(), QStringLiteral("7.5 Mbps"));
    EXPECT_TRUE(gauge.is_animating());
    expect_point(gauge.needle_end(), GaugeGeometry(400, 200).needle_end(7.5, 100));
}

// The counts cover only the animate() calls after set_value's own step, up to and including the
// one that snaps to the exact target.
TEST(SpeedometerWidget, StepsBeforeTheFinalSnap) {
    struct Case {
        double target;
        int steps;
        const char* text;
    };
    const std::vector<Case> cases{{50, 39, "50.0 Mbps"}, {100, 43, "100.0 Mbps"}, {12.3, 30, "12.3 Mbps"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        SpeedometerWidget gauge(nullptr, 400, 200);
        gauge.set_value(c.target);
        EXPECT_EQ(run_to_rest(gauge), c.steps);
        EXPECT_EQ(gauge.value(), c.target);  // snapped exactly, not merely close
        EXPECT_EQ(gauge.value_text(), QString::fromLatin1(c.text));
        expect_point(gauge.needle_end(), GaugeGeometry(400, 200).needle_end(c.target, 100));
        EXPECT_FALSE(gauge.is_animating());
    }
}

// The target is reached without any animation. The text has one decimal place, so 0.05 shows as
// 0.1.
TEST(SpeedometerWidget, TinyTargetSnapsAtOnce) {
    SpeedometerWidget gauge;
    gauge.set_value(0.05);
    EXPECT_FALSE(gauge.is_animating());
    EXPECT_EQ(gauge.value(), 0.05);
    EXPECT_EQ(gauge.value_text(), QStringLiteral("0.1 Mbps"));
}

// A value of 250 is stored as the maximum 100, so the needle rests at angle 0, 90 px right of the
// centre at (290, 170).
TEST(SpeedometerWidget, ValueAboveMaximumIsClamped) {
    SpeedometerWidget gauge(nullptr, 400, 200);
    gauge.set_value(250, 100);
    EXPECT_EQ(gauge.target_value(), 100);
    run_to_rest(gauge);
    expect_point(gauge.needle_end(), {290, 170});
    EXPECT_EQ(gauge.value_text(), QStringLiteral("100.0 Mbps"));
}

// 200 of 300 gives 60 degrees, so the needle end is (200 + 90 * 0.5, 170 - 90 * 0.866).
TEST(SpeedometerWidget, ResultsViewMaximumForTwoHundred) {
    SpeedometerWidget gauge(nullptr, 400, 200);
    gauge.set_value(200, 300);
    EXPECT_EQ(gauge.max_label_text(), QStringLiteral("300"));
    run_to_rest(gauge);
    expect_point(gauge.needle_end(), {245, 170 - 90 * 0.8660254037844386}, 1e-9);
    EXPECT_EQ(gauge.value_text(), QStringLiteral("200.0 Mbps"));
}

// The label is the nearest integer with ties going to the even one (100.5 to 100, 101.5 to 102),
// while max_value keeps the unrounded scale.
TEST(SpeedometerWidget, MaximumLabelIsCorrectlyRounded) {
    struct Case {
        double max_value;
        const char* label;
    };
    const std::vector<Case> cases{{100.5, "100"}, {101.5, "102"}, {99.49, "99"}, {150.0000001, "150"}, {300, "300"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.max_value);
        SpeedometerWidget gauge;
        gauge.set_value(0, c.max_value);
        EXPECT_EQ(gauge.max_label_text(), QString::fromLatin1(c.label));
        EXPECT_EQ(gauge.max_value(), c.max_value);
    }
}

// A negative or NaN value rests at 0 and an infinite or too-large value at the scale's end. A
// zero, negative, NaN or infinite scale falls back to 100 and keeps the value. In every case the
// needle end stays finite.
TEST(SpeedometerWidget, ValuesAndScalesWithoutAPositionKeepTheNeedleOnTheDial) {
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        double value;
        double max_value;
        double target;     // where the needle comes to rest
        double max_shown;  // the scale it is drawn on
    };
    const std::vector<Case> cases{
        {"negative value", -5, 100, 0, 100},      {"no number", nan, 100, 0, 100},
        {"beyond the scale", 500, 300, 300, 300}, {"infinite value", inf, 100, 100, 100},
        {"zero scale", 50, 0, 50, 100},           {"negative scale", 50, -10, 50, 100},
        {"no-number scale", 50, nan, 50, 100},    {"infinite scale", 50, inf, 50, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpeedometerWidget gauge(nullptr, 400, 200);
        gauge.set_value(c.value, c.max_value);
        run_to_rest(gauge);
        EXPECT_EQ(gauge.target_value(), c.target);
        EXPECT_EQ(gauge.max_value(), c.max_shown);
        expect_point(gauge.needle_end(), GaugeGeometry(400, 200).needle_end(c.target, c.max_shown));
        EXPECT_TRUE(std::isfinite(gauge.needle_end().x()) && std::isfinite(gauge.needle_end().y()));
    }
}

// A new target eases from wherever the needle is. At rest on 50, a target of 60 gives 50 + 10 *
// 0.15 = 51.5 at once.
TEST(SpeedometerWidget, NewTargetStartsFromTheCurrentValue) {
    SpeedometerWidget gauge;
    gauge.set_value(50);
    run_to_rest(gauge);
    gauge.set_value(60);
    EXPECT_DOUBLE_EQ(gauge.value(), 51.5);
    EXPECT_EQ(gauge.value_text(), QStringLiteral("51.5 Mbps"));
    gauge.set_value(10);  // mid-animation, back down
    EXPECT_DOUBLE_EQ(gauge.value(), 51.5 + (10 - 51.5) * 0.15);
    run_to_rest(gauge);
    EXPECT_EQ(gauge.value(), 10);
}

// draw() repaints the fresh dial, straight up and reading 0.0, while value() keeps 40. The shown
// needle and text change again only on the next animation step.
TEST(SpeedometerWidget, RedrawShowsTheFreshDialUntilTheNextStep) {
    SpeedometerWidget gauge;
    gauge.set_value(40);
    run_to_rest(gauge);
    gauge.draw();
    expect_point(gauge.needle_end(), {150, 80});
    EXPECT_EQ(gauge.value_text(), QStringLiteral("0.0 Mbps"));
    EXPECT_EQ(gauge.value(), 40);
}

// The 10 s guard keeps a stalled timer from hanging the test; the assertion then reports it.
TEST(SpeedometerWidget, OwnTimerCarriesTheNeedleToTheTarget) {
    SpeedometerWidget gauge;
    gauge.set_value(12.3);
    QElapsedTimer guard;
    guard.start();
    while (gauge.is_animating() && guard.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(1);
    }
    ASSERT_FALSE(gauge.is_animating()) << "animation did not finish";
    EXPECT_EQ(gauge.value(), 12.3);
    EXPECT_EQ(gauge.value_text(), QStringLiteral("12.3 Mbps"));
}

TEST(SpeedometerWidget, PendingStepRunsWhileTheGaugeLives) {
    // Counterpart of the destruction test below: shows the probe sees steps.
    TimerEventCounter counter;
    SpeedometerWidget gauge;
    gauge.set_value(80);
    qApp->installEventFilter(&counter);
    pump_events_for(150);
    qApp->removeEventFilter(&counter);
    EXPECT_GT(counter.count, 0);
    // The first step alone reaches 80 * 0.15 = 12, so anything above 12 proves a timer-driven step
    // ran.
    EXPECT_GT(gauge.value(), 12.0);  // moved past the first step
}

// The gauge is destroyed mid-animation, before the filter goes on. Any timer event seen afterwards
// would come from a step left queued by the dead widget.
TEST(SpeedometerWidget, DestroyingTheGaugeCancelsThePendingStep) {
    TimerEventCounter counter;
    auto gauge = std::make_unique<SpeedometerWidget>();
    gauge->set_value(80);
    ASSERT_TRUE(gauge->is_animating());
    gauge.reset();
    qApp->installEventFilter(&counter);
    pump_events_for(150);
    qApp->removeEventFilter(&counter);
    EXPECT_EQ(counter.count, 0);
}

// The font starts at VALUE_POINT_SIZE and may only shrink. Each shrunk size must fit, and the size
// one VALUE_POINT_STEP larger must not. Longer values in this list must never get a larger font.
TEST(SpeedometerWidget, ValueTextShrinksOnlyAsFarAsItMust) {
    struct Case {
        double value;
        double max_value;
        const char* text;
    };
    const std::vector<Case> cases{
        {0, 100, "0.0 Mbps"}, {3455.5, 5183.25, "3455.5 Mbps"}, {99999.9, 149999.85, "99999.9 Mbps"}};
    double previous_points = SpeedometerWidget::VALUE_POINT_SIZE;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SpeedometerWidget gauge(nullptr, 400, 200);
        gauge.set_value(c.value, c.max_value);
        run_to_rest(gauge);
        ASSERT_EQ(gauge.value_text(), QString::fromLatin1(c.text));

        const QFont font = gauge.value_font();
        EXPECT_EQ(font.family(), QStringLiteral("Segoe UI"));
        EXPECT_TRUE(font.bold());
        EXPECT_LE(font.pointSizeF(), previous_points);  // longer texts never grow
        previous_points = font.pointSizeF();
        EXPECT_TRUE(gauge.value_text_fits(font, gauge.value_text()));
        if (font.pointSizeF() < SpeedometerWidget::VALUE_POINT_SIZE) {
            QFont larger = font;
            larger.setPointSizeF(font.pointSizeF() + SpeedometerWidget::VALUE_POINT_STEP);
            EXPECT_FALSE(gauge.value_text_fits(larger, gauge.value_text())) << "shrunk further than needed";
        }
    }
    QFont full(QStringLiteral("Segoe UI"));
    full.setBold(true);
    full.setPointSizeF(SpeedometerWidget::VALUE_POINT_SIZE);
    SpeedometerWidget gauge(nullptr, 400, 200);
    // These two checks show that the full-size font is too wide for the long reading yet fits the
    // dash.
    EXPECT_FALSE(gauge.value_text_fits(full, QStringLiteral("3455.5 Mbps")));
    EXPECT_TRUE(gauge.value_text_fits(full, QStringLiteral("\u2013")));
}

// set_unmeasured stops any animation and shows an en dash. It parks the needle 90 px left of the
// centre at (110, 170), zeroes the value and target, and restores the full font size.
TEST(SpeedometerWidget, UnmeasuredRestsAtZeroWithADash) {
    for (const bool was_moving : {false, true}) {
        SCOPED_TRACE(was_moving);
        SpeedometerWidget gauge(nullptr, 400, 200);
        if (was_moving) {
            gauge.set_value(80);
            ASSERT_TRUE(gauge.is_animating());
        }
        gauge.set_unmeasured();
        EXPECT_FALSE(gauge.is_animating());
        EXPECT_EQ(gauge.value_text(), QStringLiteral("\u2013"));
        expect_point(gauge.needle_end(), {110, 170});
        EXPECT_EQ(gauge.value(), 0);
        EXPECT_EQ(gauge.target_value(), 0);
        pump_events_for(60);  // a step queued before must not move it on
        expect_point(gauge.needle_end(), {110, 170});
        EXPECT_EQ(gauge.value_text(), QStringLiteral("\u2013"));
        EXPECT_EQ(gauge.value_font().pointSizeF(), SpeedometerWidget::VALUE_POINT_SIZE);

        gauge.set_value(20);  // a later measurement starts from the rest
        // The next measurement eases from 0: 20 * 0.15 = 3.
        EXPECT_DOUBLE_EQ(gauge.value(), 3.0);
    }
}

// Pixel fixture pairing a 400 by 200 gauge with the geometry of the same size, so sample points
// can be computed rather than hard-coded.
class SpeedometerPixels : public ::testing::Test {
protected:
    // Floors rather than rounds, so 99.6 maps to pixel 99, which contains the point; toPoint()
    // would give 100.
    static QPoint pixel_containing(QPointF p) {
        return {static_cast<int>(std::floor(p.x())), static_cast<int>(std::floor(p.y()))};
    }
    static QColor colour(std::string_view hex) { return palette_color(hex); }
    SpeedometerWidget gauge{nullptr, 400, 200};
    GaugeGeometry geometry{400, 200};
};

// Angle 165 at radius 100 falls in the left band, 75 in the middle band and 15 in the right band.
// Angles 150 and 180 land on ticks. Radius 85 at 165 lies between ticks on background. (200, 140)
// is on the upright needle, (200, 170) is the white hub centre and (208, 170) is its coloured
// ring. The corner must match the background exactly.
TEST_F(SpeedometerPixels, FreshDialShowsBandsNeedleHubAndCentredValue) {
    const QImage image = gauge.grab().toImage();
    ASSERT_EQ(image.size(), QSize(400, 200));
    auto at = [&](double angle, double distance) { return geometry.point_at(angle, distance).toPoint(); };
    // Band samples sit between the ticks, which are drawn over the bands.
    EXPECT_TRUE(test::colour_near(image, at(165, 100), colour(Config::color("accent_success"))));
    EXPECT_TRUE(test::colour_near(image, at(75, 100), colour(Config::color("accent_info"))));
    EXPECT_TRUE(test::colour_near(image, at(15, 100), colour(Config::color("accent_warning"))));
    EXPECT_TRUE(test::colour_near(image, at(150, 100), colour(Config::color("text_secondary")), 40));
    EXPECT_TRUE(test::colour_near(image, at(180, 85), colour(Config::color("text_secondary")), 40));
    EXPECT_TRUE(test::colour_near(image, at(165, 85), colour(Config::color("bg_card"))));
    EXPECT_TRUE(test::colour_near(image, {200, 140}, colour(Config::color("accent_primary"))));
    EXPECT_TRUE(test::colour_near(image, {200, 170}, Qt::white));
    EXPECT_TRUE(test::colour_near(image, {208, 170}, colour(Config::color("accent_primary"))));
    EXPECT_TRUE(test::colour_near(image, {5, 5}, colour(Config::color("bg_card")), 0));

    // Takes the bounding box of text-coloured pixels in the middle of the dial; its centre must
    // land near the value anchor (200, 110).
    const QRect ink = test::pixels_matching(image, QRect(120, 85, 160, 50), colour(Config::color("text_primary")));
    ASSERT_FALSE(ink.isEmpty()) << "no value text drawn";
    EXPECT_NEAR(ink.center().x(), 200, 3);
    EXPECT_NEAR(ink.center().y(), 110, 6);

    for (const QPointF anchor : {geometry.min_label_anchor(), geometry.max_label_anchor()}) {
        // Looks for label ink in a 40 by 24 box around each end anchor.
        const QRect label = test::pixels_matching(image, QRectF(anchor - QPointF(20, 12), QSizeF(40, 24)).toRect(),
                                                  colour(Config::color("text_secondary")), 60);
        ASSERT_FALSE(label.isEmpty()) << "no end label near " << anchor.x();
        EXPECT_NEAR(label.center().x(), anchor.x(), 3);
        EXPECT_NEAR(label.center().y(), anchor.y(), 5);
    }
}

// Long values keep the bands and ticks untouched: band pixels away from the
// ticks keep their colour, and the ticks stay grey along their length.
TEST_F(SpeedometerPixels, LongValueTextLeavesBandsAndTicksAlone) {
    for (const auto& [value, max_value] : {std::pair{3455.5, 5183.25}, std::pair{99999.9, 149999.85}}) {
        SCOPED_TRACE(value);
        SpeedometerWidget long_gauge(nullptr, 400, 200);
        long_gauge.set_value(value, max_value);
        run_to_rest(long_gauge);
        // The needle lies over the bands near the top; sample where it is not.
        const QImage image = long_gauge.grab().toImage();
        // The needle angle, used to skip samples the needle covers.
        const double needle = needle_angle_deg(value, max_value);
        for (double angle = 1; angle < 180; angle += 0.5) {
            // Skips angles within 3 degrees of a multiple of 30, where ticks are drawn, and within
            // 4 degrees of the needle.
            if (std::fmod(angle, 30.0) < 3 || std::fmod(angle, 30.0) > 27 || std::abs(angle - needle) < 4) continue;
            // Band colour by angle, matching the three 60-degree spans checked in
            // BandsRunClockwiseFromTheLeft.
            const std::string_view band = angle > 120 ? Config::color("accent_success")
                                        : angle > 60  ? Config::color("accent_info")
                                                      : Config::color("accent_warning");
            // Three radii across the band ring, so text bleeding onto any part of the ring is
            // caught.
            for (double r : {96.0, 100.0, 104.0}) {
                ASSERT_TRUE(test::colour_near(image, pixel_containing(geometry.point_at(angle, r)), colour(band), 30))
                    << angle << " deg, " << r << " px";
            }
        }
        // Each tick lies at angle 180 - step and is sampled every pixel from radius 82 to 98,
        // unless the needle covers it.
        for (int step : GaugeGeometry::TICK_STEPS_DEG) {
            if (std::abs(180.0 - step - needle) < 4) continue;
            for (double r = 82; r <= 98; r += 1) {
                ASSERT_TRUE(test::colour_near(image, pixel_containing(geometry.point_at(180.0 - step, r)),
                                              colour(Config::color("text_secondary")), 50))
                    << "tick " << step << " at " << r << " px";
            }
        }
    }
}

// At 100 of 100 the needle lies flat to the right. (250, 170) is 50 px along it, and the point
// above the centre where the fresh needle stood is now background.
TEST_F(SpeedometerPixels, NeedleIsPaintedWhereTheValuePlacesIt) {
    gauge.set_value(100);
    run_to_rest(gauge);
    const QImage image = gauge.grab().toImage();
    EXPECT_TRUE(test::colour_near(image, {250, 170}, colour(Config::color("accent_primary"))));
    EXPECT_TRUE(test::colour_near(image, {200, 140}, colour(Config::color("bg_card"))));
}

}  // namespace
}  // namespace quorvane

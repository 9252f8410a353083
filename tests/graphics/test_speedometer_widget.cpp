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

#include <memory>
#include <vector>

namespace quorvane {
namespace {

constexpr double EPS = 1e-9;

void expect_point(QPointF actual, QPointF expected, double eps = EPS) {
    EXPECT_NEAR(actual.x(), expected.x(), eps) << "x of (" << actual.x() << "," << actual.y() << ")";
    EXPECT_NEAR(actual.y(), expected.y(), eps) << "y of (" << actual.x() << "," << actual.y() << ")";
}

// Drives the animation by hand and counts the eased steps taken before the
// final snap; set_value performs the first step itself.
int run_to_rest(SpeedometerWidget& gauge) {
    int eased = 0;
    while (gauge.is_animating()) {
        ++eased;
        gauge.animate();
        if (eased > 10000) break;  // guards against a needle that never settles
    }
    return eased;
}

// Counts timer events delivered anywhere in the application.
class TimerEventCounter : public QObject {
public:
    int count = 0;

protected:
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
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
}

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
    expect_point(GaugeGeometry(301, 200).centre(), {150, 170});
    expect_point(GaugeGeometry(300, 250).centre(), {150, 220});
}

TEST(GaugeGeometry, TicksRunFromEightyToHundredLeftToRight) {
    const GaugeGeometry g(400, 200);
    struct Case {
        int step;
        QPointF inner;
        QPointF outer;
    };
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
    const std::vector<Case> expected{{180, -60}, {120, -60}, {60, -60}};
    ASSERT_EQ(gauge_bands().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const ArcSpan arc = band_arc(gauge_bands()[i]);
        EXPECT_DOUBLE_EQ(arc.start_deg, expected[i].start);
        EXPECT_DOUBLE_EQ(arc.extent_deg, expected[i].extent);
    }
}

TEST(GaugeGeometry, NeedleAngleSpansLeftToRight) {
    EXPECT_DOUBLE_EQ(needle_angle_deg(0, 100), 180);
    EXPECT_DOUBLE_EQ(needle_angle_deg(50, 100), 90);
    EXPECT_DOUBLE_EQ(needle_angle_deg(100, 100), 0);
    EXPECT_NEAR(needle_angle_deg(200, 300), 60, EPS);
}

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
    EXPECT_EQ(gauge.minimumSize(), gauge.maximumSize());
    expect_point(gauge.center(), {200, 170});
    expect_point(gauge.needle_end(), {200, 80});
}

TEST(SpeedometerWidget, FirstEasedStepTowardsFifty) {
    SpeedometerWidget gauge(nullptr, 400, 200);
    gauge.set_value(50);
    EXPECT_DOUBLE_EQ(gauge.value(), 7.5);
    EXPECT_EQ(gauge.value_text(), QStringLiteral("7.5 Mbps"));
    EXPECT_TRUE(gauge.is_animating());
    expect_point(gauge.needle_end(), GaugeGeometry(400, 200).needle_end(7.5, 100));
}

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

TEST(SpeedometerWidget, TinyTargetSnapsAtOnce) {
    SpeedometerWidget gauge;
    gauge.set_value(0.05);
    EXPECT_FALSE(gauge.is_animating());
    EXPECT_EQ(gauge.value(), 0.05);
    EXPECT_EQ(gauge.value_text(), QStringLiteral("0.1 Mbps"));
}

TEST(SpeedometerWidget, ValueAboveMaximumIsClamped) {
    SpeedometerWidget gauge(nullptr, 400, 200);
    gauge.set_value(250, 100);
    EXPECT_EQ(gauge.target_value(), 100);
    run_to_rest(gauge);
    expect_point(gauge.needle_end(), {290, 170});
    EXPECT_EQ(gauge.value_text(), QStringLiteral("100.0 Mbps"));
}

TEST(SpeedometerWidget, ResultsViewMaximumForTwoHundred) {
    SpeedometerWidget gauge(nullptr, 400, 200);
    gauge.set_value(200, 300);
    EXPECT_EQ(gauge.max_label_text(), QStringLiteral("300"));
    run_to_rest(gauge);
    expect_point(gauge.needle_end(), {245, 170 - 90 * 0.8660254037844386}, 1e-9);
    EXPECT_EQ(gauge.value_text(), QStringLiteral("200.0 Mbps"));
}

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

TEST(SpeedometerWidget, RedrawShowsTheFreshDialUntilTheNextStep) {
    SpeedometerWidget gauge;
    gauge.set_value(40);
    run_to_rest(gauge);
    gauge.draw();
    expect_point(gauge.needle_end(), {150, 80});
    EXPECT_EQ(gauge.value_text(), QStringLiteral("0.0 Mbps"));
    EXPECT_EQ(gauge.value(), 40);
}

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
    EXPECT_GT(gauge.value(), 12.0);  // moved past the first step
}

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

class SpeedometerPixels : public ::testing::Test {
protected:
    static QColor colour(std::string_view hex) { return palette_color(hex); }
    SpeedometerWidget gauge{nullptr, 400, 200};
    GaugeGeometry geometry{400, 200};
};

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

    const QRect ink = test::pixels_matching(image, QRect(120, 85, 160, 50), colour(Config::color("text_primary")));
    ASSERT_FALSE(ink.isEmpty()) << "no value text drawn";
    EXPECT_NEAR(ink.center().x(), 200, 3);
    EXPECT_NEAR(ink.center().y(), 110, 6);

    for (const QPointF anchor : {geometry.min_label_anchor(), geometry.max_label_anchor()}) {
        const QRect label = test::pixels_matching(image, QRectF(anchor - QPointF(20, 12), QSizeF(40, 24)).toRect(),
                                                  colour(Config::color("text_secondary")), 60);
        ASSERT_FALSE(label.isEmpty()) << "no end label near " << anchor.x();
        EXPECT_NEAR(label.center().x(), anchor.x(), 3);
        EXPECT_NEAR(label.center().y(), anchor.y(), 5);
    }
}

TEST_F(SpeedometerPixels, NeedleIsPaintedWhereTheValuePlacesIt) {
    gauge.set_value(100);
    run_to_rest(gauge);
    const QImage image = gauge.grab().toImage();
    EXPECT_TRUE(test::colour_near(image, {250, 170}, colour(Config::color("accent_primary"))));
    EXPECT_TRUE(test::colour_near(image, {200, 140}, colour(Config::color("bg_card"))));
}

}  // namespace
}  // namespace quorvane

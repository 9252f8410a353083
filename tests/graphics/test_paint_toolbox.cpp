/*
 * Tests the small painting helpers by drawing with them on plain images and probing pixels. Colour
 * parsing, box construction and the choice of text colour are checked as values. Pens, arcs,
 * ellipses and background fills are checked by where ink does and does not land, mostly on white
 * images with zero tolerance, so any stray pixel fails.
 */
#include "graphics/paint_toolbox.h"

#include "core/config.h"
#include "image_probe.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane {
namespace {

TEST(PaintToolbox, PaletteTextBecomesAnOpaqueColour) {
    // The parsed colour must equal the given RGB triple and be fully opaque. Text that is not a
    // colour gives an invalid QColor.
    EXPECT_EQ(palette_color("#2563EB"), QColor(37, 99, 235));
    EXPECT_EQ(palette_color("#2563EB").alpha(), 255);
    EXPECT_FALSE(palette_color("not a colour").isValid());
}

TEST(PaintToolbox, BoxesFromCornersAndFromCentre) {
    // box takes two corners, so (10, 20) to (30, 60) is 20 wide and 40 high. box_around takes a
    // centre and a half side, so 100 around (200, 170) spans 100 to 300 across and 70 to 270 down.
    EXPECT_EQ(box(10, 20, 30, 60), QRectF(10, 20, 20, 40));
    EXPECT_EQ(box_around(QPointF(200, 170), 100), QRectF(QPointF(100, 70), QPointF(300, 270)));
}

TEST(PaintToolbox, TextOnAColourIsWhiteOrDarkWhicheverReads) {
    const QColor dark = palette_color(Config::color("text_primary"));
    struct Case {
        std::string_view background;
        QColor text;
    };
    // White is expected on the primary, info and dark-text colours; the dark text colour is
    // expected on warning, card and light-text backgrounds.
    const std::vector<Case> cases{
        {Config::color("accent_primary"), Qt::white},
        {Config::color("accent_info"), Qt::white},
        {Config::color("text_primary"), Qt::white},
        {Config::color("accent_warning"), dark},
        {Config::color("bg_card"), dark},
        {Config::color("text_light"), dark},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.background));
        EXPECT_EQ(readable_text_colour(palette_color(c.background)), c.text);
    }
}

// A tick or a band must end where its geometry ends, not a half width later.
TEST(PaintToolbox, FlatPenStrokesEndAtTheirEndPoints) {
    QImage image(40, 20, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // With a flat cap the stroke stops at the line's end points, so column 29 is the last inked
    // one. A square or round cap would add 3 pixels, half the width, at each end and ink columns 8
    // and 31.
    painter.setPen(flat_pen(Qt::red, 6));
    painter.drawLine(QLineF(10, 10, 30, 10));
    painter.end();
    EXPECT_TRUE(test::colour_near(image, {10, 8}, Qt::red, 0));
    EXPECT_TRUE(test::colour_near(image, {29, 12}, Qt::red, 0));
    EXPECT_TRUE(test::colour_near(image, {10, 6}, Qt::white, 0));  // 6 px wide: 7 to 13
    EXPECT_TRUE(test::colour_near(image, {8, 10}, Qt::white, 0));   // no cap beyond the start
    EXPECT_TRUE(test::colour_near(image, {31, 10}, Qt::white, 0));  // nor beyond the end
}

TEST(PaintToolbox, BackgroundFillShowsBehindTheWidget) {
    QWidget widget;
    widget.resize(20, 20);
    // The colour must show exactly in a grab of an otherwise empty widget.
    fill_background(&widget, QColor(16, 185, 129));
    const QImage image = widget.grab().toImage();
    EXPECT_TRUE(test::colour_near(image, {10, 10}, QColor(16, 185, 129), 0));
}

// Clockwise screen angles become QPainter's counter-clockwise start and extent by negating both.
// So 0 to 90 clockwise starts at 0 and sweeps −90, and 180 to 360 starts at −180 and sweeps −180.
TEST(PaintToolbox, ClockwiseAnglesBecomeCounterClockwiseArcs) {
    struct Case {
        double start;
        double end;
        double start_deg;
        double extent_deg;
    };
    const std::vector<Case> cases{
        {180, 360, -180, -180},  // upper half on screen
        {0, 90, 0, -90},         // 3 o'clock down to 6 o'clock
        {90, 180, -90, -90},     // 6 o'clock round to 9 o'clock
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        const ArcSpan arc = arc_from_clockwise(c.start, c.end);
        EXPECT_DOUBLE_EQ(arc.start_deg, c.start_deg);
        EXPECT_DOUBLE_EQ(arc.extent_deg, c.extent_deg);
    }
}

// Arcs are given in degrees; the painter's own unit must not leak out.
TEST(PaintToolbox, ArcsAreDrawnWhereTheirDegreesSay) {
    struct Case {
        const char* what;
        ArcSpan arc;
        std::vector<double> inked_deg;  // screen angles, counter-clockwise from 3 o'clock
        std::vector<double> blank_deg;
    };
    // The cases include positive and negative extents plus one arc from arc_from_clockwise, so
    // both sweep directions and the conversion are drawn for real.
    const std::vector<Case> cases{
        {"upper right quarter", {0, 90}, {10, 45, 80}, {100, 180, 270, 350}},
        {"clockwise from 9 o'clock", {180, -60}, {170, 150, 130}, {190, 100, 60, 0}},
        {"lower half", {180, 180}, {200, 270, 340}, {20, 90, 160}},
        {"clockwise upper half", arc_from_clockwise(180, 360), {10, 90, 170}, {190, 270, 350}},
    };
    const QPointF centre(50, 50);
    // The arc's box is 40 on each side of (50, 50), so the stroke's centre line is the circle of
    // radius 40 that the probes sample.
    constexpr double RADIUS = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QImage image(100, 100, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        smooth_painting(painter);
        painter.setPen(flat_pen(Qt::black, 6));
        draw_arc(painter, box_around(centre, RADIUS), c.arc);
        painter.end();

        // Converts a screen angle to the pixel on the circle, subtracting the sine because image y
        // grows downward; 90 degrees gives (50, 10).
        auto at = [&](double deg) {
            const double a = deg * std::numbers::pi / 180;
            return QPointF(centre.x() + RADIUS * std::cos(a), centre.y() - RADIUS * std::sin(a)).toPoint();
        };
        // Inked points allow 60 for anti-aliasing, while blank points use 0, so any ink on the
        // wrong part of the circle fails.
        for (double deg : c.inked_deg) EXPECT_TRUE(test::colour_near(image, at(deg), Qt::black, 60)) << deg;
        for (double deg : c.blank_deg) EXPECT_TRUE(test::colour_near(image, at(deg), Qt::white, 0)) << deg;
    }
}

TEST(PaintToolbox, FilledEllipseHasNoOutlineAndLeavesNoBrush) {
    QImage image(40, 40, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(QPen(Qt::black, 4));
    fill_ellipse(painter, box(10, 10, 30, 30), Qt::red);
    // The painter arrives with a 4-pixel black pen. The ellipse must be painted without it, and
    // the brush must be left at NoBrush so later drawing through this painter is not filled red.
    EXPECT_EQ(painter.brush().style(), Qt::NoBrush);
    painter.end();
    EXPECT_TRUE(test::colour_near(image, {20, 20}, Qt::red, 0));
    EXPECT_TRUE(test::colour_near(image, {20, 11}, Qt::red, 0));  // the rim is fill, not a black outline
    EXPECT_TRUE(test::colour_near(image, {20, 7}, Qt::white, 0));
}

// The origin is where the text baseline starts. Half the advance to its right must land on the
// anchor's x, and the midpoint of ascent and descent on its y. Both sides use the same metrics, so
// the check holds for whatever face Qt substitutes for Segoe UI.
TEST(PaintToolbox, TextLineBoxIsCentredOnTheAnchor) {
    const QFont font(QStringLiteral("Segoe UI"), 18, QFont::Bold);
    const QFontMetricsF metrics(font);
    for (const QString& text : {QStringLiteral("0.0 Mbps"), QStringLiteral("WEB"), QStringLiteral("1")}) {
        SCOPED_TRACE(text.toStdString());
        const QPointF anchor(128, 206);
        const QPointF origin = centred_text_origin(metrics, text, anchor);
        EXPECT_NEAR(origin.x() + metrics.horizontalAdvance(text) / 2, anchor.x(), 1e-9);
        const double top = origin.y() - metrics.ascent();
        const double bottom = origin.y() + metrics.descent();
        EXPECT_NEAR((top + bottom) / 2, anchor.y(), 1e-9);
    }
}

}  // namespace
}  // namespace quorvane

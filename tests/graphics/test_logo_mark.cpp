/*
 * Renders the logo mark widget at both sizes and checks colours at known points, taking the
 * expected colours from palette entries in Config. Drawing goes through render_scaled at four
 * times the widget's size, so samples inside thin strokes fall on whole pixels. A plain grab then
 * checks that the unscaled surface keeps the widget's own size.
 */
#include "graphics/logo_mark.h"

#include "core/config.h"
#include "graphics/paint_toolbox.h"
#include "image_probe.h"

#include <gtest/gtest.h>

#include <vector>

namespace quorvane {
namespace {

// Logical sample coordinates are multiplied by this factor and then rounded to a pixel.
constexpr int SCALE = 4;

struct Sample {
    const char* what;
    QPointF at;  // logical coordinates of the mark
    QColor colour;
};

struct MarkCase {
    LogoMark::Size size;
    int side;
    std::vector<Sample> samples;
};

// Each case names points by the part of the mark they should hit. The card-coloured points prove
// that gaps and corners stay unpainted, not merely that drawn parts have colour.
std::vector<MarkCase> mark_cases() {
    const QColor primary = palette_color(Config::color("accent_primary"));
    const QColor success = palette_color(Config::color("accent_success"));
    const QColor card = palette_color(Config::color("bg_card"));
    return {
        {LogoMark::Size::Small,
         40,
         {
             {"ring top", {20, 5}, primary},
             {"ring left", {5, 20}, primary},
             {"arc bottom", {20, 30}, success},
             {"arc left end", {10, 21}, success},
             {"no arc on top", {20, 10}, card},
             {"gap between ring and arc", {20, 32.5}, card},
             {"pointer middle", {25, 17.5}, primary},
             {"dot centre", {20, 20}, primary},
             {"dot outline", {20, 18}, Qt::black},
             {"corner", {1, 1}, card},
         }},
        {LogoMark::Size::Large,
         80,
         {
             {"ring top", {40, 10}, primary},
             {"ring right", {70, 40}, primary},
             {"arc bottom", {40, 60}, success},
             {"arc right end", {60, 41}, success},
             {"no arc on top", {40, 20}, card},
             {"gap between ring and arc", {40, 65}, card},
             {"pointer middle", {47.5, 35}, primary},
             {"dot centre", {40, 40}, primary},
             {"dot outline", {40, 36}, Qt::black},
             {"corner", {2, 2}, card},
         }},
    };
}

TEST(LogoMark, MarksAreDrawnInTheirColours) {
    for (const MarkCase& c : mark_cases()) {
        SCOPED_TRACE(c.side);
        LogoMark mark(c.size);
        EXPECT_EQ(mark.size(), QSize(c.side, c.side));
        // Equal minimum and maximum sizes make the widget fixed-size, so a layout cannot stretch
        // the drawing.
        EXPECT_EQ(mark.minimumSize(), mark.maximumSize());
        EXPECT_EQ(mark.focusPolicy(), Qt::NoFocus);

        const QImage image = test::render_scaled(mark, SCALE);
        for (const Sample& s : c.samples) {
            SCOPED_TRACE(s.what);
            // toPoint rounds, so a half-unit coordinate such as 32.5 lands exactly on pixel 130 at
            // scale 4.
            EXPECT_TRUE(test::colour_near(image, (s.at * SCALE).toPoint(), s.colour, 40));
        }
    }
}

// grab draws at the widget's own 40 pixels without scaling up, so the ring sample gets a looser
// tolerance of 60.
TEST(LogoMark, GrabMatchesTheSurfaceSize) {
    LogoMark mark(LogoMark::Size::Small);
    const QImage image = mark.grab().toImage();
    EXPECT_EQ(image.size(), QSize(40, 40));
    EXPECT_TRUE(test::colour_near(image, {20, 5}, palette_color(Config::color("accent_primary")), 60));
}

}  // namespace
}  // namespace quorvane

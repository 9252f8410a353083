/*
 * Draws a fixed-size dial-shaped mark in one of two sizes. layout_for returns hand-set pixel boxes
 * for each size, and the constructor fixes the widget to that square. paintEvent asks layout_for
 * again from the stored size on every paint, then strokes the ring, the lower-half arc and the
 * pointer, and fills the outlined hub last.
 */
#include "graphics/logo_mark.h"

#include "core/config.h"
#include "graphics/paint_toolbox.h"

#include <QPainter>
#include <QPen>

namespace quorvane {

namespace {

constexpr double RING_WIDTH = 3;
constexpr double ARC_WIDTH = 3;
constexpr double DOT_OUTLINE_WIDTH = 1;
// From 9 o'clock counter-clockwise through 6 o'clock: the lower half.
constexpr ArcSpan LOWER_HALF{180, 180};

}  // namespace

// Each size is its own table of coordinates inside its square side; nothing scales one from the
// other, so changing one size leaves the other as it is.
LogoMark::Layout LogoMark::layout_for(Size size) {
    if (size == Size::Small) {
        return {40, box(5, 5, 35, 35), box(10, 10, 30, 30), QLineF(20, 20, 30, 15), 2, box(18, 18, 22, 22)};
    }
    return {80, box(10, 10, 70, 70), box(20, 20, 60, 60), QLineF(40, 40, 55, 30), 3, box(36, 36, 44, 44)};
}

LogoMark::LogoMark(Size size, QWidget* parent) : QWidget(parent), size_(size) {
    const int side = layout_for(size).side;
    setFixedSize(side, side);
    setFocusPolicy(Qt::NoFocus);
    fill_background(this, palette_color(Config::color("bg_card")));
}

void LogoMark::paintEvent(QPaintEvent* /*event*/) {
    const Layout layout = layout_for(size_);
    const QColor primary = palette_color(Config::color("accent_primary"));

    QPainter painter(this);
    smooth_painting(painter);

    painter.setBrush(Qt::NoBrush);
    painter.setPen(flat_pen(primary, RING_WIDTH));
    painter.drawEllipse(layout.circle);

    painter.setPen(flat_pen(palette_color(Config::color("accent_success")), ARC_WIDTH));
    draw_arc(painter, layout.arc, LOWER_HALF);

    painter.setPen(flat_pen(primary, layout.line_width));
    painter.drawLine(layout.line);

    // The hub goes last so that its fill and black outline cover the pointer's inner end, which
    // starts at the hub's centre in both sizes.
    painter.setPen(QPen(Qt::black, DOT_OUTLINE_WIDTH));
    painter.setBrush(primary);
    painter.drawEllipse(layout.dot);
}

}  // namespace quorvane

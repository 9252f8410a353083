#include "graphics/logo_mark.h"

#include "core/config.h"
#include "graphics/paint_helpers.h"

#include <QPainter>
#include <QPen>

namespace quorvane {

namespace {

// Boxes are given as their two corners.
QRectF box(double x1, double y1, double x2, double y2) {
    return QRectF(QPointF(x1, y1), QPointF(x2, y2));
}

constexpr double RING_WIDTH = 3;
constexpr double ARC_WIDTH = 3;
constexpr double DOT_OUTLINE_WIDTH = 1;

}  // namespace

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
    QPalette pal = palette();
    pal.setColor(QPalette::Window, palette_color(Config::color("bg_card")));
    setPalette(pal);
    setAutoFillBackground(true);
}

void LogoMark::paintEvent(QPaintEvent* /*event*/) {
    const Layout layout = layout_for(size_);
    const QColor primary = palette_color(Config::color("accent_primary"));

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    QPen pen(primary, RING_WIDTH);
    pen.setCapStyle(Qt::FlatCap);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(pen);
    painter.drawEllipse(layout.circle);

    // Start at 9 o'clock and sweep counter-clockwise through 6 o'clock.
    pen.setColor(palette_color(Config::color("accent_success")));
    pen.setWidthF(ARC_WIDTH);
    painter.setPen(pen);
    painter.drawArc(layout.arc, 180 * 16, 180 * 16);

    pen.setColor(primary);
    pen.setWidthF(layout.line_width);
    painter.setPen(pen);
    painter.drawLine(layout.line);

    painter.setPen(QPen(Qt::black, DOT_OUTLINE_WIDTH));
    painter.setBrush(primary);
    painter.drawEllipse(layout.dot);
}

}  // namespace quorvane

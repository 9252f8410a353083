/*
 * Implements the shared painting helpers: colours from palette text, a contrast test that picks
 * white or the primary text colour, flat pens, boxes from corners or a centre, arcs converted to
 * QPainter's units, and centred text. The functions are independent of one another. Callers
 * typically call smooth_painting once per painter, then set pens or brushes, then call draw_arc,
 * fill_ellipse or draw_centred_text.
 */
#include "graphics/paint_toolbox.h"

#include "core/config.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPalette>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace quorvane {

QColor palette_color(std::string_view hex) {
    return QColor(QString::fromLatin1(hex.data(), static_cast<qsizetype>(hex.size())));
}

namespace {

// Relative luminance as the usual contrast ratio measures it.
double luminance(const QColor& colour) {
    // Each channel in 0..1 is linearised: at or below 0.04045 it is divided by 12.92, and above
    // that it follows the 2.4 power curve.
    auto channel = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

double contrast(double a, double b) {
    // The lighter value always goes on top, so the ratio is at least 1 whatever the argument
    // order; luminances 1.0 and 0.0 give 1.05 / 0.05 = 21.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

}  // namespace

QColor readable_text_colour(const QColor& background) {
    const QColor dark = palette_color(Config::color("text_primary"));
    const double behind = luminance(background);
    // White counts as luminance 1.0; on a tie, white wins.
    return contrast(behind, 1.0) >= contrast(behind, luminance(dark)) ? QColor(Qt::white) : dark;
}

QPen flat_pen(const QColor& colour, double width_px) {
    QPen pen(colour, width_px);
    pen.setCapStyle(Qt::FlatCap);
    return pen;
}

QRectF box(double x1, double y1, double x2, double y2) {
    return QRectF(QPointF(x1, y1), QPointF(x2, y2));
}

QRectF box_around(QPointF centre, double radius) {
    return {centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius};
}

void fill_background(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

void smooth_painting(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
}

ArcSpan arc_from_clockwise(double start_deg, double end_deg) {
    // Negating both values flips clockwise into counter-clockwise: clockwise 30 to 90 gives start
    // -30 and extent -60, which runs clockwise on screen.
    return {-start_deg, -(end_deg - start_deg)};
}

void draw_arc(QPainter& painter, const QRectF& bounds, ArcSpan arc) {
    // QPainter counts arcs in sixteenths of a degree; nothing else needs to know.
    painter.drawArc(bounds, qRound(arc.start_deg * 16), qRound(arc.extent_deg * 16));
}

void fill_ellipse(QPainter& painter, const QRectF& bounds, const QColor& colour) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(bounds);
    // The brush is cleared so that later strokes on the same painter do not fill their shapes.
    painter.setBrush(Qt::NoBrush);
}

QPointF centred_text_origin(const QFontMetricsF& metrics, const QString& text, QPointF anchor) {
    const double box_height = metrics.ascent() + metrics.descent();
    return {anchor.x() - metrics.horizontalAdvance(text) / 2.0,
            anchor.y() - box_height / 2.0 + metrics.ascent()};
}

void draw_centred_text(QPainter& painter, const QFont& font, const QColor& colour, const QString& text,
                       QPointF anchor) {
    painter.setFont(font);
    painter.setPen(colour);
    // The metrics are taken for the painter's device so that the measured widths match what
    // drawText renders there.
    painter.drawText(centred_text_origin(QFontMetricsF(font, painter.device()), text, anchor), text);
}

}  // namespace quorvane

/*
 * Draws the parts shared by the line charts with QPainter, using geometry from PlotArea and
 * AxisScale. draw_value_axis labels every tick of a scale in the margin beside the plot, and can
 * also draw a grid line at each tick. draw_line_runs draws polylines with their dots.
 */
#include "graphics/chart_painting.h"

#include "core/config.h"
#include "graphics/paint_toolbox.h"

#include <QPainter>

namespace quorvane {

namespace {

constexpr double AXIS_LABEL_POINTS = 8;
constexpr double LABEL_GAP = 6;
constexpr double LABEL_WIDTH = 60;
constexpr double LINE_WIDTH = 2;
constexpr double DOT_RADIUS = 3;

}  // namespace

QFont chart_font(double points, bool bold) {
    QFont font(QStringLiteral("Segoe UI"));
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

void draw_value_axis(QPainter& painter, const PlotArea& plot, const AxisScale& scale, Qt::Edge side,
                     const QColor& label_colour, bool grid) {
    const QRectF area = plot.rect();
    // Metrics come from the same font on the painter's device, so each label box is exactly as
    // tall as the text drawn in it.
    const QFontMetricsF metrics(chart_font(AXIS_LABEL_POINTS), painter.device());
    painter.setFont(chart_font(AXIS_LABEL_POINTS));
    // The loop includes step_count, so the top tick is labelled too: {150, 50} gives 0, 50, 100
    // and 150.
    for (int i = 0; i <= scale.step_count(); ++i) {
        const double value = i * scale.step;
        const double y = plot.y_at(value);
        if (grid) {
            painter.setPen(flat_pen(palette_color(Config::color("border")), 1));
            painter.drawLine(QLineF(area.left(), y, area.right(), y));
        }

        // A LABEL_WIDTH box in the margin, centred on the tick. Left labels are right-aligned so
        // they end LABEL_GAP before the plot.
        const QRectF label = side == Qt::LeftEdge
            ? QRectF(area.left() - LABEL_GAP - LABEL_WIDTH, y - metrics.height() / 2, LABEL_WIDTH, metrics.height())
            : QRectF(area.right() + LABEL_GAP, y - metrics.height() / 2, LABEL_WIDTH, metrics.height());
        painter.setPen(label_colour);
        painter.drawText(label, Qt::AlignVCenter | (side == Qt::LeftEdge ? Qt::AlignRight : Qt::AlignLeft),
                         axis_label(value, scale));
    }
}

void draw_line_runs(QPainter& painter, const std::vector<QPolygonF>& runs, const QColor& colour, bool dots) {
    QPen pen = flat_pen(colour, LINE_WIDTH);
    pen.setJoinStyle(Qt::BevelJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Every line is drawn before any dot, so dots sit on top of all lines.
    for (const QPolygonF& run : runs) painter.drawPolyline(run);
    for (const QPolygonF& run : runs) {
        // Without `dots`, only single-point runs get a dot, because a polyline of one point draws
        // nothing.
        if (!dots && run.size() > 1) continue;
        for (const QPointF& p : run) fill_ellipse(painter, box_around(p, DOT_RADIUS), colour);
    }
}

}  // namespace quorvane

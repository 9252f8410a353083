#pragma once

// Painting shared by the line charts: value axes with their grid, and lines.

#include "graphics/chart_geometry.h"

#include <QColor>
#include <QFont>
#include <QPolygonF>

#include <vector>

class QPainter;

namespace quorvane {

// "Segoe UI" at `points`, as every chart text.
QFont chart_font(double points, bool bold = false);

// The values at each step of `scale` as labels in the margin at the left or
// right of the plot, with `grid` also as lines across it.
void draw_value_axis(QPainter& painter, const PlotArea& plot, const AxisScale& scale, Qt::Edge side,
                     const QColor& label_colour, bool grid);

// Each run as a line; with `dots`, every point also as a dot. A run of one
// point is always a dot, or it would not show at all.
void draw_line_runs(QPainter& painter, const std::vector<QPolygonF>& runs, const QColor& colour, bool dots);

}  // namespace quorvane

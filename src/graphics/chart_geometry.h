#pragma once

// Geometry shared by the line charts (live throughput, history trend): round
// axis scales, the mapping from values to the plot area, and lines with gaps.

#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QString>

#include <optional>
#include <vector>

namespace quorvane {

// An axis from 0 to `max` in equal steps of `step`.
struct AxisScale {
    double max;
    double step;

    int step_count() const;
    friend bool operator==(const AxisScale&, const AxisScale&) = default;
};

// The axis with the lowest top that reaches `data_max` in at most
// `most_steps` steps of 1, 2, 2.5 or 5 times a power of ten (of equal tops,
// the finer steps); {1, 0.25} when there is nothing above 0 to show.
AxisScale round_axis(double data_max, int most_steps = 4);

// Tick value as text, with as many decimals as the step needs ("2.5", "40").
QString axis_label(double value, const AxisScale& scale);

// Maps x in [x_min, x_max] and y in [0, y_max] onto `rect`, y growing upward.
// A range of zero width puts every x in the middle.
class PlotArea {
public:
    PlotArea(QRectF rect, double x_min, double x_max, double y_max);

    QRectF rect() const { return rect_; }
    double x_at(double x) const;
    double y_at(double y) const;
    QPointF at(double x, double y) const { return {x_at(x), y_at(y)}; }

private:
    QRectF rect_;
    double x_min_;
    double x_span_;
    double y_max_;
};

// The runs of consecutive present values as polylines; a value that is missing
// breaks the line. Point i is drawn at x = i.
std::vector<QPolygonF> line_runs(const PlotArea& plot, const std::vector<std::optional<double>>& values);

// A run with more points than the plot has room for: consecutive points
// that fall into the same `column_px` wide column from `left` become their
// mean, so a long history costs what the plot's width costs.
QPolygonF column_means(const QPolygonF& run, double left, double column_px);

}  // namespace quorvane

/*
 * Computes chart axes and the placement of points for the line charts. round_axis chooses a round
 * top and step that cover the data, step_count and axis_label turn that scale into ticks and their
 * texts, and PlotArea maps data values to pixels. line_runs splits a series into polylines at
 * missing values, and column_means thins long polylines to one point per pixel column.
 */
#include "graphics/chart_geometry.h"

#include "core/format.h"

#include <array>
#include <cmath>

namespace quorvane {

int AxisScale::step_count() const {
    // Rounds to the nearest count so floating error, as in 0.75 / 0.25, still gives 3.
    return static_cast<int>(std::lround(max / step));
}

AxisScale round_axis(double data_max, int most_steps) {
    // Zero, negative, NaN and infinite data, or no steps allowed, all fall back to the default
    // scale.
    if (!(data_max > 0) || !std::isfinite(data_max) || most_steps < 1) return {1, 0.25};
    const double least_step = data_max / most_steps;
    // Worked case: data_max 130 at 4 steps gives least_step 32.5 and power 10. Factors 1, 2 and
    // 2.5 fall short (25 × 4 = 100 < 130), 5 gives ceil(2.6) × 50 = 150, and 10 gives 200, so the
    // result is {150, 50}.
    const double power = std::pow(10.0, std::floor(std::log10(least_step)));
    AxisScale best{0, 0};
    for (const double factor : std::array{1.0, 2.0, 2.5, 5.0, 10.0}) {
        const double step = factor * power;
        // The tolerances keep 100 on steps of 25 at 4 steps despite rounding.
        if (step * most_steps < data_max * (1 - 1e-12)) continue;
        const double max = std::ceil(data_max / step - 1e-9) * step;
        // Only a strictly lower top replaces the best, so of equal tops the earlier, finer step is
        // kept.
        if (best.step == 0 || max < best.max * (1 - 1e-12)) best = {max, step};
    }
    return best;
}

QString axis_label(double value, const AxisScale& scale) {
    int decimals = 0;
    // Finds the fewest decimals, up to 6, at which the step is whole: a step of 2.5 gives one
    // decimal, a step of 40 gives none.
    while (decimals < 6) {
        const double scaled = scale.step * std::pow(10.0, decimals);
        if (std::abs(scaled - std::round(scaled)) < 1e-6) break;
        ++decimals;
    }
    return QString::fromStdString(format_fixed(value, decimals));
}

PlotArea::PlotArea(QRectF rect, double x_min, double x_max, double y_max)
    : rect_(rect), x_min_(x_min), x_span_(x_max - x_min), y_max_(y_max > 0 ? y_max : 1) {}

double PlotArea::x_at(double x) const {
    if (!(x_span_ > 0)) return rect_.center().x();
    return rect_.left() + (x - x_min_) / x_span_ * rect_.width();
}

double PlotArea::y_at(double y) const {
    return rect_.bottom() - y / y_max_ * rect_.height();
}

std::vector<QPolygonF> line_runs(const PlotArea& plot, const std::vector<std::optional<double>>& values) {
    std::vector<QPolygonF> runs;
    bool in_run = false;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!values[i]) {
            in_run = false;
            continue;
        }
        // A point after a gap, or the very first point, starts a new polyline.
        if (!in_run) runs.emplace_back();
        in_run = true;
        runs.back() << plot.at(static_cast<double>(i), *values[i]);
    }
    return runs;
}

QPolygonF column_means(const QPolygonF& run, double left, double column_px) {
    QPolygonF thinned;
    QPointF sum;
    int count = 0;
    double column = 0;
    for (const QPointF& p : run) {
        const double here = std::floor((p.x() - left) / column_px);
        // A point in a column other than the current group's closes that group, so a run that
        // comes back to an earlier column starts a separate group.
        if (count > 0 && here != column) {
            thinned << sum / count;
            sum = {};
            count = 0;
        }
        column = here;
        sum += p;
        ++count;
    }
    if (count > 0) thinned << sum / count;
    return thinned;
}

}  // namespace quorvane

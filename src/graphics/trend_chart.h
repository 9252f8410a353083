#pragma once

#include "graphics/chart_geometry.h"

#include <QPolygonF>
#include <QRectF>
#include <QSize>
#include <QWidget>
#include <QtGlobal>

#include <optional>
#include <vector>

namespace quorvane {

// One past test of a URL; a reading that was not made is left empty.
struct TrendPoint {
    qint64 epoch_seconds;
    std::optional<double> download_mbps;
    std::optional<double> ttfb_ms;
};

// Where everything of a trend chart of `size` goes. Tests are spaced evenly
// in the order they ran, oldest at the left; download speed is read on the
// left axis, TTFB on the right one. A missing reading breaks its line; tests
// closer together than 2 px share one point, their mean.
struct TrendLayout {
    QRectF plot;
    AxisScale download_axis;  // Mbps
    AxisScale ttfb_axis;      // ms
    std::vector<QPolygonF> download_runs;
    std::vector<QPolygonF> ttfb_runs;
    std::vector<double> x;  // of each test
};
TrendLayout trend_layout(const std::vector<TrendPoint>& points, QSizeF size);

// Download speed and TTFB over the past tests of one URL.
class TrendChart : public QWidget {
    Q_OBJECT

public:
    explicit TrendChart(QWidget* parent = nullptr);

    // In any order; shown oldest first.
    void set_points(std::vector<TrendPoint> points);
    const std::vector<TrendPoint>& points() const { return points_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<TrendPoint> points_;
};

}  // namespace quorvane

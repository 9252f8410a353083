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
    // From the document's request to the page's last byte; empty when only
    // the document was measured.
    std::optional<double> network_load_ms = std::nullopt;
};

// Where everything of a trend chart of `size` goes. Tests are spaced evenly
// in the order they ran, oldest at the left; download speed is read on the
// left axis, TTFB or the network load time on the right one. A missing reading breaks its line; tests
// closer together than 2 px share one point, their mean.
struct TrendLayout {
    QRectF plot;
    AxisScale download_axis;  // Mbps
    AxisScale ttfb_axis;      // ms
    AxisScale load_axis;      // ms
    std::vector<QPolygonF> download_runs;
    std::vector<QPolygonF> ttfb_runs;
    std::vector<QPolygonF> load_runs;
    std::vector<double> x;  // of each test
};
TrendLayout trend_layout(const std::vector<TrendPoint>& points, QSizeF size);

// What the right axis reads.
enum class TrendRightSeries { ttfb, network_load };

// The legend's entries and where each is drawn: a click on an entry of the
// right axis shows that series there.
struct TrendLegendEntry {
    QString name;
    QRectF rect;
    std::optional<TrendRightSeries> right;  // empty for the download speed
};

// Download speed and TTFB over the past tests of one URL; when tests loaded
// their page, its network load time can take TTFB's place on the right axis.
class TrendChart : public QWidget {
    Q_OBJECT

public:
    explicit TrendChart(QWidget* parent = nullptr);

    // In any order; shown oldest first.
    void set_points(std::vector<TrendPoint> points);
    const std::vector<TrendPoint>& points() const { return points_; }

    void set_right_series(TrendRightSeries series);
    TrendRightSeries right_series() const { return right_; }
    // The network load time is offered only when a test has one.
    std::vector<TrendLegendEntry> legend_entries() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    std::optional<TrendRightSeries> series_at(QPointF point) const;

    std::vector<TrendPoint> points_;
    TrendRightSeries right_ = TrendRightSeries::ttfb;
};

}  // namespace quorvane

/*
 * Computes and paints the history of one URL's tests. trend_layout turns the points into three
 * independently scaled axes and pixel polylines that share one x position per test, spaced by
 * index rather than by timestamp. legend_entries computes where each legend entry sits; paintEvent
 * draws the legend from it, and series_at hit-tests against it, so clicks and the hover cursor
 * match what is drawn. A click on a right-axis entry goes through set_right_series, which repaints
 * with that series on the right axis. set_points sorts by time first, so index order is
 * chronological.
 */
#include "graphics/trend_chart.h"

#include "core/config.h"
#include "graphics/chart_painting.h"
#include "graphics/paint_toolbox.h"

#include <QDateTime>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace quorvane {

namespace {

constexpr double LEGEND_HEIGHT = 26;
constexpr double SIDE_MARGIN = 48;
constexpr double DATE_LABEL_HEIGHT = 22;
constexpr double LEGEND_SWATCH = 14;
constexpr double LEGEND_GAP = 6;
constexpr double LEGEND_ENTRY_GAP = 20;
constexpr double MIN_DOT_SPACING = 12;
// Tests closer together than this share one point of the line.
constexpr double COLUMN_PX = 2;

QColor download_colour() { return palette_color(Config::color("accent_primary")); }
QColor ttfb_colour() { return palette_color(Config::color("accent_warning")); }
QColor load_colour() { return palette_color(Config::color("accent_success")); }

// Each axis is scaled to the largest present reading of its own series; missing readings are
// skipped, so a series with none passes 0 to round_axis.
AxisScale axis_for(const std::vector<std::optional<double>>& values) {
    double top = 0;
    for (const auto& v : values) {
        if (v) top = std::max(top, *v);
    }
    return round_axis(top);
}

// fromSecsSinceEpoch converts to local time, so the dates read in the user's time zone.
QString date_text(qint64 epoch_seconds) {
    return QDateTime::fromSecsSinceEpoch(epoch_seconds).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

}  // namespace

TrendLayout trend_layout(const std::vector<TrendPoint>& points, QSizeF size) {
    std::vector<std::optional<double>> download;
    std::vector<std::optional<double>> ttfb;
    std::vector<std::optional<double>> load;
    for (const TrendPoint& p : points) {
        download.push_back(p.download_mbps);
        ttfb.push_back(p.ttfb_ms);
        load.push_back(p.network_load_ms);
    }
    TrendLayout layout{QRectF(QPointF(SIDE_MARGIN, LEGEND_HEIGHT),
                              QPointF(size.width() - SIDE_MARGIN, size.height() - DATE_LABEL_HEIGHT)),
                       axis_for(download),
                       axis_for(ttfb),
                       axis_for(load),
                       {},
                       {},
                       {},
                       {}};
    // The x range is 0 to points-1, so the tests are spaced evenly; for example, 5 tests give x
    // values 0 to 4 across the plot.
    const double last = points.empty() ? 0 : static_cast<double>(points.size() - 1);
    const PlotArea download_plot(layout.plot, 0, last, layout.download_axis.max);
    const PlotArea ttfb_plot(layout.plot, 0, last, layout.ttfb_axis.max);
    layout.download_runs = line_runs(download_plot, download);
    layout.ttfb_runs = line_runs(ttfb_plot, ttfb);
    // Each series gets its own vertical scale over the same rectangle and x range, so the lines
    // share horizontal positions.
    layout.load_runs = line_runs(PlotArea(layout.plot, 0, last, layout.load_axis.max), load);
    for (auto* runs : {&layout.download_runs, &layout.ttfb_runs, &layout.load_runs}) {
        // Every run is thinned so that points falling within one COLUMN_PX-wide column, counted
        // from the plot's left edge, become their mean.
        for (QPolygonF& run : *runs) run = column_means(run, layout.plot.left(), COLUMN_PX);
    }
    // Uses download_plot, but every plot has the same rectangle and x range, so these positions
    // hold for all three series.
    for (std::size_t i = 0; i < points.size(); ++i) layout.x.push_back(download_plot.x_at(static_cast<double>(i)));
    return layout;
}

TrendChart::TrendChart(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    fill_background(this, palette_color(Config::color("bg_card")));
}

void TrendChart::set_points(std::vector<TrendPoint> points) {
    // stable_sort keeps tests with equal timestamps in the order they were given.
    std::stable_sort(points.begin(), points.end(),
                     [](const TrendPoint& a, const TrendPoint& b) { return a.epoch_seconds < b.epoch_seconds; });
    points_ = std::move(points);
    update();
}

void TrendChart::set_right_series(TrendRightSeries series) {
    right_ = series;
    update();
}

std::vector<TrendLegendEntry> TrendChart::legend_entries() const {
    // The download entry has no right-axis value, so series_at never treats it as clickable.
    std::vector<TrendLegendEntry> entries{{QStringLiteral("Download (Mbps, left)"), {}, std::nullopt},
                                          {QStringLiteral("TTFB (ms, right)"), {}, TrendRightSeries::ttfb}};
    const bool any_load = std::any_of(points_.begin(), points_.end(),
                                      [](const TrendPoint& p) { return p.network_load_ms.has_value(); });
    // The network-load entry appears only if at least one test has a reading for it.
    if (any_load)
        entries.push_back({QStringLiteral("Network load (ms, right)"), {}, TrendRightSeries::network_load});
    const QFontMetricsF metrics(chart_font(9), this);
    double x = SIDE_MARGIN;
    for (TrendLegendEntry& entry : entries) {
        // The entry width is the swatch, the gap and the measured text plus 1 px; entries start at
        // SIDE_MARGIN 48, and each next one begins LEGEND_ENTRY_GAP 20 px after the previous
        // entry's right edge.
        const double text_width = metrics.horizontalAdvance(entry.name) + 1;
        entry.rect = QRectF(x, 0, LEGEND_SWATCH + LEGEND_GAP + text_width, LEGEND_HEIGHT);
        x = entry.rect.right() + LEGEND_ENTRY_GAP;
    }
    return entries;
}

// Rebuilds the legend on each call, so the hit areas follow the current font metrics and points.
std::optional<TrendRightSeries> TrendChart::series_at(QPointF point) const {
    const std::vector<TrendLegendEntry> entries = legend_entries();
    // With TTFB alone there is nothing to choose.
    if (entries.size() < 3) return std::nullopt;
    for (const TrendLegendEntry& entry : entries)
        if (entry.right && entry.rect.contains(point)) return entry.right;
    return std::nullopt;
}

void TrendChart::mousePressEvent(QMouseEvent* event) {
    // A click on a choosable entry is consumed here and not passed on to QWidget.
    if (const std::optional<TrendRightSeries> series = series_at(event->position())) {
        set_right_series(*series);
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void TrendChart::mouseMoveEvent(QMouseEvent* event) {
    // The hand cursor appears only over an entry that would switch the right axis, and the move
    // event is still passed on to QWidget.
    if (series_at(event->position())) {
        setCursor(Qt::PointingHandCursor);
    } else {
        unsetCursor();
    }
    QWidget::mouseMoveEvent(event);
}

QSize TrendChart::sizeHint() const { return {480, 220}; }

QSize TrendChart::minimumSizeHint() const { return {240, 160}; }

void TrendChart::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    smooth_painting(painter);
    const TrendLayout layout = trend_layout(points_, size());
    const QRectF area = layout.plot;
    const QColor secondary_text = palette_color(Config::color("text_secondary"));

    // Legend: a swatch and a name per series, with the unit its axis is read in.
    // The right axis' other series is offered in a lighter colour.
    painter.setFont(chart_font(9));
    const QColor light_text = palette_color(Config::color("text_light"));
    for (const TrendLegendEntry& entry : legend_entries()) {
        // The download entry is always shown at full colour; a right-axis entry only when it is
        // the current right series.
        const bool shown = !entry.right || *entry.right == right_;
        QColor colour = download_colour();
        if (entry.right) colour = *entry.right == TrendRightSeries::ttfb ? ttfb_colour() : load_colour();
        if (!shown) colour = light_text;
        // A 3 px-tall swatch centred on the legend row's middle, which is 13 px down, so it spans
        // 11.5 to 14.5.
        painter.fillRect(QRectF(entry.rect.left(), LEGEND_HEIGHT / 2 - 1.5, LEGEND_SWATCH, 3), colour);
        painter.setPen(shown ? secondary_text : light_text);
        painter.drawText(entry.rect.adjusted(LEGEND_SWATCH + LEGEND_GAP, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                         entry.name);
    }

    // With no tests, only a baseline and a message are drawn, with no axes and no dates.
    if (points_.empty()) {
        painter.setPen(flat_pen(palette_color(Config::color("border")), 1));
        painter.drawLine(QLineF(area.bottomLeft(), area.bottomRight()));
        painter.setFont(chart_font(10));
        painter.setPen(secondary_text);
        painter.drawText(area, Qt::AlignCenter, QStringLiteral("No tests of this URL yet"));
        return;
    }

    // A series without a single reading gets no axis; the grid follows the
    // download axis when there is one.
    const double last = static_cast<double>(points_.size() - 1);
    // No runs means the series has nothing to draw, so its axis is left out.
    const bool has_download = !layout.download_runs.empty();
    const bool load_on_right = right_ == TrendRightSeries::network_load;
    const std::vector<QPolygonF>& right_runs = load_on_right ? layout.load_runs : layout.ttfb_runs;
    const AxisScale& right_axis = load_on_right ? layout.load_axis : layout.ttfb_axis;
    // Despite the name, this tests whichever series is currently on the right axis.
    const bool has_ttfb = !right_runs.empty();
    if (has_download) {
        draw_value_axis(painter, PlotArea(area, 0, last, layout.download_axis.max), layout.download_axis,
                        Qt::LeftEdge, secondary_text, true);
    }
    if (has_ttfb) {
        draw_value_axis(painter, PlotArea(area, 0, last, right_axis.max), right_axis, Qt::RightEdge,
                        secondary_text, !has_download);
    }

    // Dots only while they stand apart; a long history is a line.
    const bool dots = points_.size() < 2 || area.width() / last >= MIN_DOT_SPACING;
    // The right series is drawn first so that the download line lies on top. For example, a 400 px
    // plot with 21 tests has 20 px between points, so dots are drawn; with 41 tests the spacing is
    // 10 px, so only lines are drawn.
    draw_line_runs(painter, right_runs, load_on_right ? load_colour() : ttfb_colour(), dots);
    draw_line_runs(painter, layout.download_runs, download_colour(), dots);

    // The dates of the first and the last test under their points.
    painter.setFont(chart_font(8));
    painter.setPen(secondary_text);
    // The row spans the whole widget width so the date boxes can extend past the plot edges.
    const QRectF row(0, area.bottom() + 4, width(), DATE_LABEL_HEIGHT - 4);
    // A single test gets one date centred under its point, in a 160 px box.
    if (points_.size() == 1) {
        painter.drawText(QRectF(layout.x.front() - 80, row.top(), 160, row.height()), Qt::AlignHCenter | Qt::AlignTop,
                         date_text(points_.front().epoch_seconds));
        return;
    }
    // The first date is left-aligned from the first point and the last is right-aligned to the
    // last point, each in half the plot's width, so the two never overlap.
    painter.drawText(QRectF(layout.x.front(), row.top(), area.width() / 2, row.height()), Qt::AlignLeft | Qt::AlignTop,
                     date_text(points_.front().epoch_seconds));
    painter.drawText(QRectF(layout.x.back() - area.width() / 2, row.top(), area.width() / 2, row.height()),
                     Qt::AlignRight | Qt::AlignTop, date_text(points_.back().epoch_seconds));
}

}  // namespace quorvane

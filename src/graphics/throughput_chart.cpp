#include "graphics/throughput_chart.h"

#include "core/config.h"
#include "core/format.h"
#include "graphics/chart_geometry.h"
#include "graphics/chart_painting.h"
#include "graphics/paint_toolbox.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace quorvane {

namespace {

constexpr double SPEED_TEXT_HEIGHT = 30;
constexpr double LEFT_MARGIN = 44;
constexpr double RIGHT_MARGIN = 20;
constexpr double TOP_GAP = 8;
constexpr double TIME_LABEL_HEIGHT = 20;
// The time axis covers at least this much, so the first samples do not
// stretch across the whole width.
constexpr double SHORTEST_TIME_AXIS_SECONDS = 2;

}  // namespace

double mbps(std::uint64_t bytes, double seconds) {
    if (!(seconds > 0)) return 0;
    return static_cast<double>(bytes) * 8 / 1e6 / seconds;
}

void ThroughputSeries::add(std::uint64_t bytes, double seconds) {
    if (!(seconds >= 0) || !std::isfinite(seconds)) return;
    if (seconds < last_seconds_ || bytes < last_bytes_) return;

    // Bucket k holds the samples after k and up to k + 1 bucket spans, so the
    // sample that ends a span belongs to it.
    auto index_of = [&] {
        const double position = std::ceil(seconds / bucket_seconds_) - 1;
        return position > 0 ? static_cast<std::size_t>(position) : std::size_t{0};
    };
    while (index_of() >= BUCKET_COUNT) merge_pairs();
    const std::size_t index = index_of();

    // The bytes of a sample arrived since the previous one, and within the
    // engine's sample interval before it (a longer gap is a stall): each
    // bucket boundary crossed gets the bytes that had arrived by then.
    const double arriving_from = std::max(last_seconds_, seconds - SAMPLE_INTERVAL_SECONDS);
    const auto bytes_at = [&](double boundary) {
        if (boundary <= arriving_from || seconds <= arriving_from) return last_bytes_;
        const double share = (boundary - arriving_from) / (seconds - arriving_from);
        return last_bytes_ + static_cast<std::uint64_t>(std::llround(static_cast<double>(bytes - last_bytes_) * share));
    };
    for (std::size_t k = count_ == 0 ? 0 : count_ - 1; k < index; ++k) {
        const double boundary = static_cast<double>(k + 1) * bucket_seconds_;
        buckets_[k] = {boundary, bytes_at(boundary)};
    }
    buckets_[index] = {seconds, bytes};
    count_ = index + 1;
    last_seconds_ = seconds;
    last_bytes_ = bytes;
}

void ThroughputSeries::merge_pairs() {
    // The later bucket's end is the pair's end.
    const std::size_t merged = (count_ + 1) / 2;
    for (std::size_t j = 0; j < merged; ++j) {
        const std::size_t later = std::min(2 * j + 1, count_ - 1);
        buckets_[j] = buckets_[later];
    }
    count_ = merged;
    bucket_seconds_ *= 2;
}

void ThroughputSeries::clear() {
    count_ = 0;
    bucket_seconds_ = FIRST_BUCKET_SECONDS;
    last_seconds_ = 0;
    last_bytes_ = 0;
}

std::vector<QPointF> ThroughputSeries::mbps_points() const {
    std::vector<QPointF> points;
    points.reserve(count_);
    std::uint64_t start_bytes = 0;
    for (std::size_t i = 0; i < count_; ++i) {
        const Bucket& b = buckets_[i];
        const double start = static_cast<double>(i) * bucket_seconds_;
        const double span = b.end_seconds - start;
        // The latest bucket shows once it has covered half its span: over a
        // sliver of time one sample's bytes would read as a spike.
        if (i + 1 == count_ && span < bucket_seconds_ / 2) break;
        points.emplace_back(b.end_seconds, mbps(b.end_bytes - start_bytes, span));
        start_bytes = b.end_bytes;
    }
    return points;
}

double ThroughputSeries::current_mbps() const { return mbps(last_bytes_, last_seconds_); }

ThroughputChart::ThroughputChart(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    fill_background(this, palette_color(Config::color("bg_card")));
}

void ThroughputChart::add_sample(std::uint64_t bytes, double seconds) {
    series_.add(bytes, seconds);
    update();
}

void ThroughputChart::clear() {
    series_.clear();
    update();
}

QString ThroughputChart::current_speed_text() const {
    if (series_.empty()) return QStringLiteral("\u2013");
    return QString::fromStdString(format_fixed(series_.current_mbps(), 1) + " Mbps");
}

ThroughputLayout throughput_layout(const ThroughputSeries& series, QSizeF size) {
    const std::vector<QPointF> points = series.mbps_points();
    double top_mbps = 0;
    for (const QPointF& p : points) top_mbps = std::max(top_mbps, p.y());

    ThroughputLayout layout{QRectF(QPointF(LEFT_MARGIN, SPEED_TEXT_HEIGHT + TOP_GAP),
                                   QPointF(size.width() - RIGHT_MARGIN, size.height() - TIME_LABEL_HEIGHT)),
                            round_axis(top_mbps),
                            round_axis(std::max(series.latest_seconds(), SHORTEST_TIME_AXIS_SECONDS)),
                            {}};
    const PlotArea plot(layout.plot, 0, layout.time_axis.max, layout.speed_axis.max);
    // Each bucket's mean rate holds from the previous bucket's end, so the
    // line starts at time 0 at the first bucket's rate.
    if (!points.empty()) layout.line << plot.at(0, points.front().y());
    for (const QPointF& p : points) layout.line << plot.at(p.x(), p.y());
    return layout;
}

QSize ThroughputChart::sizeHint() const { return {480, 170}; }

QSize ThroughputChart::minimumSizeHint() const { return {200, 170}; }

void ThroughputChart::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    smooth_painting(painter);

    const ThroughputLayout layout = throughput_layout(series_, size());
    const PlotArea plot(layout.plot, 0, layout.time_axis.max, layout.speed_axis.max);

    const QColor secondary_text = palette_color(Config::color("text_secondary"));
    draw_value_axis(painter, plot, layout.speed_axis, Qt::LeftEdge, secondary_text, true);

    painter.setFont(chart_font(8));
    painter.setPen(secondary_text);
    const QRectF area = plot.rect();
    for (int i = 0; i <= layout.time_axis.step_count(); ++i) {
        const double seconds = i * layout.time_axis.step;
        const QRectF label(plot.x_at(seconds) - 30, area.bottom() + 4, 60, TIME_LABEL_HEIGHT - 4);
        painter.drawText(label, Qt::AlignHCenter | Qt::AlignTop,
                         axis_label(seconds, layout.time_axis) + QStringLiteral(" s"));
    }

    if (!layout.line.isEmpty()) {
        draw_line_runs(painter, {layout.line}, palette_color(Config::color("accent_primary")), false);
    }

    painter.setFont(chart_font(14, true));
    painter.setPen(palette_color(Config::color("text_primary")));
    painter.drawText(QRectF(area.left(), 0, area.width(), SPEED_TEXT_HEIGHT), Qt::AlignLeft | Qt::AlignVCenter,
                     current_speed_text());
}

}  // namespace quorvane

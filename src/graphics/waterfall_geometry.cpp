/*
 * Turns page resources into waterfall rows and lays those rows out as rectangles on a time axis,
 * without painting anything. resource_phases and waterfall_row turn a PageResource into the row
 * the widget keeps. waterfall_layout takes each row's times as a WaterfallSpan and works out the
 * name column, the plot's extent, the ticks, the load marker and each row's queue, bar and segment
 * rectangles. row_at, visible_rows and duration_label_rect then answer questions about a finished
 * layout, and they must be given the same row height the layout was built with.
 */
#include "graphics/waterfall_geometry.h"

#include "core/transfer_phases.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

namespace quorvane {

namespace {

// A resource's phase fields in the order of TRANSFER_PHASES, whose names and
// colours the rows take.
constexpr std::array<double PageResource::*, 6> RESOURCE_PHASE_FIELDS{
    &PageResource::redirect_ms, &PageResource::dns_ms,  &PageResource::connect_ms,
    &PageResource::tls_ms,      &PageResource::wait_ms, &PageResource::download_ms,
};
// The field table and TRANSFER_PHASES are walked with one index, so a phase added to one and not
// the other stops the build rather than pairing a field with the wrong name and colour.
static_assert(RESOURCE_PHASE_FIELDS.size() == TRANSFER_PHASES.size());

// The name column takes 30 % of the width, clamped to 120..300 px: a width of 600 gives 180, 1200
// gives 300 and 300 gives 120.
constexpr double MIN_NAME_WIDTH = 120;
constexpr double MAX_NAME_WIDTH = 300;
constexpr double NAME_SHARE = 0.3;
// One tick may be placed per 90 px of plot, and waterfall_layout clamps that count to 1..8.
constexpr double PX_PER_TICK = 90;
constexpr double MS_PER_S = 1000;

// Negative durations count as zero, so a bad figure cannot pull the end before the start: start
// 100, queued 20 and phases {5, -3, 40} end at 165.
double span_end(const WaterfallSpan& span) {
    return span.start_ms + std::max(span.queued_ms, 0.0) +
           std::accumulate(span.phase_ms.begin(), span.phase_ms.end(), 0.0,
                           [](double sum, double ms) { return sum + std::max(ms, 0.0); });
}

}  // namespace

std::vector<TimelinePhase> resource_phases(const PageResource& resource) {
    std::vector<TimelinePhase> phases;
    for (std::size_t i = 0; i < TRANSFER_PHASES.size(); ++i) {
        const double ms = resource.*RESOURCE_PHASE_FIELDS[i];
        // The negated test also drops NaN, which a plain ms <= 0 would let through.
        if (!(ms > 0)) continue;
        const std::string_view name = TRANSFER_PHASES[i].name;
        phases.push_back({QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())), ms,
                          TRANSFER_PHASES[i].colour});
    }
    return phases;
}

QString resource_name(const std::string& url) {
    const std::size_t scheme_end = url.find("://");
    // The name starts just past the first "://", skipping its three characters, or at the start
    // when there is none; a query string or fragment stays in the name.
    const std::size_t from = scheme_end == std::string::npos ? 0 : scheme_end + 3;
    return QString::fromUtf8(url.data() + from, static_cast<qsizetype>(url.size() - from));
}

WaterfallRow waterfall_row(const PageResource& resource) {
    WaterfallRow row;
    row.name = resource_name(resource.url);
    row.failed = resource_failed(resource);
    row.start_ms = resource.start_ms;
    row.queued_ms = resource.queued_ms;
    row.phases = resource_phases(resource);
    return row;
}

QString elide_middle(const QString& name, const QFontMetricsF& metrics, double width) {
    return metrics.elidedText(name, Qt::ElideMiddle, width);
}

QString waterfall_tick_label(double ms, const AxisScale& axis) {
    if (ms == 0) return QStringLiteral("0");
    if (axis.max < MS_PER_S) return axis_label(ms, axis) + QStringLiteral(" ms");
    // From a second up, the tick, the axis's max and its step are all divided by 1000, so
    // axis_label works in seconds: 1500 ms on an axis with a 500 ms step is passed as 1.5 with a
    // step of 0.5.
    return axis_label(ms / MS_PER_S, AxisScale{axis.max / MS_PER_S, axis.step / MS_PER_S}) + QStringLiteral(" s");
}

WaterfallLayout waterfall_layout(const std::vector<WaterfallSpan>& spans, double width, double load_ms,
                                 const WaterfallSizes& sizes) {
    WaterfallLayout layout;
    const double name_width = std::clamp(width * NAME_SHARE, MIN_NAME_WIDTH, MAX_NAME_WIDTH);
    layout.plot_left = name_width + sizes.name_gap;
    // The plot is kept at least 1 px wide even when the widget is narrower than the name column,
    // so plot_width never reaches zero or below.
    layout.plot_right = std::max(layout.plot_left + 1, width - sizes.right_padding);
    const double plot_width = layout.plot_right - layout.plot_left;

    // The axis has to reach both the load time and the latest span end; a negative load time
    // counts as 0.
    double last_ms = std::max(load_ms, 0.0);
    for (const WaterfallSpan& span : spans) last_ms = std::max(last_ms, span_end(span));
    const int most_steps = std::clamp(static_cast<int>(plot_width / PX_PER_TICK), 1, 8);
    layout.axis = round_axis(last_ms, most_steps);
    // The area maps 0..axis.max onto the plot's x range; only its x mapping is used here.
    const PlotArea plot(QRectF(layout.plot_left, 0, plot_width, 1), 0, layout.axis.max, 1);
    // Ticks run from 0 through step_count inclusive, so the last tick sits at the axis's max.
    for (int i = 0; i <= layout.axis.step_count(); ++i) {
        const double ms = i * layout.axis.step;
        layout.ticks.push_back({plot.x_at(ms), waterfall_tick_label(ms, layout.axis)});
    }
    // Only a positive load time gets a marker; for 0 or less, load_x stays empty.
    if (load_ms > 0) layout.load_x = plot.x_at(load_ms);

    layout.rows.reserve(spans.size());
    double y = 0;
    for (const WaterfallSpan& span : spans) {
        WaterfallRowLayout row;
        row.row = QRectF(0, y, width, sizes.row_height);
        row.name = QRectF(0, y, name_width, sizes.row_height);
        // The bar is centred in its row: a 22 px row and a 12 px bar put the bar's top 5 px below
        // the row's top.
        const double bar_top = y + (sizes.row_height - sizes.bar_height) / 2;

        const double start_x = plot.x_at(span.start_ms);
        const double phases_x = plot.x_at(span.start_ms + std::max(span.queued_ms, 0.0));
        // A queue that takes no width, including a negative one clamped to 0, leaves queued empty.
        if (phases_x > start_x) row.queued = QRectF(start_x, bar_top, phases_x - start_x, sizes.bar_height);

        // Each phase keeps its sliver, so a bar is never narrower than its
        // slivers together; one that would then run past the plot's end is
        // moved back to end there.
        const double least = static_cast<double>(span.phase_ms.size()) * sizes.min_phase_width;
        double left = phases_x;
        double right = std::max(plot.x_at(span_end(span)), left + least);
        if (right > layout.plot_right) {
            // Example: with plot_right 500 and least 12, a bar from 495 whose end maps to 499
            // first widens to 507. It is then shifted left by 7, to 488..500. If plot_left stops
            // the shift, right is still kept at least `least` past left.
            left = std::max(layout.plot_left, left - (right - layout.plot_right));
            right = std::max(layout.plot_right, left + least);
        }
        row.bar = QRectF(QPointF(left, bar_top), QPointF(right, bar_top + sizes.bar_height));
        // The segments are cut from the bar after any shift, so they move with it.
        row.segments = segment_rects(span.phase_ms, row.bar, sizes.min_phase_width);
        layout.rows.push_back(std::move(row));
        y += sizes.row_height;
    }
    // content_height equals the row count times row_height.
    layout.content_height = y;
    return layout;
}

std::optional<std::size_t> row_at(const WaterfallLayout& layout, double y, double row_height) {
    // The negated comparisons also reject NaN; a y above the first row or a row height of 0 or
    // less gives no row.
    if (!(y >= 0) || !(row_height > 0)) return std::nullopt;
    // For example, y 50 with 22 px rows gives floor(2.27), which is row 2.
    const auto index = static_cast<std::size_t>(std::floor(y / row_height));
    if (index >= layout.rows.size()) return std::nullopt;
    return index;
}

RowRange visible_rows(std::size_t row_count, double offset, double height, double row_height) {
    if (row_count == 0 || !(row_height > 0) || !(height > 0)) return {};
    const double top = std::max(offset, 0.0);
    // Rows partly seen at either edge count. With offset 30, height 100 and 22 px rows, first is
    // floor(30/22) = 1 and last is ceil(130/22) = 6. Both are clamped to row_count, and last is
    // never below first.
    const auto first = std::min(row_count, static_cast<std::size_t>(std::floor(top / row_height)));
    const auto last = std::min(row_count, static_cast<std::size_t>(std::ceil((top + height) / row_height)));
    return {first, std::max(first, last)};
}

std::optional<QRectF> duration_label_rect(const WaterfallRowLayout& row, double label_width, double plot_left,
                                          double plot_right, double gap) {
    const double top = row.row.top();
    const double height = row.row.height();
    if (row.bar.right() + gap + label_width <= plot_right)
        return QRectF(row.bar.right() + gap, top, label_width, height);
    // The fallback label is placed left of the queue line when there is one, so the label does not
    // cover it.
    const double start = row.queued ? row.queued->left() : row.bar.left();
    if (start - gap - label_width >= plot_left) return QRectF(start - gap - label_width, top, label_width, height);
    return std::nullopt;
}

}  // namespace quorvane

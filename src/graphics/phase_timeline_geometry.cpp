/*
 * Turns a transfer's timings into the pieces of a bar. timeline_phases reads each phase's
 * milliseconds through a member pointer and keeps the positive ones. segment_rects then splits a
 * bar among them, and labels_inside decides which labels fit in their piece. legend_layout flows
 * the remaining labels into rows. The text helpers format single durations and the sum of all
 * phases.
 */
#include "graphics/phase_timeline_geometry.h"

#include "core/presentation.h"
#include "core/transfer_phases.h"


namespace quorvane {

std::vector<TimelinePhase> timeline_phases(const TransferDetails& details) {
    std::vector<TimelinePhase> all;
    for (const TransferPhase& phase : TRANSFER_PHASES) {
        // Redirects only when there were any; a hop can take 0 ms on loopback.
        if (phase.ms == &TransferDetails::redirect_ms && details.redirect_count == 0) continue;
        all.push_back({QString::fromUtf8(phase.name.data(), static_cast<qsizetype>(phase.name.size())),
                       details.*phase.ms, phase.colour});
    }

    std::vector<TimelinePhase> taken;
    for (TimelinePhase& phase : all) {
        // Only positive times are kept, so a redirect phase that passed the count check but
        // measured 0 ms is still dropped.
        if (phase.ms > 0) taken.push_back(std::move(phase));
    }
    return taken;
}

QString phase_ms_text(double ms) { return QString::fromStdString(duration_text(ms)); }

QString phase_label(const TimelinePhase& phase) {
    return phase.name + QLatin1Char(' ') + phase_ms_text(phase.ms);
}

QString total_label(const std::vector<TimelinePhase>& phases) {
    double total = 0;
    for (const TimelinePhase& phase : phases) total += phase.ms;
    return QStringLiteral("Total ") + phase_ms_text(total);
}

std::vector<QRectF> segment_rects(const std::vector<double>& ms, const QRectF& bar, double min_width) {
    const std::size_t n = ms.size();
    // Each rectangle starts where the previous one ended, so the pieces are adjacent with no gaps
    // or overlaps.
    const std::vector<double> widths = proportional_widths(ms, bar.width(), min_width);

    std::vector<QRectF> rects;
    rects.reserve(n);
    double x = bar.left();
    for (std::size_t i = 0; i < n; ++i) {
        // The last piece ends exactly at the bar's end, whatever the rounding.
        const double right = i + 1 == n ? bar.right() : x + widths[i];
        rects.emplace_back(QPointF(x, bar.top()), QPointF(right, bar.bottom()));
        x = right;
    }
    return rects;
}

std::vector<bool> labels_inside(const std::vector<QRectF>& segments, const std::vector<double>& label_widths,
                                double padding) {
    std::vector<bool> inside(segments.size(), false);
    for (std::size_t i = 0; i < segments.size() && i < label_widths.size(); ++i) {
        // Only indexes that have both a segment and a label width are tested; any extra segments
        // stay false. A 40 px label with 6 px padding needs a segment at least 52 px wide.
        inside[i] = label_widths[i] + 2 * padding <= segments[i].width();
    }
    return inside;
}

LegendLayout legend_layout(const std::vector<double>& entry_widths, double width, double row_height, double gap) {
    LegendLayout layout;
    double x = 0;
    double y = 0;
    for (const double entry : entry_widths) {
        // An entry wider than the row still gets a row of its own.
        if (x > 0 && x + entry > width) {
            x = 0;
            y += row_height;
        }
        layout.origins.emplace_back(x, y);
        // The gap is added after each entry but is not counted in the wrap test. With width 100,
        // gap 16 and entries 60 and 30, x becomes 76; since 76 + 30 > 100, the second entry wraps.
        x += entry + gap;
    }
    // The height is the number of rows times row_height: two rows of 20 give 40.
    layout.height = entry_widths.empty() ? 0 : y + row_height;
    return layout;
}

}  // namespace quorvane

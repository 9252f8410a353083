#include "graphics/phase_timeline_geometry.h"

#include "core/format.h"
#include "core/transfer_phases.h"

#include <algorithm>
#include <numeric>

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
        if (phase.ms > 0) taken.push_back(std::move(phase));
    }
    return taken;
}

QString phase_ms_text(double ms) {
    // 9.96 would read "10.0" with a decimal; from there whole milliseconds.
    return QString::fromStdString(format_fixed(ms, ms < 9.95 ? 1 : 0) + " ms");
}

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
    std::vector<double> widths(n, n > 0 ? bar.width() / static_cast<double>(n) : 0);
    const double total_ms = std::accumulate(ms.begin(), ms.end(), 0.0, [](double sum, double v) {
        return sum + std::max(v, 0.0);
    });
    if (n > 0 && total_ms > 0 && static_cast<double>(n) * min_width < bar.width()) {
        // Pieces below the minimum are pinned to it one round at a time; the
        // rest share what is left, which may push further pieces below it.
        std::vector<bool> pinned(n, false);
        bool changed = true;
        while (changed) {
            changed = false;
            double free_width = bar.width();
            double free_ms = 0;
            for (std::size_t i = 0; i < n; ++i) {
                if (pinned[i]) {
                    free_width -= min_width;
                } else {
                    free_ms += std::max(ms[i], 0.0);
                }
            }
            for (std::size_t i = 0; i < n; ++i) {
                if (pinned[i]) continue;
                widths[i] = free_ms > 0 ? std::max(ms[i], 0.0) / free_ms * free_width : 0;
                if (widths[i] < min_width) {
                    pinned[i] = true;
                    changed = true;
                }
            }
            if (!changed) break;
            for (std::size_t i = 0; i < n; ++i) {
                if (pinned[i]) widths[i] = min_width;
            }
        }
    }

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
        x += entry + gap;
    }
    layout.height = entry_widths.empty() ? 0 : y + row_height;
    return layout;
}

}  // namespace quorvane

#pragma once

// Where the time of a transfer went, as the pieces of one horizontal bar.

#include "core/records.h"

#include <QPointF>
#include <QRectF>
#include <QString>

#include <string_view>
#include <vector>

namespace quorvane {

struct TimelinePhase {
    QString name;
    double ms;
    std::string_view colour;  // palette text
};

// The phases in the order they happen: followed redirects (when there were
// any), lookup, connect, TLS, server wait, download. Phases that took no
// time (TLS over http, lookup and connect on a reused connection) are left
// out.
std::vector<TimelinePhase> timeline_phases(const TransferDetails& details);

// "0.4 ms" below 10 ms, "245 ms" from there.
QString phase_ms_text(double ms);

// "Download 120 ms", as the legend shows it.
QString phase_label(const TimelinePhase& phase);

// "Total 412 ms": the phases added up, as the line under the bar gives it.
QString total_label(const std::vector<TimelinePhase>& phases);

// Splits `bar` left to right in proportion to `ms`; a piece that would be
// narrower than `min_width` gets `min_width` and the others share the rest in
// proportion. When even that does not fit, or nothing took any time, every
// piece gets an equal share.
std::vector<QRectF> segment_rects(const std::vector<double>& ms, const QRectF& bar, double min_width);

// Whether each label, `label_widths` wide, fits inside its segment with
// `padding` on either side.
std::vector<bool> labels_inside(const std::vector<QRectF>& segments, const std::vector<double>& label_widths,
                                double padding);

// Legend entries flow left to right and wrap onto further rows.
struct LegendLayout {
    std::vector<QPointF> origins;  // top-left of each entry, relative to the legend's top-left
    double height = 0;             // 0 without entries
};
LegendLayout legend_layout(const std::vector<double>& entry_widths, double width, double row_height, double gap);

}  // namespace quorvane

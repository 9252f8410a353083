/*
 * Paints one transfer's phases as a coloured bar with labels inside the segments, a right-aligned
 * total under the bar, and a wrapping legend for labels that do not fit. set_phases stores the
 * phases and asks for new geometry. layout_for computes every rectangle for a given width.
 * heightForWidth, sizeHint and each paintEvent all call layout_for, so the reported height and the
 * painted layout come from the same computation.
 */
#include "graphics/phase_timeline_widget.h"

#include "core/config.h"
#include "graphics/legend_widget.h"
#include "graphics/paint_toolbox.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace quorvane {

namespace {

QFont name_font() {
    QFont font(QStringLiteral("Segoe UI"), 8);
    font.setBold(true);
    return font;
}

QFont ms_font() { return QFont(QStringLiteral("Segoe UI"), 8); }

}  // namespace

PhaseTimelineWidget::PhaseTimelineWidget(QWidget* parent) : QWidget(parent) {
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Height-for-width lets the parent give more height at narrow widths, where the legend wraps
    // onto more rows.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    fill_background(this, palette_color(Config::color("bg_card")));
}

void PhaseTimelineWidget::set_phases(const TransferDetails& details) {
    // updateGeometry makes the parent layout ask heightForWidth again, since new phases can change
    // the number of legend rows.
    phases_ = timeline_phases(details);
    updateGeometry();
    update();
}

PhaseTimelineWidget::Layout PhaseTimelineWidget::layout_for(double width) const {
    Layout layout;
    layout.bar = QRectF(0, 0, width, BAR_HEIGHT);

    std::vector<double> ms;
    std::vector<double> label_widths;
    const QFontMetricsF name_metrics(name_font(), this);
    const QFontMetricsF ms_metrics(ms_font(), this);
    for (const TimelinePhase& phase : phases_) {
        ms.push_back(phase.ms);
        // A label fits only if both of its lines fit, so the wider of the bold name and the time
        // decides.
        label_widths.push_back(std::max(name_metrics.horizontalAdvance(phase.name),
                                        ms_metrics.horizontalAdvance(phase_ms_text(phase.ms))));
    }
    layout.segments = segment_rects(ms, layout.bar, MIN_SEGMENT_WIDTH);
    layout.label_inside = labels_inside(layout.segments, label_widths, LABEL_PADDING);

    std::vector<double> entry_widths;
    const QFontMetricsF legend_metrics(legend_font(), this);
    for (std::size_t i = 0; i < phases_.size(); ++i) {
        // legend_phases maps each legend origin back to its phase index; phases labelled inside
        // the bar get no entry.
        if (layout.label_inside[i]) continue;
        layout.legend_phases.push_back(i);
        entry_widths.push_back(legend_entry_width(legend_metrics, phase_label(phases_[i])));
    }
    // The total keeps the right end of the first row; the legend flows in the rest.
    layout.legend_top = BAR_HEIGHT + LEGEND_GAP;
    // One pixel is added to the measured advance of the total; with no phases the total takes no
    // width.
    const double total_width = phases_.empty() ? 0 : legend_metrics.horizontalAdvance(total_label(phases_)) + 1;
    layout.total = QRectF(width - total_width, layout.legend_top, total_width, LEGEND_ROW_HEIGHT);
    // Every legend row, not only the first, wraps at this narrowed width, which is never negative.
    // A width of 480 with a 70 px total leaves 480 - 70 - 16 = 394 px.
    layout.legend = legend_layout(entry_widths, std::max(0.0, width - total_width - LEGEND_ENTRY_GAP),
                                  LEGEND_ROW_HEIGHT, LEGEND_ENTRY_GAP);
    // With no phases only the bar is reserved for the placeholder. Otherwise at least one row is
    // kept, so the total has a row even when every label sits inside the bar.
    layout.height = phases_.empty() ? BAR_HEIGHT
                                    : layout.legend_top + std::max(layout.legend.height, LEGEND_ROW_HEIGHT);
    return layout;
}

int PhaseTimelineWidget::heightForWidth(int width) const {
    // Rounding up ensures a fractional layout height is never cut off.
    return static_cast<int>(std::ceil(layout_for(width).height));
}

QSize PhaseTimelineWidget::sizeHint() const {
    constexpr int WIDTH = 480;
    return {WIDTH, heightForWidth(WIDTH)};
}

QSize PhaseTimelineWidget::minimumSizeHint() const {
    // The width is enough for each phase's minimum sliver plus one pixel; the height is the bar's
    // alone.
    return {static_cast<int>(phases_.size() * MIN_SEGMENT_WIDTH) + 1, static_cast<int>(BAR_HEIGHT)};
}

void PhaseTimelineWidget::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    smooth_painting(painter);
    const Layout layout = layout_for(width());

    // Without phases, the bar is filled with the border colour and shows a placeholder text
    // instead of segments, total and legend.
    if (phases_.empty()) {
        painter.fillRect(layout.bar, palette_color(Config::color("border")));
        painter.setFont(legend_font());
        painter.setPen(palette_color(Config::color("text_secondary")));
        painter.drawText(layout.bar, Qt::AlignCenter, QStringLiteral("No timings measured"));
        return;
    }

    for (std::size_t i = 0; i < phases_.size(); ++i) {
        const QColor colour = palette_color(phases_[i].colour);
        const QRectF segment = layout.segments[i];
        painter.fillRect(segment, colour);
        if (!layout.label_inside[i]) continue;
        // Name in the upper half, milliseconds in the lower one.
        painter.setPen(readable_text_colour(colour));
        const QRectF upper(segment.left(), segment.top(), segment.width(), segment.height() / 2);
        const QRectF lower = upper.translated(0, segment.height() / 2);
        painter.setFont(name_font());
        painter.drawText(upper, Qt::AlignHCenter | Qt::AlignBottom, phases_[i].name);
        painter.setFont(ms_font());
        painter.drawText(lower, Qt::AlignHCenter | Qt::AlignTop, phase_ms_text(phases_[i].ms));
    }

    painter.setFont(legend_font());
    painter.setPen(palette_color(Config::color("text_primary")));
    painter.drawText(layout.total, Qt::AlignRight | Qt::AlignVCenter, total_label(phases_));
    const QFontMetricsF metrics(legend_font(), this);
    for (std::size_t k = 0; k < layout.legend_phases.size(); ++k) {
        const TimelinePhase& phase = phases_[layout.legend_phases[k]];
        // Legend origins are relative to the legend, so legend_top shifts them below the bar.
        paint_legend_entry(painter, metrics, layout.legend.origins[k] + QPointF(0, layout.legend_top),
                           palette_color(phase.colour), phase_label(phase));
    }
}

}  // namespace quorvane

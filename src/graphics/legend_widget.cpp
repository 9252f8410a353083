/*
 * Lays out and paints a wrapping legend of coloured swatches and labels. Entry widths are measured
 * with the legend font and passed to legend_layout, which is used both by heightForWidth and by
 * paintEvent, so the painted rows match the height the layout reserved. The free functions measure
 * and paint one entry.
 */
#include "graphics/legend_widget.h"

#include "core/config.h"
#include "graphics/paint_toolbox.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace quorvane {

QFont legend_font() { return QFont(QStringLiteral("Segoe UI"), 9); }

double legend_entry_width(const QFontMetricsF& metrics, const QString& label) {
    // An entry is its swatch, the gap after it, and the label's advance.
    return LEGEND_SWATCH_SIZE + LEGEND_SWATCH_GAP + metrics.horizontalAdvance(label);
}

void paint_legend_entry(QPainter& painter, const QFontMetricsF& metrics, QPointF origin, const QColor& colour,
                        const QString& label, double swatch_height) {
    const double middle = origin.y() + LEGEND_ROW_HEIGHT / 2;
    painter.fillRect(QRectF(origin.x(), middle - swatch_height / 2, LEGEND_SWATCH_SIZE, swatch_height), colour);
    painter.setFont(legend_font());
    painter.setPen(palette_color(Config::color("text_secondary")));
    const QRectF text(origin.x() + LEGEND_SWATCH_SIZE + LEGEND_SWATCH_GAP, origin.y(),
                      metrics.horizontalAdvance(label) + 1, LEGEND_ROW_HEIGHT);
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, label);
}

LegendWidget::LegendWidget(QWidget* parent) : QWidget(parent) {
    // Preferred, not Fixed: a fixed height would be capped at one row's in a
    // row of widgets, and the wrapped rows cut off.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // With this flag set, layouts ask heightForWidth for the number of rows a given width needs.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    fill_background(this, palette_color(Config::color("bg_card")));
}

void LegendWidget::set_entries(std::vector<LegendEntry> entries) {
    entries_ = std::move(entries);
    // The size hints depend on the entries, so the layout must query them again.
    updateGeometry();
    update();
}

std::vector<double> LegendWidget::entry_widths() const {
    const QFontMetricsF metrics(legend_font(), this);
    std::vector<double> widths;
    for (const LegendEntry& entry : entries_) widths.push_back(legend_entry_width(metrics, entry.label) + 1);
    return widths;
}

LegendLayout LegendWidget::layout_for(double width) const {
    return legend_layout(entry_widths(), width, LEGEND_ROW_HEIGHT, ENTRY_GAP);
}

// Rounded up so a fractional total height never cuts off the last row.
int LegendWidget::heightForWidth(int width) const { return static_cast<int>(std::ceil(layout_for(width).height)); }

QSize LegendWidget::sizeHint() const {
    const std::vector<double> widths = entry_widths();
    const double one_row = std::accumulate(widths.begin(), widths.end(), 0.0) +
                           ENTRY_GAP * static_cast<double>(std::max<std::size_t>(widths.size(), 1) - 1);
    const int width = static_cast<int>(std::ceil(one_row));
    return {width, heightForWidth(width)};
}

QSize LegendWidget::minimumSizeHint() const {
    const std::vector<double> widths = entry_widths();
    const double widest = widths.empty() ? 0 : *std::max_element(widths.begin(), widths.end());
    // The widest entry is the narrowest width that still fits every entry on a row of its own.
    return {static_cast<int>(std::ceil(widest)), static_cast<int>(LEGEND_ROW_HEIGHT)};
}

void LegendWidget::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    smooth_painting(painter);
    // Uses the widget's current width, as heightForWidth does, so painting follows the rows the
    // height was reserved for.
    const LegendLayout layout = layout_for(width());
    const QFontMetricsF metrics(legend_font(), this);
    for (std::size_t i = 0; i < entries_.size(); ++i)
        paint_legend_entry(painter, metrics, layout.origins[i], palette_color(entries_[i].colour), entries_[i].label,
                           entries_[i].line ? LINE_HEIGHT : LEGEND_SWATCH_SIZE);
}

}  // namespace quorvane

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

namespace {

QFont legend_font() { return QFont(QStringLiteral("Segoe UI"), 9); }

}  // namespace

LegendWidget::LegendWidget(QWidget* parent) : QWidget(parent) {
    // Preferred, not Fixed: a fixed height would be capped at one row's in a
    // row of widgets, and the wrapped rows cut off.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    fill_background(this, palette_color(Config::color("bg_card")));
}

void LegendWidget::set_entries(std::vector<LegendEntry> entries) {
    entries_ = std::move(entries);
    updateGeometry();
    update();
}

std::vector<double> LegendWidget::entry_widths() const {
    const QFontMetricsF metrics(legend_font(), this);
    std::vector<double> widths;
    for (const LegendEntry& entry : entries_)
        widths.push_back(SWATCH_SIZE + SWATCH_GAP + metrics.horizontalAdvance(entry.label) + 1);
    return widths;
}

LegendLayout LegendWidget::layout_for(double width) const {
    return legend_layout(entry_widths(), width, ROW_HEIGHT, ENTRY_GAP);
}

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
    return {static_cast<int>(std::ceil(widest)), static_cast<int>(ROW_HEIGHT)};
}

void LegendWidget::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    smooth_painting(painter);
    const LegendLayout layout = layout_for(width());
    painter.setFont(legend_font());
    painter.setPen(palette_color(Config::color("text_secondary")));
    const std::vector<double> widths = entry_widths();
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const QPointF origin = layout.origins[i];
        const double middle = origin.y() + ROW_HEIGHT / 2;
        const double swatch_height = entries_[i].line ? LINE_HEIGHT : SWATCH_SIZE;
        painter.fillRect(QRectF(origin.x(), middle - swatch_height / 2, SWATCH_SIZE, swatch_height),
                         palette_color(entries_[i].colour));
        const QRectF text(origin.x() + SWATCH_SIZE + SWATCH_GAP, origin.y(), widths[i] - SWATCH_SIZE - SWATCH_GAP,
                          ROW_HEIGHT);
        painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, entries_[i].label);
    }
}

}  // namespace quorvane

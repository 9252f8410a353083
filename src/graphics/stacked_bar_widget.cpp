/*
 * Lays out and paints one thin horizontal bar split into coloured segments, one per part, with a
 * legend of the parts' labels below it. layout_for works out the bar, the segment rectangles, the
 * wrapped legend and the total height from the width alone. heightForWidth, sizeHint and
 * paintEvent all call it, so the height the layout reserves matches what is painted. set_parts
 * replaces the parts and asks for both a new geometry and a repaint, because new labels can change
 * how many legend rows are needed.
 */
#include "graphics/stacked_bar_widget.h"

#include "core/config.h"
#include "graphics/legend_widget.h"
#include "graphics/paint_toolbox.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace quorvane {

namespace {

constexpr int PREFERRED_WIDTH = 480;
constexpr int MIN_WIDTH = 120;

}  // namespace

StackedBarWidget::StackedBarWidget(QWidget* parent) : QWidget(parent) {
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Makes parent layouts ask heightForWidth: a narrower widget can wrap the legend onto more
    // rows and so needs more height.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    fill_background(this, palette_color(Config::color("bg_card")));
}

void StackedBarWidget::set_parts(std::vector<BarPart> parts) {
    parts_ = std::move(parts);
    // New labels can change the legend's row count and so the preferred height; update() alone
    // would only repaint.
    updateGeometry();
    update();
}

StackedBarWidget::Layout StackedBarWidget::layout_for(double width) const {
    Layout layout;
    layout.bar = QRectF(0, 0, width, BAR_HEIGHT);
    std::vector<double> values;
    std::vector<double> entry_widths;
    const QFontMetricsF metrics(legend_font(), this);
    for (const BarPart& part : parts_) {
        values.push_back(part.value);
        entry_widths.push_back(legend_entry_width(metrics, part.label));
    }
    // Segments come back in parts_ order, which paintEvent relies on when it pairs segments[i]
    // with parts_[i].
    layout.segments = segment_rects(values, layout.bar, MIN_PART_WIDTH);
    // Legend origins are relative to the legend's own top; paintEvent shifts them down by
    // legend_top.
    layout.legend = legend_layout(entry_widths, width, LEGEND_ROW_HEIGHT, LEGEND_ENTRY_GAP);
    layout.legend_top = BAR_HEIGHT + LEGEND_GAP;
    // For example, BAR_HEIGHT 14 plus LEGEND_GAP 8 puts the legend at 22, and the height is 22
    // plus the legend's height.
    layout.height = layout.legend_top + layout.legend.height;
    return layout;
}

int StackedBarWidget::heightForWidth(int width) const {
    // Rounds up so a fractional legend height never gets cut off by one pixel.
    return static_cast<int>(std::ceil(layout_for(width).height));
}

QSize StackedBarWidget::sizeHint() const { return {PREFERRED_WIDTH, heightForWidth(PREFERRED_WIDTH)}; }

// The minimum is just the bar, without room for any legend row.
QSize StackedBarWidget::minimumSizeHint() const { return {MIN_WIDTH, static_cast<int>(BAR_HEIGHT)}; }

void StackedBarWidget::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    smooth_painting(painter);
    const Layout layout = layout_for(width());
    // With no parts, the bar is a single border-coloured strip and no legend is drawn.
    if (parts_.empty()) {
        painter.fillRect(layout.bar, palette_color(Config::color("border")));
        return;
    }
    for (std::size_t i = 0; i < parts_.size(); ++i)
        painter.fillRect(layout.segments[i], palette_color(parts_[i].colour));

    const QFontMetricsF metrics(legend_font(), this);
    for (std::size_t i = 0; i < parts_.size(); ++i)
        paint_legend_entry(painter, metrics, layout.legend.origins[i] + QPointF(0, layout.legend_top),
                           palette_color(parts_[i].colour), parts_[i].label);
}

}  // namespace quorvane

/*
 * Paints the waterfall rows with a fixed axis strip on top and a scrollable band of at most
 * MAX_VISIBLE_ROWS rows under it. set_rows keeps the rows and derives from them the spans the
 * geometry needs. Every paint, hover test and tooltip recomputes the layout from those spans at
 * the width left beside the scroll bar, so no layout is kept across resizes. The scroll bar's
 * value is a pixel offset into the rows, and row_under adds it back to turn a widget point into a
 * row index. hovered_ holds the row under the mouse and is refreshed on move, leave and scroll.
 */
#include "graphics/waterfall_widget.h"

#include "core/config.h"
#include "graphics/paint_toolbox.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QFont>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace quorvane {

namespace {

// One set of sizes serves layout, hit testing, scrolling and the visible-row range; those
// computations only agree because they share this row height.
const WaterfallSizes SIZES{};
constexpr double NAME_PADDING = 6;
constexpr double QUEUE_LINE_HEIGHT = 2;
constexpr int FAILED_TINT_ALPHA = 28;
constexpr int MIN_WIDTH = 360;
constexpr int PREFERRED_WIDTH = 720;

QFont name_font() { return QFont(QStringLiteral("Segoe UI"), 9); }
QFont small_font() { return QFont(QStringLiteral("Segoe UI"), 8); }

// The row's total for its duration label: queueing, with a negative value counted as 0, plus the
// phases' milliseconds. Unlike span_end, the phase times are summed as given, without clamping.
double row_ms(const WaterfallRow& row) {
    return std::max(row.queued_ms, 0.0) + std::accumulate(row.phases.begin(), row.phases.end(), 0.0,
                                                          [](double sum, const TimelinePhase& p) { return sum + p.ms; });
}

}  // namespace

WaterfallWidget::WaterfallWidget(QWidget* parent) : QWidget(parent), scroll_bar_(new QScrollBar(Qt::Vertical, this)) {
    // The widget is fixed vertically, so its height comes from sizeHint, which grows with the row
    // count up to MAX_VISIBLE_ROWS.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    fill_background(this, palette_color(Config::color("bg_card")));
    // Hover needs mouseMoveEvent to arrive without a pressed button.
    setMouseTracking(true);
    // One wheel notch or arrow step moves by one row.
    scroll_bar_->setSingleStep(static_cast<int>(SIZES.row_height));
    scroll_bar_->hide();
    connect(scroll_bar_, &QScrollBar::valueChanged, this, [this] {
        // The rows move under a mouse that stays where it is.
        if (hovered_) hovered_ = row_under(mapFromGlobal(QCursor::pos()));
        update();
    });
}

// spans_ is rebuilt to match rows_ index for index, and the layout's rows follow the same order.
// paintEvent reads rows_[i] beside layout.rows[i], so that shared order is required.
void WaterfallWidget::set_rows(std::vector<WaterfallRow> rows, double load_ms) {
    rows_ = std::move(rows);
    load_ms_ = load_ms;
    spans_.clear();
    spans_.reserve(rows_.size());
    for (const WaterfallRow& row : rows_) {
        WaterfallSpan span{row.start_ms, row.queued_ms, {}};
        for (const TimelinePhase& phase : row.phases) span.phase_ms.push_back(phase.ms);
        spans_.push_back(std::move(span));
    }
    // The view goes back to the top for the new rows. updateGeometry is needed because the height
    // hint depends on the row count.
    scroll_bar_->setValue(0);
    updateGeometry();
    update_scroll_bar();
    update();
}

int WaterfallWidget::rows_height() const {
    // This is the height of the scrolling band: 30 rows give 16 × 22 = 352 px, while 5 rows give
    // 110 px.
    const auto shown = std::min<std::size_t>(rows_.size(), MAX_VISIBLE_ROWS);
    return static_cast<int>(static_cast<double>(shown) * SIZES.row_height);
}

double WaterfallWidget::rows_width() const {
    // isVisibleTo is used rather than isVisible, so the width is right even before the widget
    // itself is shown.
    return width() - (scroll_bar_->isVisibleTo(this) ? scroll_bar_->sizeHint().width() : 0);
}

WaterfallLayout WaterfallWidget::current_layout() const { return waterfall_layout(spans_, rows_width(), load_ms_, SIZES); }

std::optional<std::size_t> WaterfallWidget::row_under(QPoint point) const {
    // Points over the axis, below the band or over the scroll bar map to no row.
    if (point.y() < AXIS_HEIGHT || point.y() >= AXIS_HEIGHT + rows_height() || point.x() >= rows_width())
        return std::nullopt;
    // Adding the scroll offset turns a point in the band into a y from the first row's top.
    return row_at(current_layout(), point.y() - AXIS_HEIGHT + scroll_bar_->value(), SIZES.row_height);
}

void WaterfallWidget::update_scroll_bar() {
    // The scroll range is the rows' full height minus the band: 30 rows give 660 - 352 = 308 px.
    const int content = static_cast<int>(std::ceil(static_cast<double>(rows_.size()) * SIZES.row_height));
    const int visible = rows_height();
    scroll_bar_->setRange(0, std::max(0, content - visible));
    scroll_bar_->setPageStep(visible);
    // The bar is shown only when the rows overflow. Showing or hiding it changes rows_width, which
    // the next layout uses.
    scroll_bar_->setVisible(content > visible);
    const int bar_width = scroll_bar_->sizeHint().width();
    // The bar sits at the right edge, under the axis, exactly as tall as the band.
    scroll_bar_->setGeometry(width() - bar_width, AXIS_HEIGHT, bar_width, visible);
}

QSize WaterfallWidget::sizeHint() const { return {PREFERRED_WIDTH, AXIS_HEIGHT + rows_height() + 1}; }

QSize WaterfallWidget::minimumSizeHint() const { return {MIN_WIDTH, AXIS_HEIGHT + rows_height() + 1}; }

// Each resize places the scroll bar again at the new right edge.
void WaterfallWidget::resizeEvent(QResizeEvent* /*event*/) { update_scroll_bar(); }

bool WaterfallWidget::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const std::optional<std::size_t> row = row_under(help->pos());
        // When there is no row or no text, any tooltip still shown from another row is hidden. The
        // event is still reported as handled.
        if (row && !rows_[*row].tooltip.isEmpty()) {
            QToolTip::showText(help->globalPos(), rows_[*row].tooltip, this);
        } else {
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    }
    return QWidget::event(event);
}

void WaterfallWidget::wheelEvent(QWheelEvent* event) {
    // At either end the page around it scrolls on, rather than the wheel
    // seeming stuck on the waterfall.
    const int delta = event->angleDelta().y();
    // A negative delta scrolls down. The bar may move only if it is shown and is not already at
    // that end.
    const bool can_move = scroll_bar_->isVisibleTo(this) && ((delta < 0 && scroll_bar_->value() < scroll_bar_->maximum()) ||
                                                       (delta > 0 && scroll_bar_->value() > scroll_bar_->minimum()));
    if (!can_move) {
        event->ignore();
        return;
    }
    // The wheel event is forwarded to the scroll bar, so it moves by the bar's own step settings.
    QApplication::sendEvent(scroll_bar_, event);
    event->accept();
}

void WaterfallWidget::mouseMoveEvent(QMouseEvent* event) {
    const std::optional<std::size_t> row = row_under(event->position().toPoint());
    // The widget repaints only when the hovered row changes, not on every move within a row.
    if (row != hovered_) {
        hovered_ = row;
        update();
    }
    QWidget::mouseMoveEvent(event);
}

// Leaving the widget clears the hover highlight.
void WaterfallWidget::leaveEvent(QEvent* event) {
    if (hovered_) {
        hovered_.reset();
        update();
    }
    QWidget::leaveEvent(event);
}

void WaterfallWidget::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    smooth_painting(painter);
    // The layout is recomputed for every paint at the current width.
    const WaterfallLayout layout = current_layout();
    const double width = rows_width();
    const double offset = scroll_bar_->value();
    const double visible = rows_height();
    const QColor border = palette_color(Config::color("border"));
    const QColor text_secondary = palette_color(Config::color("text_secondary"));
    const QColor error = palette_color(Config::color("accent_error"));

    // The axis: labels over their ticks, the outermost kept inside the plot.
    painter.setFont(small_font());
    painter.setPen(text_secondary);
    const QFontMetricsF small_metrics(small_font(), this);
    for (std::size_t i = 0; i < layout.ticks.size(); ++i) {
        const WaterfallTick& tick = layout.ticks[i];
        const double label_width = small_metrics.horizontalAdvance(tick.label) + 1;
        double left = tick.x - label_width / 2;
        // The first label starts at its tick and the last one ends at its tick, so neither runs
        // off the plot; with a single tick, the last rule wins.
        if (i == 0) left = tick.x;
        if (i + 1 == layout.ticks.size()) left = tick.x - label_width;
        painter.drawText(QRectF(left, 0, label_width, AXIS_HEIGHT - 4), Qt::AlignHCenter | Qt::AlignBottom, tick.label);
    }
    painter.setPen(flat_pen(border, 1));
    // The 0.5 offset centres the 1 px line on one pixel row.
    painter.drawLine(QPointF(0, AXIS_HEIGHT - 0.5), QPointF(width, AXIS_HEIGHT - 0.5));

    painter.save();
    // Clipping to the band and translating by AXIS_HEIGHT - offset lets the drawing below use
    // layout coordinates, where y starts at the first row's top. Anything scrolled out of the band
    // is clipped away.
    painter.setClipRect(QRectF(0, AXIS_HEIGHT, width, visible));
    painter.translate(0, AXIS_HEIGHT - offset);
    const RowRange range = visible_rows(rows_.size(), offset, visible, SIZES.row_height);

    const QColor stripe = palette_color(Config::color("bg_secondary"));
    QColor failed_tint = error;
    failed_tint.setAlpha(FAILED_TINT_ALPHA);
    for (std::size_t i = range.first; i < range.last; ++i) {
        // The hover fill is drawn first and a failed row's tint goes over it. Stripes on odd rows
        // are skipped when the row is hovered, so the highlight stays visible.
        if (hovered_ == i) painter.fillRect(layout.rows[i].row, border);
        if (rows_[i].failed) {
            painter.fillRect(layout.rows[i].row, failed_tint);
        } else if (i % 2 == 1 && hovered_ != i) {
            painter.fillRect(layout.rows[i].row, stripe);
        }
    }

    painter.setPen(flat_pen(border, 1));
    for (const WaterfallTick& tick : layout.ticks)
        painter.drawLine(QPointF(tick.x, offset), QPointF(tick.x, offset + visible));
    if (layout.load_x) {
        QPen load_pen = flat_pen(palette_color(Config::color("text_light")), 1);
        load_pen.setStyle(Qt::DashLine);
        painter.setPen(load_pen);
        painter.drawLine(QPointF(*layout.load_x, offset), QPointF(*layout.load_x, offset + visible));
    }

    const QFontMetricsF name_metrics(name_font(), this);
    const QColor text_primary = palette_color(Config::color("text_primary"));
    const QColor queue_colour = palette_color(Config::color("text_light"));
    for (std::size_t i = range.first; i < range.last; ++i) {
        const WaterfallRow& row = rows_[i];
        const WaterfallRowLayout& place = layout.rows[i];
        const QRectF name = place.name.adjusted(NAME_PADDING, 0, 0, 0);
        painter.setFont(name_font());
        painter.setPen(row.failed ? error : text_primary);
        painter.drawText(name, Qt::AlignLeft | Qt::AlignVCenter, elide_middle(row.name, name_metrics, name.width()));

        if (place.queued) {
            const QRectF queued = *place.queued;
            painter.fillRect(QRectF(queued.left(), queued.center().y() - QUEUE_LINE_HEIGHT / 2, queued.width(),
                                    QUEUE_LINE_HEIGHT),
                             queue_colour);
        }
        // The loop stops at the shorter of the segment and phase lists.
        for (std::size_t k = 0; k < place.segments.size() && k < row.phases.size(); ++k)
            painter.fillRect(place.segments[k], palette_color(row.phases[k].colour));

        const QString duration = phase_ms_text(row_ms(row));
        const std::optional<QRectF> label = duration_label_rect(
            place, small_metrics.horizontalAdvance(duration) + 1, layout.plot_left, layout.plot_right, LABEL_GAP);
        if (label) {
            painter.setFont(small_font());
            painter.setPen(row.failed ? error : text_secondary);
            painter.drawText(*label, Qt::AlignLeft | Qt::AlignVCenter, duration);
        }
    }
    // Restoring drops the clip and the translation.
    painter.restore();
}

}  // namespace quorvane

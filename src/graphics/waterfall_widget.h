#pragma once

#include "graphics/waterfall_geometry.h"

#include <QSize>
#include <QWidget>

#include <cstddef>
#include <vector>

class QScrollBar;

namespace quorvane {

// The page's resources one row each under a time axis: the name shortened
// in its middle, the queueing as a thin line, then the phases in the
// timeline's colours; failed rows in the error colour. More rows than fit
// scroll under the axis, which stays; each row's tooltip is its own.
class WaterfallWidget : public QWidget {
    Q_OBJECT

public:
    static constexpr int AXIS_HEIGHT = 24;
    static constexpr int MAX_VISIBLE_ROWS = 16;
    static constexpr double LABEL_GAP = 6;

    explicit WaterfallWidget(QWidget* parent = nullptr);

    // `load_ms` marks the page's network load time on the axis (0: none).
    void set_rows(std::vector<WaterfallRow> rows, double load_ms);
    const std::vector<WaterfallRow>& rows() const { return rows_; }

    // The rows' layout at the widget's present width (y from the first row).
    WaterfallLayout current_layout() const;
    QScrollBar* scroll_bar() const { return scroll_bar_; }
    // The row under a point of the widget, if any.
    std::optional<std::size_t> row_under(QPoint point) const;
    // The row under the mouse, drawn highlighted.
    std::optional<std::size_t> hovered_row() const { return hovered_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    int rows_height() const;
    double rows_width() const;
    void update_scroll_bar();

    std::vector<WaterfallRow> rows_;
    std::vector<WaterfallSpan> spans_;
    double load_ms_ = 0;
    std::optional<std::size_t> hovered_;
    QScrollBar* scroll_bar_;
};

}  // namespace quorvane

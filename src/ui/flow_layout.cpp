/*
 * A QLayout that keeps its items in a list and places each one at its size hint, row by row, in
 * arrange. setGeometry runs arrange to place the items, and heightForWidth runs it only to
 * measure, so the height a parent reserves matches the placement done later. Nothing stretches,
 * since expandingDirections is empty.
 */
#include "ui/flow_layout.h"

#include <QWidget>

#include <algorithm>

namespace quorvane {

FlowLayout::FlowLayout(QWidget* parent, int spacing) : QLayout(parent), spacing_(spacing) {
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowLayout::addItem(QLayoutItem* item) { items_.append(item); }

QLayoutItem* FlowLayout::takeAt(int index) {
    // An index out of range gives null rather than failing, which is what ends the destructor's
    // loop.
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

QSize FlowLayout::minimumSize() const {
    // As narrow as the widest item; everything else can wrap.
    QSize size;
    for (const QLayoutItem* item : items_) size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::sizeHint() const {
    int width = 0;
    int height = 0;
    for (const QLayoutItem* item : items_) {
        // Spacing goes only between items: hints 80 and 60 with spacing 10 give a width of 150.
        width += item->sizeHint().width() + (width > 0 ? spacing_ : 0);
        height = std::max(height, item->sizeHint().height());
    }
    const QMargins m = contentsMargins();
    return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect& rect, bool apply) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    int x = area.x();
    int y = area.y();
    int row_height = 0;
    for (QLayoutItem* item : items_) {
        const QSize size = item->sizeHint();
        // Wraps when an item would pass the right edge, but never before the first item of a row.
        // An item wider than the area therefore gets a row of its own instead of an empty row
        // before it.
        if (x > area.x() && x + size.width() > area.right() + 1) {
            x = area.x();
            y += row_height + spacing_;
            row_height = 0;
        }
        if (apply) item->setGeometry(QRect(QPoint(x, y), size));
        x += size.width() + spacing_;
        row_height = std::max(row_height, size.height());
    }
    const QMargins m = contentsMargins();
    // The bottom of the last row, measured from the rect's top, plus the bottom margin. The top
    // margin is already counted through area.y().
    return y + row_height - rect.y() + m.bottom();
}

}  // namespace quorvane

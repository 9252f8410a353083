/*
 * A QLabel that keeps the whole text in full_text_ and shows an elided copy fitted to its contents
 * width. A resize, and set_full_text on a visible label, elide again. Both size hints are measured
 * on the whole text, never on the shown one, so eliding cannot feed back into the layout. Ctrl+C
 * and the context menu both copy through copied_text, which puts the whole text on the clipboard
 * when the selection is empty or spans the ellipsis.
 */
#include "ui/elided_label.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>

namespace quorvane {

namespace {
const QChar ELLIPSIS(0x2026);
}

ElidedLabel::ElidedLabel(const QString& full_text, Qt::TextElideMode mode, QWidget* parent)
    : QLabel(parent), full_text_(full_text), mode_(mode) {
    // Plain text, so angle brackets in the text are shown as typed and never read as markup.
    setTextFormat(Qt::PlainText);
    setText(full_text_);
    setToolTip(full_text_);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize ElidedLabel::sizeHint() const {
    const QMargins margins = contentsMargins();
    // The whole text's width plus the margins, so a layout that has the room shows nothing elided.
    return {fontMetrics().horizontalAdvance(full_text_) + margins.left() + margins.right() + 2,
            QLabel::sizeHint().height()};
}

QSize ElidedLabel::minimumSizeHint() const {
    const QMargins margins = contentsMargins();
    // The floor is a few characters and the ellipsis plus the margins, so the label can shrink a
    // long way but never to nothing.
    return {fontMetrics().horizontalAdvance(QStringLiteral("www…")) + margins.left() + margins.right(),
            QLabel::sizeHint().height()};
}

void ElidedLabel::set_full_text(const QString& text) {
    full_text_ = text;
    setToolTip(full_text_);
    updateGeometry();
    // Not laid out yet: whole, until the first resize gives it its width.
    if (isVisible()) elide_to_width();
    else setText(full_text_);
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    elide_to_width();
}

void ElidedLabel::elide_to_width() {
    // elidedText returns the text unchanged when it fits the contents width, which makes is_elided
    // false again.
    const QString shown = fontMetrics().elidedText(full_text_, mode_, contentsRect().width());
    // sizeHint does not follow the shown text, so this cannot start a layout loop.
    if (shown != text()) setText(shown);
}

QString ElidedLabel::copied_text() const {
    const QString selection = selectedText();
    // An empty selection, as from a right-click with nothing selected, copies everything. A
    // selection that holds the ellipsis while the label is shortened spans characters that are not
    // shown, so the whole text is copied instead.
    if (selection.isEmpty() || (is_elided() && selection.contains(ELLIPSIS))) return full_text_;
    return selection;
}

bool ElidedLabel::event(QEvent* event) {
    // Claims Ctrl+C while text is selected, ahead of the window's own copy.
    if (event->type() == QEvent::ShortcutOverride && hasSelectedText() &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
        event->accept();
        return true;
    }
    return QLabel::event(event);
}

void ElidedLabel::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy) && hasSelectedText()) {
        QGuiApplication::clipboard()->setText(copied_text());
        event->accept();
        return;
    }
    QLabel::keyPressEvent(event);
}

void ElidedLabel::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    const QString copied = copied_text();
    // The text is fixed when the menu opens, so the copy matches the selection at the moment of
    // the right-click.
    menu.addAction(QStringLiteral("Copy"), this, [copied] { QGuiApplication::clipboard()->setText(copied); });
    menu.exec(event->globalPos());
}

}  // namespace quorvane

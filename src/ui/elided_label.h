#pragma once

#include <QLabel>
#include <QString>

namespace quorvane {

// A one-line label that shortens its text with "…" to the width it is given,
// so a long URL or Server header never widens the page. The full text stays
// in the tooltip, and copying a selection that spans the "…" copies the full
// text rather than the shortened one.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    ElidedLabel(const QString& full_text, Qt::TextElideMode mode, QWidget* parent = nullptr);

    const QString& full_text() const { return full_text_; }
    // In place of setText, which would show `text` whole whatever its width.
    void set_full_text(const QString& text);
    bool is_elided() const { return text() != full_text_; }

    // The whole text when there is room for it; a few characters otherwise.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void elide_to_width();
    // What a copy of the current selection should put on the clipboard.
    QString copied_text() const;

    QString full_text_;
    Qt::TextElideMode mode_;
};

}  // namespace quorvane

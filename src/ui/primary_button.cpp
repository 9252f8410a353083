#include "ui/primary_button.h"

#include "core/config.h"
#include "ui/ui_style.h"

#include <QEnterEvent>
#include <QKeyEvent>

namespace quorvane {

PrimaryButton::PrimaryButton(QWidget* parent, const QString& text, std::function<void()> command)
    : QPushButton(text, parent) {
    setFont(ui_font(11, true));
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    if (command) connect(this, &QPushButton::clicked, this, [command = std::move(command)] { command(); });
    apply_face(palette_color(Config::color("accent_primary")));
}

QSize PrimaryButton::sizeHint() const {
    return cached_text_size(font(), text(), QStringLiteral("PrimaryButton"), [this] { return QPushButton::sizeHint(); });
}

QSize PrimaryButton::minimumSizeHint() const {
    return cached_text_size(font(), text(), QStringLiteral("PrimaryButton minimum"),
                            [this] { return QPushButton::minimumSizeHint(); });
}

void PrimaryButton::on_enter() { apply_face(palette_color(Config::color("accent_secondary"))); }

void PrimaryButton::on_leave() { apply_face(palette_color(Config::color("accent_primary"))); }

void PrimaryButton::enterEvent(QEnterEvent* event) {
    on_enter();
    QPushButton::enterEvent(event);
}

void PrimaryButton::leaveEvent(QEvent* event) {
    on_leave();
    QPushButton::leaveEvent(event);
}

void PrimaryButton::keyPressEvent(QKeyEvent* event) {
    // Space already clicks a focused push button; Enter does so only in dialogs.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        click();
        event->accept();
        return;
    }
    QPushButton::keyPressEvent(event);
}

void PrimaryButton::apply_face(const QColor& face) {
    face_ = face;
    const QString face_name = face.name(QColor::HexRgb).toUpper();
    const QString pressed = to_qstring(Config::color("accent_secondary"));
    // The border is always there, in the face colour, so that the focus ring
    // (the same border in the dark text colour) leaves the size alone: border
    // and padding together make the 12 and 30 px of space around the text.
    // The disabled text is white dimmed by transparency, so a locked button
    // still reads as one without leaving the palette.
    setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: white; border: %3px solid %1;"
                                 " padding: %4px %5px; }"
                                 "QPushButton:pressed { background-color: %2; border-color: %2; color: white; }"
                                 "QPushButton:focus { border-color: %6; }"
                                 "QPushButton:disabled { color: rgba(255, 255, 255, 160); }")
                      .arg(face_name, pressed)
                      .arg(FOCUS_RING_PX)
                      .arg(12 - FOCUS_RING_PX)
                      .arg(30 - FOCUS_RING_PX)
                      .arg(to_qstring(Config::color("text_primary"))));
}

}  // namespace quorvane

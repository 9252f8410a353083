#include "ui/primary_button.h"

#include "core/config.h"
#include "ui/ui_style.h"

#include <QEnterEvent>

namespace quorvane {

PrimaryButton::PrimaryButton(QWidget* parent, const QString& text, std::function<void()> command)
    : QPushButton(text, parent) {
    setFont(ui_font(11, true));
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    if (command) connect(this, &QPushButton::clicked, this, [command = std::move(command)] { command(); });
    apply_face(palette_color(Config::color("accent_primary")));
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

void PrimaryButton::apply_face(const QColor& face) {
    face_ = face;
    const QString pressed = to_qstring(Config::color("accent_secondary"));
    // The disabled text is white dimmed by transparency, so a locked button
    // still reads as one without leaving the palette.
    setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: white; border: none;"
                                 " padding: 12px 30px; }"
                                 "QPushButton:pressed { background-color: %2; color: white; }"
                                 "QPushButton:disabled { color: rgba(255, 255, 255, 160); }")
                      .arg(face.name(QColor::HexRgb).toUpper(), pressed));
}

}  // namespace quorvane

#include "ui/ui_style.h"

#include "core/config.h"

#include <QFrame>
#include <QLabel>
#include <QPalette>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

namespace quorvane {

QFont ui_font(int point_size, bool bold) {
    QFont font(QStringLiteral("Segoe UI"), point_size);
    font.setBold(bold);
    return font;
}

QFont emoji_font(int point_size) {
    QFont font = ui_font(point_size);
    font.setFamilies({QStringLiteral("Segoe UI"), QStringLiteral("Segoe UI Emoji"), QStringLiteral("Apple Color Emoji"),
                      QStringLiteral("Noto Color Emoji")});
    return font;
}

QFrame* make_card(QWidget* parent) {
    auto* card = new QFrame(parent);
    fill_background(card, palette_color(Config::color("bg_card")));
    return card;
}

StatusCard make_status_card(const QString& object_name) {
    QFrame* card = make_card(nullptr);
    card->setObjectName(object_name);
    auto* group = new QWidget(card);
    auto* stack = new QVBoxLayout(group);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    return {card, group, stack};
}

QWidget* finish_status_card(const StatusCard& status, QWidget* parent) {
    auto* card_layout = new QVBoxLayout(status.card);
    card_layout->addWidget(status.group, 0, Qt::AlignCenter);
    auto* scroll = new QScrollArea(parent);
    scroll->setObjectName(status.card->objectName());
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidgetResizable(true);
    fill_background(scroll->viewport(), palette_color(Config::color("bg_card")));
    scroll->setWidget(status.card);
    return scroll;
}

void set_text_colour(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
}

QLabel* make_label(const QString& text, const QFont& font, QWidget* parent) {
    auto* label = new QLabel(parent);
    // Texts come from servers (Server header, error texts) and from the URL
    // field; QLabel would render anything that looks like HTML as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font);
    return label;
}

QLabel* make_label(const QString& text, const QFont& font, const QColor& colour, QWidget* parent) {
    QLabel* label = make_label(text, font, parent);
    set_text_colour(label, colour);
    return label;
}

}  // namespace quorvane

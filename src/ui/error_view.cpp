#include "ui/error_view.h"

#include "core/config.h"
#include "ui/ui_style.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace quorvane {

namespace {
constexpr int ERROR_WRAP_WIDTH = 500;
}  // namespace

QWidget* make_error_view(const QString& message, QWidget* parent) {
    const QColor accent_error = palette_color(Config::color("accent_error"));
    QFrame* card = make_card(parent);
    card->setObjectName(QStringLiteral("error_view"));
    auto* card_layout = new QVBoxLayout(card);

    auto* group = new QWidget(card);
    auto* stack = new QVBoxLayout(group);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->addWidget(make_label(QStringLiteral("❌"), emoji_font(36), accent_error, group), 0, Qt::AlignHCenter);
    stack->addSpacing(10);
    stack->addWidget(make_label(QStringLiteral("Test Failed"), ui_font(14, true), accent_error, group), 0,
                     Qt::AlignHCenter);
    stack->addSpacing(10);
    QLabel* text = make_label(message, ui_font(10), palette_color(Config::color("text_secondary")), group);
    text->setObjectName(QStringLiteral("error_message"));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // Short messages keep their natural width; longer ones wrap at 500 px.
    text->setFixedWidth(std::min(ERROR_WRAP_WIDTH, text->fontMetrics().horizontalAdvance(message) + 2));
    stack->addWidget(text, 0, Qt::AlignHCenter);

    card_layout->addWidget(group, 0, Qt::AlignCenter);
    return card;
}

}  // namespace quorvane

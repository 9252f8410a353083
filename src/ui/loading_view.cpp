#include "ui/loading_view.h"

#include "core/config.h"
#include "ui/ui_style.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

namespace quorvane {

LoadingView make_loading_view(QWidget* parent) {
    QFrame* card = make_card(parent);
    card->setObjectName(QStringLiteral("loading_view"));
    auto* card_layout = new QVBoxLayout(card);
    QLabel* label = make_label(QStringLiteral("Initializing test..."), ui_font(12),
                               palette_color(Config::color("accent_primary")), card);
    card_layout->addWidget(label, 0, Qt::AlignCenter);
    return {card, label};
}

}  // namespace quorvane

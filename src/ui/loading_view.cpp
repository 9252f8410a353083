#include "ui/loading_view.h"

#include "core/config.h"
#include "graphics/throughput_chart.h"
#include "ui/primary_button.h"
#include "ui/ui_style.h"

#include <QLabel>
#include <QVBoxLayout>

#include <utility>

namespace quorvane {

LoadingView make_loading_view(std::function<void()> cancel, QWidget* parent) {
    const StatusCard status = make_status_card(QStringLiteral("loading_view"));
    QWidget* group = status.group;
    QVBoxLayout* stack = status.stack;
    QLabel* label = make_label(QStringLiteral("Initializing test..."), ui_font(12),
                               palette_color(Config::color("accent_primary")), group);
    // As wide as its longest animated text and drawn from its left, so the
    // dots grow to the right and "Testing" never moves.
    label->setFixedWidth(label->fontMetrics().horizontalAdvance(QStringLiteral("Testing...")) + 2);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    stack->addWidget(label, 0, Qt::AlignHCenter);
    stack->addSpacing(20);
    auto* chart = new ThroughputChart(group);
    chart->setObjectName(QStringLiteral("throughput_chart"));
    chart->setFixedWidth(chart->sizeHint().width());
    // Hidden until its first sample, but its place is kept, so Cancel below
    // it does not jump when it appears.
    QSizePolicy policy = chart->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    chart->setSizePolicy(policy);
    chart->hide();
    stack->addWidget(chart, 0, Qt::AlignHCenter);
    stack->addSpacing(20);
    auto* cancel_button = new PrimaryButton(group, QStringLiteral("Cancel"), std::move(cancel));
    cancel_button->setObjectName(QStringLiteral("cancel_button"));
    stack->addWidget(cancel_button, 0, Qt::AlignHCenter);

    return {finish_status_card(status, parent), label, cancel_button, chart};
}

}  // namespace quorvane

/*
 * Builds the page the window opens with. Top to bottom it holds the large logo, the app name, a
 * tagline and one row per feature, with fixed gaps between them and each item centred.
 * finish_status_card then places the result in a scrolling card.
 */
#include "ui/welcome_view.h"

#include "core/config.h"
#include "graphics/logo_mark.h"
#include "ui/ui_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace quorvane {

QWidget* make_welcome_view(QWidget* parent) {
    const QColor text_secondary = palette_color(Config::color("text_secondary"));
    const StatusCard status = make_status_card(QStringLiteral("welcome_view"));
    QWidget* group = status.group;
    QVBoxLayout* stack = status.stack;
    stack->addWidget(new LogoMark(LogoMark::Size::Large, group), 0, Qt::AlignHCenter);
    stack->addSpacing(20);
    stack->addWidget(make_label(to_qstring(Config::APP_NAME), ui_font(18, true),
                                palette_color(Config::color("text_primary")), group),
                     0, Qt::AlignHCenter);
    stack->addSpacing(5);
    stack->addWidget(
        make_label(QStringLiteral("Professional Website Performance Analysis"), ui_font(10), text_secondary, group),
        0, Qt::AlignHCenter);
    stack->addSpacing(20);

    struct Feature {
        const char* symbol;
        const char* text;
    };
    // A static constexpr table, so it is built once; each symbol is a UTF-8 literal, read back
    // with fromUtf8 in the loop.
    static constexpr Feature FEATURES[] = {
        {"⚡", "Real-time download speed in Mbps"},
        {"🌐", "Network latency measurement"},
        {"📊", "Performance grading (A+ to F)"},
        {"💡", "Optimization recommendations"},
    };
    for (const Feature& feature : FEATURES) {
        // The row is a plain layout with its own 10 px between symbol and text and 5 px above and
        // below, because the column it joins adds no spacing of its own.
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 5, 0, 5);
        row->setSpacing(10);
        row->addWidget(make_label(QString::fromUtf8(feature.symbol), emoji_font(12), group));
        row->addWidget(make_label(QString::fromUtf8(feature.text), ui_font(10), text_secondary, group));
        stack->addLayout(row);
        // The row is centred as a whole, so each symbol stays next to its text while rows of
        // different widths line up on the centre.
        stack->setAlignment(row, Qt::AlignHCenter);
    }

    return finish_status_card(status, parent);
}

}  // namespace quorvane

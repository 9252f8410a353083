#include "ui/results_view.h"

#include "core/config.h"
#include "core/format.h"
#include "graphics/speedometer_widget.h"
#include "ui/metric_card.h"
#include "ui/primary_button.h"
#include "ui/ui_style.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace quorvane {

namespace {

constexpr int GAUGE_WIDTH = 400;
constexpr int GAUGE_HEIGHT = 200;
constexpr int GAUGE_DELAY_MS = 100;

struct MetricCardInfo {
    const char* title;
    double SpeedMetrics::*field;
    int decimals;
    const char* unit;
    const char* symbol;
};

constexpr MetricCardInfo METRIC_ROWS[2][3] = {
    {
        {"Download Speed", &SpeedMetrics::download_speed_mbps, 1, "Mbps", "⚡"},
        {"Latency", &SpeedMetrics::latency_ms, 1, "ms", "📡"},
        {"Page Size", &SpeedMetrics::page_size_mb, 2, "MB", "📦"},
    },
    {
        {"TTFB", &SpeedMetrics::ttfb_ms, 1, "ms", "⏱️"},
        {"DNS Time", &SpeedMetrics::dns_time_ms, 1, "ms", "🔍"},
        {"Total Time", &SpeedMetrics::total_time_ms, 0, "ms", "⏲️"},
    },
};

// The dial leaves a third of headroom above fast results.
double gauge_max_for(double download_speed_mbps) { return std::max(100.0, 1.5 * download_speed_mbps); }

QWidget* make_url_card(const TestResult& result, QWidget* page) {
    QFrame* url_card = make_card(page);
    auto* url_box = new QVBoxLayout(url_card);
    url_box->setContentsMargins(25, 20, 25, 20);
    url_box->setSpacing(0);
    auto* url_row = new QHBoxLayout;
    url_row->setSpacing(0);
    QLabel* url_label = make_label(QString::fromStdString(result.url), ui_font(13, true),
                                   palette_color(Config::color("accent_primary")), url_card);
    url_label->setObjectName(QStringLiteral("result_url"));
    url_row->addWidget(url_label, 0, Qt::AlignVCenter);
    url_row->addStretch(1);
    const QColor grade_colour(QString::fromStdString(result.grade_color));
    QLabel* badge = make_label(QStringLiteral(" Grade ") + QString::fromStdString(result.grade) + QStringLiteral(" "),
                               ui_font(14, true), QColor(Qt::white), url_card);
    badge->setObjectName(QStringLiteral("grade_badge"));
    fill_background(badge, grade_colour);
    badge->setContentsMargins(20, 5, 20, 5);
    url_row->addWidget(badge, 0, Qt::AlignVCenter);
    url_box->addLayout(url_row);
    url_box->addSpacing(10);
    const QString info = QStringLiteral("IP: ") + QString::fromStdString(result.ip_address) +
                         QStringLiteral("  •  ") + QString::fromStdString(result.timestamp) +
                         QStringLiteral("  •  Server: ") + QString::fromStdString(result.server_info);
    QLabel* info_label = make_label(info, ui_font(9), palette_color(Config::color("text_secondary")), url_card);
    info_label->setObjectName(QStringLiteral("result_info"));
    url_box->addWidget(info_label, 0, Qt::AlignLeft);
    return url_card;
}

SpeedometerWidget* add_gauge_card(double download_speed_mbps, QWidget* page, QVBoxLayout* column) {
    QFrame* gauge_card = make_card(page);
    auto* gauge_box = new QVBoxLayout(gauge_card);
    gauge_box->setContentsMargins(25, 20, 25, 20);
    auto* gauge = new SpeedometerWidget(gauge_card, GAUGE_WIDTH, GAUGE_HEIGHT);
    gauge_box->addWidget(gauge, 0, Qt::AlignHCenter);
    column->addWidget(gauge_card);
    // Bound to the gauge: when the view is replaced first, the call is dropped.
    QTimer::singleShot(GAUGE_DELAY_MS, gauge, [gauge, download_speed_mbps] {
        gauge->set_value(download_speed_mbps, gauge_max_for(download_speed_mbps));
    });
    return gauge;
}

QWidget* make_metric_grid(const SpeedMetrics& metrics, QWidget* page) {
    const QColor bg_secondary = palette_color(Config::color("bg_secondary"));
    auto* grid = new QWidget(page);
    fill_background(grid, bg_secondary);
    auto* grid_column = new QVBoxLayout(grid);
    grid_column->setContentsMargins(0, 0, 0, 0);
    grid_column->setSpacing(10);
    for (const auto& row_cards : METRIC_ROWS) {
        auto* row = new QWidget(grid);
        fill_background(row, bg_secondary);
        auto* cards = new QHBoxLayout(row);
        cards->setContentsMargins(5, 0, 5, 0);
        cards->setSpacing(10);  // 5 px on either side of each card
        for (const MetricCardInfo& metric : row_cards) {
            auto* card = new MetricCard(row, QString::fromUtf8(metric.title),
                                        QString::fromStdString(format_fixed(metrics.*metric.field, metric.decimals)),
                                        QString::fromUtf8(metric.unit), QString::fromUtf8(metric.symbol));
            cards->addWidget(card, 1);
        }
        grid_column->addWidget(row);
    }
    return grid;
}

QWidget* make_recommendations_card(const std::vector<std::string>& recommendations, QWidget* page) {
    const QColor text_secondary = palette_color(Config::color("text_secondary"));
    QFrame* tips = make_card(page);
    tips->setObjectName(QStringLiteral("recommendations_card"));
    auto* tips_box = new QVBoxLayout(tips);
    tips_box->setContentsMargins(25, 20, 25, 20);
    tips_box->setSpacing(0);
    tips_box->addWidget(make_label(QStringLiteral("💡 Optimization Recommendations"), ui_font(12, true),
                                   palette_color(Config::color("text_primary")), tips),
                        0, Qt::AlignLeft);
    tips_box->addSpacing(15);
    for (const std::string& line : recommendations) {
        // The leading symbol gets a label of its own in the emoji font, so
        // it renders as an emoji; the two read as one line.
        const auto [symbol, rest] = split_leading_symbol(QString::fromStdString(line));
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 3, 0, 3);
        row->setSpacing(0);
        if (!symbol.isEmpty()) row->addWidget(make_label(symbol, emoji_font(10), text_secondary, tips));
        row->addWidget(make_label(rest, ui_font(10), text_secondary, tips));
        row->addStretch(1);
        tips_box->addLayout(row);
    }
    return tips;
}

QWidget* make_button_row(const ResultActions& actions, QWidget* page) {
    auto* buttons = new QWidget(page);
    buttons->setObjectName(QStringLiteral("button_row"));
    fill_background(buttons, palette_color(Config::color("bg_secondary")));
    auto* button_row = new QHBoxLayout(buttons);
    button_row->setContentsMargins(0, 0, 0, 0);
    button_row->setSpacing(0);
    button_row->addSpacing(5);
    button_row->addWidget(new PrimaryButton(buttons, QStringLiteral("📊 Export Report"), actions.export_report));
    button_row->addSpacing(10);
    button_row->addWidget(new PrimaryButton(buttons, QStringLiteral("🔄 New Test"), actions.new_test));
    button_row->addSpacing(5);
    button_row->addStretch(1);
    return buttons;
}

}  // namespace

std::pair<QString, QString> split_leading_symbol(const QString& line) {
    if (line.isEmpty() || line.front().unicode() < 0x80) return {QString(), line};
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, line);
    const qsizetype end = graphemes.toNextBoundary();
    if (end <= 0) return {QString(), line};
    return {line.left(end), line.mid(end)};
}

ResultsView make_results_view(const TestResult& result, ResultActions actions, QWidget* parent) {
    const QColor bg_secondary = palette_color(Config::color("bg_secondary"));
    auto* scroll = new QScrollArea(parent);
    scroll->setObjectName(QStringLiteral("results_view"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(false);  // the page keeps its natural width
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fill_background(scroll, bg_secondary);
    fill_background(scroll->viewport(), bg_secondary);

    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("results_page"));
    fill_background(page, bg_secondary);
    auto* column = new QVBoxLayout(page);
    // Fixed size: the page follows its contents' natural size, and the scroll
    // area updates its range whenever that changes.
    column->setSizeConstraint(QLayout::SetFixedSize);
    column->setContentsMargins(5, 5, 5, 5);
    column->setSpacing(0);

    column->addWidget(make_url_card(result, page));
    column->addSpacing(15);
    SpeedometerWidget* gauge = add_gauge_card(result.metrics.download_speed_mbps, page, column);
    column->addSpacing(15);
    column->addWidget(make_metric_grid(result.metrics, page));
    column->addSpacing(15);
    if (!result.recommendations.empty()) {
        column->addWidget(make_recommendations_card(result.recommendations, page));
        column->addSpacing(15);
    }
    column->addWidget(make_button_row(actions, page));

    scroll->setWidget(page);
    return {scroll, gauge};
}

}  // namespace quorvane

#include "ui/results_view.h"

#include "core/config.h"
#include "core/format.h"
#include "core/grade_explanation.h"
#include "core/presentation.h"
#include "graphics/phase_timeline_geometry.h"
#include "graphics/phase_timeline_widget.h"
#include "graphics/speedometer_widget.h"
#include "ui/audits_card.h"
#include "ui/elided_label.h"
#include "ui/flow_layout.h"
#include "ui/grade_details.h"
#include "ui/metric_card.h"
#include "ui/page_card.h"
#include "ui/primary_button.h"
#include "ui/ui_style.h"

#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QGuiApplication>
#include <QKeySequence>
#include <QShortcut>
#include <QGridLayout>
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

// A metric card: its reading in the shared table (title, unit, decimals, why
// it may be missing), and what only the window says of it.
struct MetricCardInfo {
    Reading reading;
    // What is measured and from when to when, as the card's tooltip says it.
    const char* measures;
    // The name the grade gives the figure; null for one that is not graded.
    const char* graded_as;
};

constexpr int METRIC_COLUMNS = 3;
constexpr MetricCardInfo METRICS[] = {
    {Reading::download_speed,
     "Body bytes as they crossed the network (compressed if the server compressed), in Mbps.\n"
     "From the final response headers to the last body byte.",
     "Download"},
    {Reading::latency,
     "Mean of three TCP connects to the host on the port the GET uses.\n"
     "From connect start to connect done, to the address that answered (the name lookup not included).",
     "Latency"},
    {Reading::page_size,
     "Body bytes as they crossed the network, in MiB.\nFrom the final response headers to the last body byte.",
     nullptr},
    {Reading::ttfb, "Time to the first byte of the response.\nFrom the start of the GET to its first response byte.",
     "TTFB"},
    {Reading::dns_time,
     "One lookup of the URL's host (first IPv4 address, else IPv6).\n"
     "From the lookup's start to its answer; 0 when the lookup failed.",
     nullptr},
    {Reading::total_time, "The whole GET, redirects included.\nFrom the start of the GET to the last body byte.",
     nullptr},
};

bool is_measured(const MetricCardInfo& metric, const SpeedMetrics& metrics) {
    return is_measured(look_of(metric.reading), metrics);
}

QString metric_value(const MetricCardInfo& metric, const SpeedMetrics& metrics) {
    const ReadingLook& look = look_of(metric.reading);
    return QString::fromStdString(reading_number(look, metrics.*look.value));
}

QString text_of(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

constexpr int ERROR_STATUS = 400;

QString jitter_text(const SpeedMetrics& metrics) {
    return QString::fromStdString(shown_reading(look_of(Reading::jitter), metrics));
}

QColor band_colour(GradeBand band) {
    switch (band) {
        case GradeBand::good:
            return palette_color(Config::color("accent_success"));
        case GradeBand::needs_work:
            return palette_color(Config::color("accent_warning"));
        case GradeBand::poor:
            break;
    }
    return palette_color(Config::color("accent_error"));
}

QString band_name(GradeBand band) {
    switch (band) {
        case GradeBand::good:
            return QStringLiteral("good");
        case GradeBand::needs_work:
            return QStringLiteral("needs work");
        case GradeBand::poor:
            break;
    }
    return QStringLiteral("poor");
}

// What the card measures, then (for the latency) the spread of its connects,
// then what the value earned towards the grade.
QString metric_tooltip(const MetricCardInfo& metric, const SpeedMetrics& metrics,
                       const GradeExplanation& explanation) {
    QString tip = QString::fromUtf8(metric.measures);
    if (metric.reading == Reading::latency)
        tip += QStringLiteral("\nJitter (largest minus smallest of the three): ") + jitter_text(metrics);
    if (metric.graded_as != nullptr) {
        for (const FigureScore& figure : explanation.figures) {
            if (figure.name != metric.graded_as) continue;
            tip += QStringLiteral("\nGrade: ") + QString::fromStdString(figure.line);
            if (figure.measured) tip += QStringLiteral(", ") + band_name(figure.band);
        }
    }
    if (!is_measured(metric, metrics))
        tip = text_of(look_of(metric.reading).unmeasured_reason) + QStringLiteral("\n\n") + tip;
    return tip;
}

QString status_text(const TestResult& result) {
    QString text = QStringLiteral("HTTP ") + QString::number(result.status_code);
    if (!result.status_reason.empty()) text += QStringLiteral(" ") + QString::fromStdString(result.status_reason);
    return text;
}

// The dial leaves a third of headroom above fast results.
double gauge_max_for(double download_speed_mbps) { return std::max(100.0, 1.5 * download_speed_mbps); }

// "▲ …" reads in the success colour, "▼ …" in the error colour.
QLabel* make_comparison_label(const QString& text, QWidget* parent) {
    QColor colour = palette_color(Config::color("text_secondary"));
    if (text.startsWith(QStringLiteral("▲")))
        colour = palette_color(Config::color("accent_success"));
    else if (text.startsWith(QStringLiteral("▼")))
        colour = palette_color(Config::color("accent_error"));
    // Shortened, whole in its tooltip, rather than squeezing the URL to nothing.
    auto* label = new ElidedLabel(text, Qt::ElideRight, parent);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);  // beside the badge, whatever room it has
    label->setFont(ui_font(10, true));
    set_text_colour(label, colour);
    label->setObjectName(QStringLiteral("result_comparison"));
    return label;
}

// Between the URL and the badge.
void add_comparison(const ResultsView& view, const QString& text) {
    QWidget* card = view.url_label->parentWidget();
    QLabel* comparison = make_comparison_label(text, card);
    // Each takes the row in proportion to its whole text, so where room is
    // short both are shortened alike (the URL on its left, the comparison
    // against the badge).
    view.url_row->setStretchFactor(view.url_label, std::max(1, view.url_label->sizeHint().width()));
    view.url_row->insertSpacing(1, 12);
    view.url_row->insertWidget(2, comparison, std::max(1, comparison->sizeHint().width()), Qt::AlignVCenter);
}

// The URL card; its URL row and label go into `view`, for the comparison.
QWidget* make_url_card(const TestResult& result, QWidget* page, ResultsView& view) {
    const QColor text_secondary = palette_color(Config::color("text_secondary"));
    QFrame* url_card = make_card(page);
    url_card->setObjectName(QStringLiteral("url_card"));
    auto* url_box = column_layout(url_card, CARD_MARGINS);
    const GradeExplanation explanation = explain_grade(result.metrics, result.status_code, result.status_reason);
    if (result.status_code >= ERROR_STATUS) {
        // Said first, since it alone decides the grade. A reason phrase is the
        // server's to choose and may be any length: shortened, whole in the tooltip.
        QString answered = QStringLiteral("The server answered ") + QString::number(result.status_code);
        if (!result.status_reason.empty()) answered += QStringLiteral(" ") + QString::fromStdString(result.status_reason);
        auto* alert = new ElidedLabel(answered, Qt::ElideRight, url_card);
        alert->setObjectName(QStringLiteral("status_alert"));
        alert->setFont(ui_font(10, true));
        set_text_colour(alert, palette_color(Config::color("accent_error")));
        url_box->addWidget(alert);
        url_box->addSpacing(10);
    }
    auto* url_row = new QHBoxLayout;
    url_row->setSpacing(0);
    // Elided in the middle: the host and the end of the path are what tell
    // two long URLs apart.
    auto* url_label = new ElidedLabel(QString::fromStdString(result.url), Qt::ElideMiddle, url_card);
    url_label->setFont(ui_font(13, true));
    set_text_colour(url_label, palette_color(Config::color("accent_primary")));
    url_label->setObjectName(QStringLiteral("result_url"));
    url_row->addWidget(url_label, 1, Qt::AlignVCenter);
    const QColor grade_colour(QString::fromStdString(result.grade_color));
    QLabel* badge = make_label(QStringLiteral(" Grade ") + QString::fromStdString(result.grade) + QStringLiteral(" "),
                               ui_font(14, true), QColor(Qt::white), url_card);
    badge->setObjectName(QStringLiteral("grade_badge"));
    fill_background(badge, grade_colour);
    badge->setContentsMargins(20, 5, 20, 5);
    badge->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    badge->setToolTip(GradeDetails::text_of(explanation));
    url_row->addSpacing(10);
    url_row->addWidget(badge, 0, Qt::AlignVCenter);
    url_box->addLayout(url_row);
    view.url_row = url_row;
    view.url_label = url_label;
    url_box->addSpacing(10);

    // The status stands out when the server answered with an error; the rest
    // of the line gives way when the window is narrow.
    auto* info_row = new QHBoxLayout;
    info_row->setSpacing(0);
    QLabel* address = make_label(QStringLiteral("IP: ") + QString::fromStdString(text_or_unknown(result.ip_address)) +
                                     QStringLiteral("  •  "),
                                 ui_font(9), text_secondary, url_card);
    auto* status = new ElidedLabel(status_text(result), Qt::ElideRight, url_card);
    status->setFont(ui_font(9));
    set_text_colour(status, result.status_code >= ERROR_STATUS ? palette_color(Config::color("accent_error"))
                                                               : text_secondary);
    address->setObjectName(QStringLiteral("result_address"));
    status->setObjectName(QStringLiteral("result_status"));
    auto* facts = new ElidedLabel(QStringLiteral("  •  ") + QString::fromStdString(result.timestamp) +
                                      QStringLiteral("  •  Server: ") + QString::fromStdString(text_or_unknown(result.server_info)),
                                  Qt::ElideRight, url_card);
    facts->setFont(ui_font(9));
    set_text_colour(facts, text_secondary);
    facts->setObjectName(QStringLiteral("result_facts"));
    address->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    info_row->addWidget(address);
    info_row->addWidget(status);
    info_row->addWidget(facts, 1);
    url_box->addLayout(info_row);
    url_box->addSpacing(6);
    url_box->addWidget(new GradeDetails(explanation, QString::fromStdString(result.grade), url_card));
    return url_card;
}

SpeedometerWidget* add_gauge_card(const SpeedMetrics& metrics, QWidget* page, QVBoxLayout* column) {
    QFrame* gauge_card = make_card(page);
    gauge_card->setObjectName(QStringLiteral("gauge_card"));
    auto* gauge_box = new QVBoxLayout(gauge_card);
    gauge_box->setContentsMargins(25, 20, 25, 20);
    auto* gauge = new SpeedometerWidget(gauge_card, GAUGE_WIDTH, GAUGE_HEIGHT);
    gauge_box->addWidget(gauge, 0, Qt::AlignHCenter);
    column->addWidget(gauge_card);
    if (!metrics.download_measured) {
        gauge->set_unmeasured();
        return gauge;
    }
    // Bound to the gauge: when the view is replaced first, the call is dropped.
    const double speed = metrics.download_speed_mbps;
    QTimer::singleShot(GAUGE_DELAY_MS, gauge, [gauge, speed] { gauge->set_value(speed, gauge_max_for(speed)); });
    return gauge;
}

// A leading symbol in the emoji font with the rest of the line beside it, so
// the symbol renders as an emoji.
QHBoxLayout* symbol_line(const QString& line, const QFont& font, const QColor& colour, QWidget* parent) {
    const auto [symbol, rest] = split_leading_symbol(line);
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    if (!symbol.isEmpty()) row->addWidget(make_label(symbol, emoji_font(font.pointSize()), colour, parent));
    QLabel* text = make_label(rest, font, colour, parent);
    text->setWordWrap(true);
    row->addWidget(text, 1);
    return row;
}

QWidget* make_timeline_card(const TestResult& result, QWidget* page) {
    const TransferDetails& details = result.details;
    QFrame* card = make_card(page);
    card->setObjectName(QStringLiteral("timeline_card"));
    auto* box = column_layout(card, CARD_MARGINS);
    box->addLayout(symbol_line(QStringLiteral("⏳ Where the time went"), ui_font(12, true),
                               palette_color(Config::color("text_primary")), card));
    box->addSpacing(15);
    auto* timeline = new PhaseTimelineWidget(card);
    timeline->set_phases(details);
    box->addWidget(timeline);
    box->addSpacing(15);

    // Two columns of facts, each a name and its value.
    auto* facts = new QGridLayout;
    facts->setHorizontalSpacing(10);
    facts->setVerticalSpacing(6);
    const std::vector<ConnectionFact> all = connection_facts(details, result.metrics);
    const int rows = static_cast<int>((all.size() + 1) / 2);
    for (int i = 0; i < static_cast<int>(all.size()); ++i) {
        const int row = i % rows;
        const int column = (i / rows) * 2;
        QLabel* name = make_label(all[i].name, ui_font(10), palette_color(Config::color("text_secondary")), card);
        QLabel* value = make_label(all[i].value, ui_font(10, true), palette_color(Config::color("text_primary")), card);
        value->setObjectName(QStringLiteral("fact_") + all[i].name.toLower());
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        facts->addWidget(name, row, column);
        facts->addWidget(value, row, column + 1);
    }
    facts->setColumnStretch(1, 1);
    facts->setColumnStretch(3, 1);
    box->addLayout(facts);
    return card;
}

QWidget* make_metric_grid(const SpeedMetrics& metrics, const GradeExplanation& explanation, QWidget* page) {
    auto* grid = new QWidget(page);
    grid->setObjectName(QStringLiteral("metric_grid"));
    fill_background(grid, palette_color(Config::color("bg_secondary")));
    // One grid rather than two rows, so both rows share their column widths.
    auto* cells = new QGridLayout(grid);
    cells->setContentsMargins(5, 0, 5, 0);
    cells->setHorizontalSpacing(10);  // 5 px on either side of each card
    cells->setVerticalSpacing(10);
    int index = 0;
    for (const MetricCardInfo& metric : METRICS) {
        const ReadingLook& look = look_of(metric.reading);
        auto* card = new MetricCard(grid, text_of(look.title), metric_value(metric, metrics), text_of(look.unit),
                                    text_of(look.symbol));
        if (!is_measured(metric, metrics)) card->show_unmeasured(text_of(look.unmeasured_reason));
        if (metric.graded_as != nullptr) {
            if (const auto band = grade_band_of(metric.graded_as, metrics))
                card->show_band(band_name(*band), band_colour(*band));
        }
        card->setToolTip(metric_tooltip(metric, metrics, explanation));
        cells->addWidget(card, index / METRIC_COLUMNS, index % METRIC_COLUMNS);
        ++index;
    }
    for (int column = 0; column < METRIC_COLUMNS; ++column) cells->setColumnStretch(column, 1);
    return grid;
}

QWidget* make_recommendations_card(const std::vector<std::string>& recommendations, QWidget* page) {
    const QColor text_secondary = palette_color(Config::color("text_secondary"));
    QFrame* tips = make_card(page);
    tips->setObjectName(QStringLiteral("recommendations_card"));
    auto* tips_box = column_layout(tips, CARD_MARGINS);
    tips_box->addWidget(make_label(QStringLiteral("💡 Optimization Recommendations"), ui_font(12, true),
                                   palette_color(Config::color("text_primary")), tips),
                        0, Qt::AlignLeft);
    tips_box->addSpacing(15);
    for (const std::string& line : recommendations) {
        QHBoxLayout* row = symbol_line(QString::fromStdString(line), ui_font(10), text_secondary, tips);
        row->setContentsMargins(0, 3, 0, 3);
        tips_box->addLayout(row);
    }
    return tips;
}

void copy_to_clipboard(const QString& text) { QGuiApplication::clipboard()->setText(text); }

QWidget* make_button_row(const ResultActions& actions, const QString& summary, QWidget* page) {
    auto* buttons = new QWidget(page);
    buttons->setObjectName(QStringLiteral("button_row"));
    fill_background(buttons, palette_color(Config::color("bg_secondary")));
    // 5 px on either side of each button; a narrow window wraps them.
    auto* button_row = new FlowLayout(buttons, 10);
    button_row->setContentsMargins(5, 0, 5, 0);
    button_row->addWidget(new PrimaryButton(buttons, QStringLiteral("📊 Export Report"), actions.export_report));
    if (actions.export_har) {
        button_row->addWidget(new PrimaryButton(buttons, QStringLiteral("Export HAR"), actions.export_har));
    }
    button_row->addWidget(new PrimaryButton(buttons, QStringLiteral("📋 Copy"), [summary, copied = actions.copied] {
        copy_to_clipboard(summary);
        if (copied) copied();
    }));
    button_row->addWidget(new PrimaryButton(buttons, QStringLiteral("🔁 Test Again"), actions.test_again));
    button_row->addWidget(new PrimaryButton(buttons, QStringLiteral("🔄 New Test"), actions.new_test));
    return buttons;
}

QWidget* make_trend_card(const ResultHistory& history, QWidget* page) {
    // One test is not a trend.
    if (history.trend.size() < 2) return nullptr;
    const std::vector<TrendPoint>& trend = history.trend;
    QFrame* card = make_card(page);
    card->setObjectName(QStringLiteral("trend_card"));
    auto* box = column_layout(card, CARD_MARGINS);
    box->addWidget(make_label(QStringLiteral("📈 Trend of this URL (%1 tests)").arg(trend.size()), ui_font(12, true),
                              palette_color(Config::color("text_primary")), card),
                   0, Qt::AlignLeft);
    box->addSpacing(10);
    auto* chart = new TrendChart(card);
    chart->set_points(trend);
    box->addWidget(chart);
    return card;
}

// The cards under the trend, top to bottom. A card kept in a file of its own
// joins the page with one line here.
const ExtraCardBuilder EXTRA_CARDS[] = {
    [](const TestResult& result, QWidget* page) -> QWidget* {
        return result.page ? make_page_card(*result.page, page) : nullptr;
    },
    [](const TestResult& result, QWidget* page) -> QWidget* { return make_audits_card(run_audits(result), page); },
};

}  // namespace

std::pair<QString, QString> split_leading_symbol(const QString& line) {
    if (line.isEmpty() || line.front().unicode() < 0x80) return {QString(), line};
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, line);
    const qsizetype end = graphemes.toNextBoundary();
    if (end <= 0) return {QString(), line};
    return {line.left(end), line.mid(end)};
}

QHBoxLayout* card_title_line(const QString& line, QWidget* card) {
    const auto [symbol, rest] = split_leading_symbol(line);
    const QColor colour = palette_color(Config::color("text_primary"));
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    row->addWidget(make_label(symbol, emoji_font(12), colour, card));
    row->addWidget(make_label(rest, ui_font(12, true), colour, card));
    row->addStretch(1);
    return row;
}

QString transferred_text(std::uint64_t bytes) { return QString::fromStdString(size_text(bytes)); }

std::vector<ConnectionFact> connection_facts(const TransferDetails& details, const SpeedMetrics& metrics) {
    std::vector<ConnectionFact> facts;
    for (const ShownFact& fact : shown_facts(details, metrics))
        facts.push_back({text_of(fact.name), QString::fromStdString(fact.value)});
    return facts;
}

QString result_summary(const TestResult& result) {
    QStringList lines;
    lines << QStringLiteral("URL: ") + QString::fromStdString(result.url)
          << QStringLiteral("Grade: ") + QString::fromStdString(result.grade)
          << QStringLiteral("Status: ") + status_text(result)
          << QStringLiteral("Tested: ") + QString::fromStdString(result.timestamp)
          << QStringLiteral("IP: ") + QString::fromStdString(text_or_unknown(result.ip_address))
          << QStringLiteral("Server: ") + QString::fromStdString(text_or_unknown(result.server_info));
    for (const MetricCardInfo& metric : METRICS) {
        const ReadingLook& look = look_of(metric.reading);
        lines << text_of(look.title) + QStringLiteral(": ") +
                     QString::fromStdString(is_measured(look, result.metrics)
                                                ? reading_text(look, result.metrics.*look.value)
                                                : unmeasured_text(look));
    }
    // Where the time went, then the connection's facts (the jitter among them).
    QStringList phases;
    double total_ms = 0;
    for (const TimelinePhase& phase : timeline_phases(result.details)) {
        phases << phase_label(phase);
        total_ms += phase.ms;
    }
    if (!phases.isEmpty())
        lines << QStringLiteral("Where the time went: ") + phases.join(QStringLiteral(", ")) + QStringLiteral(" (total ") +
                     phase_ms_text(total_ms) + QStringLiteral(")");
    for (const ConnectionFact& fact : connection_facts(result.details, result.metrics))
        lines << fact.name + QStringLiteral(": ") + fact.value;
    if (!result.recommendations.empty()) {
        lines << QStringLiteral("Recommendations:");
        for (const std::string& line : result.recommendations) lines << QStringLiteral("- ") + QString::fromStdString(line);
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

ResultsView make_results_view(const TestResult& result, ResultActions actions, QWidget* parent,
                              const ResultHistory& history) {
    const QColor bg_secondary = palette_color(Config::color("bg_secondary"));
    auto* scroll = new QScrollArea(parent);
    scroll->setObjectName(QStringLiteral("results_view"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The page is as wide as the viewport, so nothing is ever off to the
    // side; it grows downwards only.
    scroll->setWidgetResizable(true);
    // Out of the tab chain: Tab goes from Start to the page's buttons, and
    // the area scrolls to whichever has the focus.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fill_background(scroll, bg_secondary);
    fill_background(scroll->viewport(), bg_secondary);

    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("results_page"));
    fill_background(page, bg_secondary);
    auto* column = column_layout(page, QMargins(5, 5, 5, 5));

    ResultsView view;
    view.page = scroll;
    view.column = column;
    column->addWidget(make_url_card(result, page, view));
    column->addSpacing(15);
    view.gauge = add_gauge_card(result.metrics, page, column);
    column->addSpacing(15);
    column->addWidget(make_metric_grid(result.metrics, explain_grade(result.metrics, result.status_code,
                                                                      result.status_reason),
                                       page));
    column->addSpacing(15);
    if (!result.recommendations.empty()) {
        column->addWidget(make_recommendations_card(result.recommendations, page));
        column->addSpacing(15);
    }
    column->addWidget(make_timeline_card(result, page));
    column->addSpacing(15);
    view.trend_index = static_cast<int>(column->count());
    for (const ExtraCardBuilder build : EXTRA_CARDS) {
        if (QWidget* card = build(result, page)) {
            column->addWidget(card);
            column->addSpacing(15);
        }
    }
    const QString summary = result_summary(result);
    column->addWidget(make_button_row(actions, summary, page));
    column->addStretch(1);
    // Bound to the view, so the shortcut goes when the view does. A focused
    // field or label with a selection still copies its own text first.
    auto* copy = new QShortcut(QKeySequence::Copy, scroll, nullptr, nullptr, Qt::WindowShortcut);
    QObject::connect(copy, &QShortcut::activated, scroll, [summary, copied = actions.copied] {
        copy_to_clipboard(summary);
        if (copied) copied();
    });

    // The area scrolls to its own Tab stops only when the focus moves
    // between them; coming from the header or the input card it would not.
    QObject::connect(qApp, &QApplication::focusChanged, scroll, [scroll, page](QWidget*, QWidget* now) {
        if (now != nullptr && page->isAncestorOf(now)) scroll->ensureWidgetVisible(now);
    });

    scroll->setWidget(page);
    add_result_history(view, history);
    return view;
}

void add_result_history(const ResultsView& view, const ResultHistory& history) {
    if (history.comparison) add_comparison(view, *history.comparison);
    if (QWidget* card = make_trend_card(history, view.column->parentWidget())) {
        view.column->insertWidget(view.trend_index, card);
        view.column->insertSpacing(view.trend_index + 1, 15);
    }
}

}  // namespace quorvane

/*
 * Builds the page card for one loaded page: a row of figures, a bar splitting the transferred
 * bytes by resource type, a warning when loading stopped at the page's bounds, and, when there are
 * resources, a waterfall under a legend of the phases it draws. The figures are derived once by
 * page_figures and feed both the row and the bar. Each resource becomes a waterfall row carrying a
 * rich-text tooltip from resource_tooltip, and the same rows decide which legend entries appear.
 * load_time_text and resource_tooltip are also used on their own.
 */
#include "ui/page_card.h"

#include "core/config.h"
#include "core/format.h"
#include "core/page_figures.h"
#include "core/transfer_phases.h"
#include "graphics/legend_widget.h"
#include "graphics/phase_timeline_geometry.h"
#include "graphics/stacked_bar_widget.h"
#include "graphics/waterfall_geometry.h"
#include "graphics/waterfall_widget.h"
#include "ui/results_view.h"
#include "ui/ui_style.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QStringList>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <set>
#include <string_view>

namespace quorvane {

namespace {

struct TypeLook {
    ResourceType type;
    const char* label;
    std::string_view colour;
};

// In the order of ALL_RESOURCE_TYPES; neighbours in the bar differ clearly.
constexpr std::array<TypeLook, 7> TYPE_LOOKS{{
    {ResourceType::document, "HTML", Config::color("accent_primary")},
    {ResourceType::stylesheet, "CSS", Config::color("accent_info")},
    {ResourceType::script, "Scripts", Config::color("accent_warning")},
    {ResourceType::image, "Images", Config::color("accent_success")},
    {ResourceType::font, "Fonts", Config::color("accent_secondary")},
    {ResourceType::icon, "Icons", Config::color("text_light")},
    {ResourceType::other, "Other", Config::color("text_secondary")},
}};
// The assertion makes adding a resource type without a look fail to compile.
static_assert(TYPE_LOOKS.size() == ALL_RESOURCE_TYPES.size());

// A linear search over seven entries; a type not in the table falls back to the last entry,
// "Other".
const TypeLook& look_of(ResourceType type) {
    for (const TypeLook& look : TYPE_LOOKS)
        if (look.type == type) return look;
    return TYPE_LOOKS.back();
}

constexpr double MS_PER_S = 1000;
constexpr int FIGURE_GAP = 32;

// plural(1, "request", "requests") gives "1 request"; 0 and 2 take the plural form.
QString plural(int count, const char* one, const char* many) {
    return QString::number(count) + QLatin1Char(' ') + QString::fromUtf8(count == 1 ? one : many);
}

// A figure as large text over its caption.
QLabel* add_figure(QHBoxLayout* row, const QString& value, const QString& caption, const QColor& colour,
                   const QString& name, QWidget* card) {
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    QLabel* value_label = make_label(value, ui_font(16, true), colour, card);
    value_label->setObjectName(name);
    column->addWidget(value_label);
    column->addWidget(make_label(caption, ui_font(9), palette_color(Config::color("text_secondary")), card));
    row->addLayout(column);
    // Each figure is followed by the same gap; the row ends in a stretch, so the figures stay
    // packed to the left.
    row->addSpacing(FIGURE_GAP);
    return value_label;
}

QHBoxLayout* make_figures_row(const PageFigures& figures, QWidget* card) {
    const QColor text_primary = palette_color(Config::color("text_primary"));
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    QLabel* requests = add_figure(row, QString::number(figures.requests), QStringLiteral("Requests"), text_primary,
                                  QStringLiteral("page_requests"), card);
    requests->setToolTip(QStringLiteral("The document included; %1 from other sites")
                             .arg(figures.third_party_requests));
    QLabel* weight = add_figure(row, transferred_text(figures.network_bytes), QStringLiteral("Transferred"),
                                text_primary, QStringLiteral("page_weight"), card);
    weight->setToolTip(QStringLiteral("%1 after decoding").arg(transferred_text(figures.decoded_bytes)));
    QLabel* load = add_figure(row, load_time_text(figures.network_load_ms), QStringLiteral("Network load time"),
                              text_primary, QStringLiteral("page_load_time"), card);
    load->setToolTip(QStringLiteral("From the document's request to the last byte of the last resource"));
    QLabel* origins = add_figure(row, QString::number(figures.origins), QStringLiteral("Origins"), text_primary,
                                 QStringLiteral("page_origins"), card);
    origins->setToolTip(plural(figures.connections, "connection", "connections") + QStringLiteral(" used"));
    // The failed count only appears when some request failed, so a page without failures shows
    // four figures.
    if (figures.failed_requests > 0)
        add_figure(row, QString::number(figures.failed_requests), QStringLiteral("Failed"),
                   palette_color(Config::color("accent_error")), QStringLiteral("page_failed"), card);
    row->addStretch(1);
    return row;
}

StackedBarWidget* make_weight_bar(const PageFigures& figures, QWidget* card) {
    std::vector<BarPart> parts;
    QStringList lines;
    // A type with no requests is left out of both the tooltip and the bar; one with requests but
    // no network bytes is listed in the tooltip and gets no part in the bar.
    for (const TypeLook& look : TYPE_LOOKS) {
        const TypeFigures& type = figures.of(look.type);
        if (type.requests == 0) continue;
        const QString label = QString::fromUtf8(look.label);
        lines << QStringLiteral("%1: %2, %3 (%4 decoded)")
                     .arg(label, plural(type.requests, "request", "requests"), transferred_text(type.network_bytes),
                          transferred_text(type.decoded_bytes));
        if (type.network_bytes == 0) continue;
        parts.push_back({label + QLatin1Char(' ') + transferred_text(type.network_bytes),
                         static_cast<double>(type.network_bytes), look.colour});
    }
    auto* bar = new StackedBarWidget(card);
    bar->setObjectName(QStringLiteral("page_weight_bar"));
    bar->set_parts(std::move(parts));
    bar->setToolTip(lines.join(QLatin1Char('\n')));
    return bar;
}

// The colours the waterfall uses, named: queueing and each phase that occurs.
LegendWidget* make_phase_legend(const std::vector<WaterfallRow>& rows, QWidget* card) {
    // Phase names are gathered across every row, so one resource with a phase is enough to list
    // that phase.
    bool queued = false;
    std::set<QString> seen;
    for (const WaterfallRow& row : rows) {
        queued = queued || row.queued_ms > 0;
        for (const TimelinePhase& phase : row.phases) seen.insert(phase.name);
    }
    std::vector<LegendEntry> entries;
    if (queued) entries.push_back({QStringLiteral("Queued"), Config::color("text_light"), true});
    // Entries follow the order of TRANSFER_PHASES, not the order the phases were met in, and names
    // are matched by text.
    for (const TransferPhase& phase : TRANSFER_PHASES) {
        const QString name = to_qstring(phase.name);
        if (seen.count(name) > 0) entries.push_back({name, phase.colour});
    }
    auto* legend = new LegendWidget(card);
    legend->setObjectName(QStringLiteral("page_phase_legend"));
    legend->set_entries(std::move(entries));
    return legend;
}

// A tooltip keeps its lines whole, so a long URL is cut into lines of its
// own, never between the halves of a surrogate pair.
constexpr qsizetype URL_LINE_LENGTH = 90;

// A 200-character URL gives lines of 90, 90 and 20; if a line would end on a high surrogate, that
// line takes 89 and the pair starts the next one. Each line is escaped on its own, so the joining
// <br> stays markup.
QString url_lines(const std::string& url) {
    const QString text = QString::fromStdString(url);
    QStringList lines;
    qsizetype from = 0;
    while (from < text.size()) {
        qsizetype length = std::min(URL_LINE_LENGTH, text.size() - from);
        if (from + length < text.size() && text.at(from + length - 1).isHighSurrogate()) --length;
        lines << text.mid(from, length).toHtmlEscaped();
        from += length;
    }
    return lines.join(QStringLiteral("<br>"));
}

}  // namespace

// 999.4 ms stays in milliseconds, 999.5 ms is already shown in seconds, and 1534 ms is formatted
// from 1.534 with two decimals.
QString load_time_text(double ms) {
    // 999.6 would read "1000 ms"; from there seconds.
    if (ms < MS_PER_S - 0.5) return phase_ms_text(ms);
    return QString::fromStdString(format_fixed(ms / MS_PER_S, 2)) + QStringLiteral(" s");
}

// The tooltip is rich text, so every text that comes from the page (URLs, encoding, error) is
// escaped before it goes in; the final URL is shown only when it differs from the requested one.
QString resource_tooltip(const PageResource& resource) {
    QStringList lines;
    lines << QStringLiteral("<b>%1</b>").arg(url_lines(resource.url));
    if (!resource.final_url.empty() && resource.final_url != resource.url)
        lines << QStringLiteral("→ %1 (%2)").arg(url_lines(resource.final_url),
                                                plural(resource.redirect_count, "redirect", "redirects"));

    QStringList facts{QString::fromUtf8(look_of(resource.type).label)};
    // A status of zero is left out.
    if (resource.status_code > 0) facts << QStringLiteral("HTTP %1").arg(resource.status_code);
    if (!resource.http_version.empty()) facts << QString::fromStdString(resource.http_version);
    QString size = transferred_text(resource.network_bytes);
    // The decoded size is added only when an encoding is named.
    if (!resource.content_encoding.empty())
        size += QStringLiteral(" (%1 %2)")
                    .arg(transferred_text(resource.decoded_bytes),
                         QString::fromStdString(resource.content_encoding).toHtmlEscaped());
    facts << size;
    lines << facts.join(QStringLiteral(" · "));

    lines << QStringLiteral("Started at %1, took %2")
                 .arg(load_time_text(resource.start_ms), load_time_text(resource_duration_ms(resource)));
    QStringList phases;
    if (resource.queued_ms > 0) phases << QStringLiteral("Queued ") + phase_ms_text(resource.queued_ms);
    for (const TimelinePhase& phase : resource_phases(resource)) phases << phase_label(phase);
    if (!phases.isEmpty()) lines << phases.join(QStringLiteral(" · "));

    if (!resource.remote_ip.empty()) {
        const QString ip = QString::fromStdString(resource.remote_ip);
        // An IPv6 address is bracketed so the port after it cannot be read as part of the address,
        // as in [2001:db8::1]:443.
        const QString address = ip.contains(QLatin1Char(':')) ? QStringLiteral("[") + ip + QStringLiteral("]") : ip;
        lines << QStringLiteral("%1 connection to %2:%3")
                     .arg(resource.reused_connection ? QStringLiteral("Reused") : QStringLiteral("New"), address)
                     .arg(resource.remote_port);
    }
    if (!resource.initiator.empty())
        lines << QStringLiteral("From %1").arg(url_lines(resource.initiator));
    if (!resource.error.empty()) {
        lines << QStringLiteral("<span style=\"color:%1\">%2</span>")
                     .arg(to_qstring(Config::color("accent_error")),
                          QString::fromStdString(resource.error).toHtmlEscaped());
    }
    // white-space:pre keeps each line from wrapping, which is why long URLs were already split
    // into lines of their own.
    return QStringLiteral("<p style=\"white-space:pre\">") + lines.join(QStringLiteral("<br>")) +
           QStringLiteral("</p>");
}

QWidget* make_page_card(const PageResult& page, QWidget* parent) {
    const PageFigures figures = page_figures(page);
    QFrame* card = make_card(parent);
    card->setObjectName(QStringLiteral("page_card"));
    auto* box = column_layout(card, CARD_MARGINS);
    box->addLayout(card_title_line(QStringLiteral("📄 Page"), card));
    box->addSpacing(15);
    box->addLayout(make_figures_row(figures, card));
    box->addSpacing(15);
    box->addWidget(make_weight_bar(figures, card));

    // The bounds are listed as given, joined by commas, in a wrapping warning line.
    if (!page.cut_off.empty()) {
        QStringList bounds;
        for (const std::string& bound : page.cut_off) bounds << QString::fromStdString(bound);
        QLabel* cut = make_label(QStringLiteral("Stopped at the page's bounds (%1): what lies beyond is not shown")
                                     .arg(bounds.join(QStringLiteral(", "))),
                                 ui_font(9), palette_color(Config::color("accent_warning")), card);
        cut->setObjectName(QStringLiteral("page_cut_off"));
        cut->setWordWrap(true);
        box->addSpacing(8);
        box->addWidget(cut);
    }

    // Without a single record (the document's own is always first) there is no time to draw.
    if (page.resources.empty()) return card;
    std::vector<WaterfallRow> rows;
    rows.reserve(page.resources.size());
    // Rows keep the order of page.resources.
    for (const PageResource& resource : page.resources) {
        WaterfallRow row = waterfall_row(resource);
        row.tooltip = resource_tooltip(resource);
        rows.push_back(std::move(row));
    }
    box->addSpacing(20);
    // The legend sits beside the heading while there is room, and wraps under it.
    auto* heading = new QHBoxLayout;
    heading->setSpacing(0);
    QLabel* title = make_label(QStringLiteral("Waterfall"), ui_font(10, true),
                               palette_color(Config::color("text_primary")), card);
    title->setFixedHeight(static_cast<int>(LEGEND_ROW_HEIGHT));  // on the legend's first line
    title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    heading->addWidget(title, 0, Qt::AlignTop);
    heading->addSpacing(24);
    heading->addWidget(make_phase_legend(rows, card), 1);
    box->addLayout(heading);
    box->addSpacing(6);
    auto* waterfall = new WaterfallWidget(card);
    waterfall->setObjectName(QStringLiteral("page_waterfall"));
    // The network load time is given along with the rows; the widget's use of it is not shown
    // here.
    waterfall->set_rows(std::move(rows), figures.network_load_ms);
    box->addWidget(waterfall);
    return card;
}

}  // namespace quorvane

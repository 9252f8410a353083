// The "📄 Page" card and its waterfall on the results view: shown for a result
// that carries its page, absent otherwise.

#include <gtest/gtest.h>

#include "core/config.h"
#include "core/page_figures.h"
#include "graphics/legend_widget.h"
#include "graphics/paint_toolbox.h"
#include "graphics/stacked_bar_widget.h"
#include "graphics/trend_chart.h"
#include "graphics/waterfall_widget.h"
#include "history/history.h"
#include "sample_page.h"
#include "ui/page_card.h"
#include "ui/quorvane_app.h"
#include "ui/results_view.h"
#include "ui/ui_style.h"
#include "ui/window_geometry.h"
#include "ui_test_support.h"

#include <QHelpEvent>
#include <QLabel>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QToolTip>

#include <memory>

namespace quorvane {
namespace {

using ui_test::only_view;
using ui_test::sample_page;
using ui_test::wait_until;

TestResult result_with(std::optional<PageResult> page) {
    SpeedMetrics m;
    m.download_speed_mbps = 48.7;
    m.latency_ms = 23.4;
    m.page_size_mb = 0.01;
    m.ttfb_ms = 182.6;
    m.dns_time_ms = 12.3;
    m.total_time_ms = 412.9;
    TestResult result("https://www.example.com/", "2026-01-02 03:04:05", "93.184.216.34", 200, m, "B", "#6366F1",
                      "ExampleServer/1.0", {"⚡ Consider upgrading hosting or using a CDN"});
    result.status_reason = "OK";
    result.page = std::move(page);
    return result;
}

QString label_text(const QWidget* root, const char* name) {
    const auto* label = root->findChild<QLabel*>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("(none)");
}

class PageCardTest : public ::testing::Test {
protected:
    void SetUp() override { app = std::make_unique<QuorvaneApp>(); }
    QWidget* view() const { return only_view(app->parts().results_frame); }

    std::unique_ptr<QuorvaneApp> app;
};

TEST_F(PageCardTest, AResultWithItsPageShowsTheCardAndTheWaterfall) {
    const PageResult page = sample_page();
    app->display_results(result_with(page));
    ASSERT_NE(view(), nullptr);
    const auto* card = view()->findChild<QWidget*>(QStringLiteral("page_card"));
    ASSERT_NE(card, nullptr);
    EXPECT_NE(ui_test::find_label(card, QStringLiteral(" Page")), nullptr);
    EXPECT_NE(ui_test::find_label(card, QStringLiteral("📄")), nullptr);

    EXPECT_EQ(label_text(card, "page_requests"), QStringLiteral("22"));
    EXPECT_EQ(label_text(card, "page_weight"), transferred_text(page_figures(page).network_bytes));
    EXPECT_EQ(label_text(card, "page_load_time"), QStringLiteral("624 ms"));
    EXPECT_EQ(label_text(card, "page_origins"), QStringLiteral("3"));
    const auto* failed = card->findChild<QLabel*>(QStringLiteral("page_failed"));
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->text(), QStringLiteral("2"));
    EXPECT_EQ(ui_test::text_colour(failed), palette_color(Config::color("accent_error")));

    // Weight by type: a part for every type that brought bytes, in the bar and its legend.
    const auto* bar = card->findChild<StackedBarWidget*>(QStringLiteral("page_weight_bar"));
    ASSERT_NE(bar, nullptr);
    std::vector<QString> parts;
    double total = 0;
    for (const BarPart& part : bar->parts()) {
        parts.push_back(part.label);
        total += part.value;
    }
    const PageFigures figures = page_figures(page);
    EXPECT_EQ(parts, (std::vector<QString>{
                         QStringLiteral("HTML ") + transferred_text(figures.of(ResourceType::document).network_bytes),
                         QStringLiteral("CSS ") + transferred_text(figures.of(ResourceType::stylesheet).network_bytes),
                         QStringLiteral("Scripts ") + transferred_text(figures.of(ResourceType::script).network_bytes),
                         QStringLiteral("Images ") + transferred_text(figures.of(ResourceType::image).network_bytes),
                         QStringLiteral("Fonts ") + transferred_text(figures.of(ResourceType::font).network_bytes),
                         QStringLiteral("Icons ") + transferred_text(figures.of(ResourceType::icon).network_bytes),
                     }));
    EXPECT_EQ(total, static_cast<double>(figures.network_bytes));

    // One row per resource, in the page's order, failed ones marked.
    const auto* waterfall = card->findChild<WaterfallWidget*>(QStringLiteral("page_waterfall"));
    ASSERT_NE(waterfall, nullptr);
    ASSERT_EQ(waterfall->rows().size(), page.resources.size());
    for (std::size_t i = 0; i < page.resources.size(); ++i) {
        SCOPED_TRACE(page.resources[i].url);
        const WaterfallRow& row = waterfall->rows()[i];
        EXPECT_TRUE(page.resources[i].url.ends_with(row.name.toStdString()));
        EXPECT_EQ(row.failed, resource_failed(page.resources[i]));
        EXPECT_TRUE(row.tooltip.contains(QString::fromStdString(page.resources[i].url)));
    }
    EXPECT_TRUE(waterfall->rows()[15].failed);  // the 404
    EXPECT_TRUE(waterfall->rows()[16].failed);  // refused
    EXPECT_FALSE(waterfall->rows()[0].failed);
    EXPECT_EQ(view()->findChild<QLabel*>(QStringLiteral("page_cut_off")), nullptr);

    // The legend names the queueing and each phase that occurs, in the order they happen.
    const auto* legend = card->findChild<LegendWidget*>(QStringLiteral("page_phase_legend"));
    ASSERT_NE(legend, nullptr);
    std::vector<QString> names;
    for (const LegendEntry& entry : legend->entries()) names.push_back(entry.label);
    EXPECT_EQ(names, (std::vector<QString>{QStringLiteral("Queued"), QStringLiteral("Lookup"), QStringLiteral("Connect"),
                                           QStringLiteral("TLS"), QStringLiteral("Server wait"),
                                           QStringLiteral("Download")}));
}

TEST_F(PageCardTest, AResultWithoutItsPageShowsNeither) {
    app->display_results(result_with(std::nullopt));
    ASSERT_NE(view(), nullptr);
    EXPECT_EQ(view()->findChild<QWidget*>(QStringLiteral("page_card")), nullptr);
    EXPECT_EQ(view()->findChild<WaterfallWidget*>(), nullptr);
    EXPECT_EQ(view()->findChild<StackedBarWidget*>(), nullptr);

    // A page shown before goes with its view.
    app->display_results(result_with(sample_page()));
    ASSERT_NE(view()->findChild<WaterfallWidget*>(), nullptr);
    app->display_results(result_with(std::nullopt));
    EXPECT_EQ(view()->findChild<WaterfallWidget*>(), nullptr);
}

// At the window's narrowest the card keeps to the page's width: the page
// never grows sideways, and every figure and the whole waterfall stay in view.
TEST_F(PageCardTest, FitsTheWindowAtItsMinimumWidth) {
    app->parts().root->resize(MINIMUM_WINDOW_SIZE);
    app->parts().root->show();
    app->display_results(result_with(sample_page()));
    QApplication::processEvents();
    auto* scroll = qobject_cast<QScrollArea*>(view());
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(scroll->widget()->width(), scroll->viewport()->width());
    const auto* card = view()->findChild<QWidget*>(QStringLiteral("page_card"));
    ASSERT_NE(card, nullptr);
    EXPECT_LE(card->geometry().right(), scroll->widget()->width());
    for (const char* name : {"page_requests", "page_weight", "page_load_time", "page_origins", "page_failed"}) {
        const auto* label = card->findChild<QLabel*>(QString::fromLatin1(name));
        ASSERT_NE(label, nullptr) << name;
        EXPECT_LE(label->mapTo(card, QPoint(label->width(), 0)).x(), card->width()) << name;
        EXPECT_GE(label->width(), label->sizeHint().width()) << name << " is squeezed";
    }
    const auto* waterfall = card->findChild<WaterfallWidget*>();
    ASSERT_NE(waterfall, nullptr);
    EXPECT_LE(waterfall->mapTo(card, QPoint(waterfall->width(), 0)).x(), card->width());
    EXPECT_GT(waterfall->current_layout().plot_right - waterfall->current_layout().plot_left, 150);
    // The phase legend wraps, and every one of its rows is shown.
    const auto* legend = card->findChild<LegendWidget*>(QStringLiteral("page_phase_legend"));
    ASSERT_NE(legend, nullptr);
    EXPECT_GT(legend->heightForWidth(legend->width()), static_cast<int>(LEGEND_ROW_HEIGHT));
    EXPECT_GE(legend->height(), legend->heightForWidth(legend->width()));
}

// After the six figures and the trend, before the buttons.
TEST(PageCard, ComesAfterTheMetricGridAndTheTrend) {
    QWidget parent;
    ResultHistory history;
    history.trend = {{1767225600, 40.0, 190.0}, {1767312000, 48.7, 182.6}};
    const ResultsView view = make_results_view(result_with(sample_page()), {}, &parent, history);
    parent.resize(1100, 750);
    view.page->resize(1100, 750);
    view.page->show();
    QApplication::processEvents();
    const auto y_of = [&](const char* name) {
        const auto* widget = view.page->findChild<QWidget*>(QString::fromLatin1(name));
        return widget ? widget->mapTo(view.page, QPoint(0, 0)).y() : -1;
    };
    ASSERT_GE(y_of("metric_grid"), 0);
    ASSERT_GE(y_of("trend_card"), 0);
    ASSERT_GE(y_of("page_card"), 0);
    EXPECT_GT(y_of("page_card"), y_of("metric_grid"));
    EXPECT_GT(y_of("page_card"), y_of("trend_card"));
    EXPECT_LT(y_of("page_card"), y_of("button_row"));
}

TEST_F(PageCardTest, ACleanPageHasNoFailedFigureAndACutPageSaysWhere) {
    PageResult page = sample_page();
    page.resources.resize(8);  // the document, its stylesheets, scripts, fonts and the hero image
    app->display_results(result_with(page));
    EXPECT_EQ(view()->findChild<QLabel*>(QStringLiteral("page_failed")), nullptr);
    EXPECT_EQ(label_text(view(), "page_requests"), QStringLiteral("8"));

    page.cut_off = {"300 resources", "60 s"};
    app->display_results(result_with(page));
    const QString cut = label_text(view(), "page_cut_off");
    EXPECT_TRUE(cut.contains(QStringLiteral("300 resources, 60 s"))) << cut.toStdString();

    // No records at all: the figures say so, and there is no waterfall of nothing.
    app->display_results(result_with(PageResult{}));
    ASSERT_NE(view()->findChild<QWidget*>(QStringLiteral("page_card")), nullptr);
    EXPECT_EQ(label_text(view(), "page_requests"), QStringLiteral("0"));
    EXPECT_EQ(view()->findChild<WaterfallWidget*>(), nullptr);
}

TEST_F(PageCardTest, HoveringARowShowsThatResourcesTooltip) {
    app->parts().root->resize(1100, 750);
    app->parts().root->show();
    app->display_results(result_with(sample_page()));
    auto* waterfall = view()->findChild<WaterfallWidget*>(QStringLiteral("page_waterfall"));
    ASSERT_NE(waterfall, nullptr);
    const QPoint third_row(40, WaterfallWidget::AXIS_HEIGHT + 2 * 22 + 11);
    ASSERT_EQ(waterfall->row_under(third_row), std::optional<std::size_t>(2));
    QHelpEvent help(QEvent::ToolTip, third_row, waterfall->mapToGlobal(third_row));
    QApplication::sendEvent(waterfall, &help);
    EXPECT_TRUE(wait_until([] { return QToolTip::isVisible(); }));
    EXPECT_EQ(QToolTip::text(), waterfall->rows()[2].tooltip);
    EXPECT_TRUE(QToolTip::text().contains(QStringLiteral("https://www.example.com/css/fonts.css")));
    QToolTip::hideText();
}

// What a row's tooltip tells, and that a URL's markup stays characters.
TEST(PageCard, ResourceTooltipTellsUrlStatusSizeTimingAndConnection) {
    const PageResult page = sample_page();
    const QString css = resource_tooltip(page.resources[1]);
    for (const char* part : {"https://www.example.com/css/main.css", "CSS", "HTTP 200", "HTTP/2", "18 KB (94 KB br)",
                             "Started at 236 ms, took 60 ms", "Queued 0.4 ms", "Server wait 38 ms", "Download 22 ms",
                             "Reused connection to 93.184.216.34:443", "From https://www.example.com/"}) {
        EXPECT_TRUE(css.contains(QString::fromUtf8(part))) << part << " in " << css.toStdString();
    }
    EXPECT_FALSE(css.contains(QStringLiteral("Lookup")));  // reused: no lookup

    const QString refused = resource_tooltip(page.resources[16]);
    EXPECT_TRUE(refused.contains(QStringLiteral("Connection refused")));
    EXPECT_TRUE(refused.contains(to_qstring(Config::color("accent_error"))));
    EXPECT_FALSE(refused.contains(QStringLiteral("HTTP 0")));

    PageResource odd = page.resources[1];
    odd.url = "https://www.example.com/<b>x</b>.css";
    odd.remote_ip = "2001:db8::5";
    const QString escaped = resource_tooltip(odd);
    EXPECT_FALSE(escaped.contains(QStringLiteral("<b>x</b>")));
    EXPECT_TRUE(escaped.contains(QStringLiteral("&lt;b&gt;x&lt;/b&gt;")));
    EXPECT_TRUE(escaped.contains(QStringLiteral("[2001:db8::5]:443")));

    // A long URL comes in lines of its own, whole when they are put together.
    PageResource long_url = page.resources[1];
    // The rocket's two UTF-16 halves fall on either side of the first line's end.
    long_url.url = "https://www.example.com/search?q=" + std::string(56, 'x') + "\xF0\x9F\x9A\x80" + std::string(250, 'y');
    QString shown = resource_tooltip(long_url);
    shown.remove(QStringLiteral("<p style=\"white-space:pre\">")).remove(QStringLiteral("</p>"));
    const QStringList lines = shown.split(QStringLiteral("<br>"));
    QString url;
    for (const QString& line : lines) {
        EXPECT_LE(line.size(), 100) << line.toStdString();
        if (!line.isEmpty()) {
            EXPECT_FALSE(line.back().isHighSurrogate()) << line.toStdString();
        }
        if (line.startsWith(QStringLiteral("<b>")) || (!url.isEmpty() && !url.endsWith(QStringLiteral("</b>"))))
            url += line;
    }
    EXPECT_EQ(url, QStringLiteral("<b>") + QString::fromStdString(long_url.url) + QStringLiteral("</b>"));
}

TEST(PageCard, LoadTimeReadsInMillisecondsThenSeconds) {
    const struct {
        double ms;
        const char* text;
    } cases[] = {{0.4, "0.4 ms"}, {623.7, "624 ms"}, {999.4, "999 ms"}, {999.6, "1.00 s"}, {2346, "2.35 s"},
                 {61000, "61.00 s"}};
    for (const auto& c : cases) EXPECT_EQ(load_time_text(c.ms), QString::fromLatin1(c.text)) << c.ms;
}

// A test that loaded its page puts the page's network load time on the
// URL's trend, beside its download speed and TTFB.
TEST(PageCard, AFinishedTestsNetworkLoadTimeIsOnTheTrend) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QuorvaneApp app({}, dir.path() + QStringLiteral("/history.sqlite"));
    app.history().add(HistoryEntry::completed(result_with(std::nullopt), 1000));
    app.history().wait_until_idle();

    app.display_results(result_with(sample_page()));
    // The trend joins the result once the history has answered.
    const auto trend = [&] { return only_view(app.parts().results_frame)->findChild<TrendChart*>(); };
    ASSERT_TRUE(wait_until([&] { return trend() != nullptr; }));
    const auto* chart = trend();
    ASSERT_EQ(chart->points().size(), 2u);
    EXPECT_EQ(chart->points()[0].network_load_ms, std::nullopt);  // that test read its document only
    EXPECT_EQ(chart->points()[1].network_load_ms, page_figures(sample_page()).network_load_ms);
    EXPECT_EQ(chart->points()[1].ttfb_ms, 182.6);
}

}  // namespace
}  // namespace quorvane

// The results view of a known result, the gauge's delayed start and "New Test".

#include <gtest/gtest.h>

#include "core/config.h"
#include "graphics/phase_timeline_widget.h"
#include "graphics/speedometer_widget.h"
#include "graphics/paint_toolbox.h"
#include "core/speed_tester.h"
#include "ui/elided_label.h"
#include "ui/metric_card.h"
#include "ui/primary_button.h"
#include "ui/quorvane_app.h"
#include "ui/results_view.h"
#include "ui_test_support.h"

#include <QLineEdit>
#include <QProgressBar>
#include <QClipboard>
#include <QKeyEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace quorvane {
namespace {

using namespace std::chrono_literals;
using ui_test::find_label;
using ui_test::only_view;
using ui_test::wait_until;

// Builds the result most tests show. The defaults sit on rounding edges so each card's rounding is
// tested: 12.25 Mbps shows as 12.2, and 1,572,864 bytes as 1.50 MB.
TestResult known_result(double download_mbps = 12.25, std::vector<std::string> recommendations = {}) {
    SpeedMetrics m;
    m.download_speed_mbps = download_mbps;
    m.latency_ms = 0.0;                       // every probe failed
    m.page_size_mb = 1572864.0 / 1048576.0;  // 1,572,864 bytes
    m.ttfb_ms = 0.35;                         // just below 0.35 as a double: 0.3
    m.dns_time_ms = 2.25;                     // an exact tie: 2.2
    m.total_time_ms = 123.5;                  // an exact tie: 124
    TestResult result("https://example.test/page", "2026-01-02 03:04:05", "192.0.2.7", 200, m, "B", "#6366F1",
                      "ExampleServer/1.0", std::move(recommendations));
    result.status_reason = "OK";
    return result;
}

// The whole info line as read from left to right.
QString info_line(const QWidget* view) {
    // Three labels are found by object name; if any is missing the result is empty and cannot
    // equal an expected line.
    const auto* address = view->findChild<QLabel*>(QStringLiteral("result_address"));
    const auto* status = view->findChild<ElidedLabel*>(QStringLiteral("result_status"));
    const auto* facts = view->findChild<ElidedLabel*>(QStringLiteral("result_facts"));
    if (address == nullptr || status == nullptr || facts == nullptr) return QString();
    // Uses the full texts of the two ElidedLabels rather than their shown texts, so the result
    // does not depend on window width.
    return address->text() + status->full_text() + facts->full_text();
}

// Exact-text search over every PrimaryButton below `root`; nullptr when none matches.
PrimaryButton* find_button(const QWidget* root, const QString& text) {
    for (PrimaryButton* button : root->findChildren<PrimaryButton*>())
        if (button->text() == text) return button;
    return nullptr;
}

class ResultsViewTest : public ::testing::Test {
protected:
    // The window is built with no engine argument; these tests call display_results and the like
    // directly, so no test is started.
    void SetUp() override { app = std::make_unique<QuorvaneApp>(); }
    // Looked up afresh on each call, because display_results and reset_test replace the view in
    // the results frame.
    QWidget* view() const { return only_view(app->parts().results_frame); }

    std::unique_ptr<QuorvaneApp> app;
};

TEST_F(ResultsViewTest, UrlCardShowsAddressGradeAndFacts) {
    app->display_results(known_result());
    ASSERT_NE(view(), nullptr);
    EXPECT_EQ(view()->objectName(), QStringLiteral("results_view"));

    auto* url = view()->findChild<ElidedLabel*>(QStringLiteral("result_url"));
    ASSERT_NE(url, nullptr);
    EXPECT_EQ(url->full_text(), QStringLiteral("https://example.test/page"));
    // The URL is drawn in the palette's accent_primary colour.
    EXPECT_EQ(ui_test::text_colour(url), palette_color(Config::color("accent_primary")));

    auto* badge = view()->findChild<QLabel*>(QStringLiteral("grade_badge"));
    ASSERT_NE(badge, nullptr);
    // The badge text carries one space on each side of "Grade B".
    EXPECT_EQ(badge->text(), QStringLiteral(" Grade B "));
    EXPECT_EQ(badge->palette().color(QPalette::Window), QColor(QStringLiteral("#6366F1")));
    EXPECT_EQ(ui_test::text_colour(badge), QColor(Qt::white));

    auto* facts = view()->findChild<ElidedLabel*>(QStringLiteral("result_facts"));
    ASSERT_NE(facts, nullptr);
    // Fields are joined by a U+2022 bullet with two spaces on each side, and the status comes
    // straight after the IP.
    EXPECT_EQ(info_line(view()),
              QString::fromUtf8("IP: 192.0.2.7  \u2022  HTTP 200 OK  \u2022  2026-01-02 03:04:05  \u2022  Server: ExampleServer/1.0"));
}

// The status follows the IP on every result, and stands out in the error
// colour when the server answered with an error.
TEST_F(ResultsViewTest, InfoLineCarriesTheStatusInTheErrorColourFrom400) {
    // 399 is the last code shown in the secondary colour and 400 the first in the error colour;
    // 204 with an empty reason shows the code alone.
    const struct {
        int code;
        const char* reason;
        const char* shown;
        bool error;
    } cases[] = {
        {200, "OK", "HTTP 200 OK", false},          {204, "", "HTTP 204", false},
        {399, "Odd", "HTTP 399 Odd", false},        {400, "Bad Request", "HTTP 400 Bad Request", true},
        {404, "Not Found", "HTTP 404 Not Found", true}, {503, "Service Unavailable", "HTTP 503 Service Unavailable", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        TestResult result = known_result();
        result.status_code = c.code;
        result.status_reason = c.reason;
        app->display_results(result);
        auto* status = view()->findChild<ElidedLabel*>(QStringLiteral("result_status"));
        ASSERT_NE(status, nullptr);
        EXPECT_EQ(status->full_text(), QString::fromUtf8(c.shown));
        EXPECT_EQ(ui_test::text_colour(status),
                  palette_color(c.error ? Config::color("accent_error") : Config::color("text_secondary")));
        // The status always sits right after the IP and its separator, whatever the code.
        EXPECT_TRUE(info_line(view()).startsWith(QStringLiteral("IP: 192.0.2.7  \u2022  ") + QString::fromUtf8(c.shown)));
    }
}

// Sets latency and TTFB, then takes grade and colour from SpeedTester::calculate_grade, so the
// badge agrees with the figures.
TestResult graded_result(double download_mbps, double latency_ms, double ttfb_ms) {
    TestResult result = known_result(download_mbps);
    result.metrics.latency_ms = latency_ms;
    result.metrics.ttfb_ms = ttfb_ms;
    const auto [grade, colour] = SpeedTester::calculate_grade(result.metrics);
    result.grade = grade;
    result.grade_color = colour;
    return result;
}

// The badge's tooltip and the line under the info line give the points each
// figure earned; the line opens on a click and closes on the next.
TEST_F(ResultsViewTest, TheGradeExplainsItself) {
    // The window is shown so isVisible() on the details lines reflects what is on screen.
    app->parts().root->show();
    TestResult scaled = graded_result(25, 0, 250);
    // Latency not measured leaves download and TTFB: 30 + 20 = 50 of 70 in the expected lines; the
    // grade B is set by hand to match them.
    scaled.metrics.latency_measured = false;
    scaled.grade = "B";
    const struct {
        const char* name;
        TestResult result;
        const char* toggle;
        std::vector<const char*> lines;
    } cases[] = {
        {"all measured", graded_result(84.1, 12, 50), "Why grade A+?",
         {"Download 84.1 Mbps: 40 of 40 (over 50)", "Latency 12.0 ms: 30 of 30 (under 20)",
          "TTFB 50.0 ms: 30 of 30 (under 100)", "Score 100 of 100: A+"}},
        {"latency not measured", scaled, "Why grade B?",
         {"Download 25.0 Mbps: 30 of 40 (over 20)", "Latency not measured: not counted",
          "TTFB 250.0 ms: 20 of 30 (under 300)", "Score 50 of 70, scaled to 70 of 100: B"}},
    };
    // The first case scores 40 + 30 + 30 = 100 of 100 for A+; the second needs the scaling because
    // latency is not counted.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app->display_results(c.result);
        QApplication::processEvents();
        QStringList expected;
        for (const char* line : c.lines) expected << QString::fromUtf8(line);
        auto* badge = view()->findChild<QLabel*>(QStringLiteral("grade_badge"));
        ASSERT_NE(badge, nullptr);
        // The badge tooltip holds the same lines as the details, joined by newlines.
        EXPECT_EQ(badge->toolTip(), expected.join(QLatin1Char('\n')));

        auto* toggle = view()->findChild<QToolButton*>(QStringLiteral("grade_details_toggle"));
        auto* lines = view()->findChild<QLabel*>(QStringLiteral("grade_details_lines"));
        ASSERT_NE(toggle, nullptr);
        ASSERT_NE(lines, nullptr);
        // Only the arrow changes: ▸ while closed, ▾ while open; the rest of the text stays.
        EXPECT_EQ(toggle->text(), QStringLiteral("▸ ") + QString::fromUtf8(c.toggle));
        EXPECT_FALSE(lines->isVisible()) << "closed until asked";
        QTest::mouseClick(toggle, Qt::LeftButton);
        EXPECT_TRUE(lines->isVisible());
        EXPECT_EQ(lines->text(), expected.join(QLatin1Char('\n')));
        EXPECT_EQ(toggle->text(), QStringLiteral("▾ ") + QString::fromUtf8(c.toggle));
        // A second click closes the lines again.
        QTest::mouseClick(toggle, Qt::LeftButton);
        EXPECT_FALSE(lines->isVisible());
    }
}

// An error status stands at the top of the URL card in red and explains the
// F; a reason phrase of any length is shortened there and in the info line,
// whole in their tooltips, and the grade and the gauge stay on screen.
TEST_F(ResultsViewTest, AnErrorStatusLeadsTheUrlCard) {
    // A shown window at 1100×750, so viewport geometry is real for the checks below.
    app->parts().root->show();
    app->parts().root->resize(1100, 750);
    app->display_results(known_result());
    // A 200 status has no alert at all.
    EXPECT_EQ(view()->findChild<QWidget*>(QStringLiteral("status_alert")), nullptr) << "none for 200";

    const struct {
        const char* name;
        std::string reason;
    } cases[] = {{"short", "Not Found"}, {"1,800 characters", std::string(1800, 'R')}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestResult result = graded_result(84.1, 12, 50);
        result.status_code = 404;
        result.status_reason = c.reason;
        // The figures alone grade A+, so F and its colour are set by hand; the badge tooltip must
        // then name the status as the reason.
        result.grade = "F";
        result.grade_color = "#EF4444";
        app->display_results(result);
        QApplication::processEvents();
        auto* alert = view()->findChild<ElidedLabel*>(QStringLiteral("status_alert"));
        ASSERT_NE(alert, nullptr);
        const QString answered = QStringLiteral("The server answered 404 ") + QString::fromStdString(c.reason);
        EXPECT_EQ(alert->full_text(), answered);
        EXPECT_EQ(alert->toolTip(), answered);
        EXPECT_EQ(ui_test::text_colour(alert), palette_color(Config::color("accent_error")));
        auto* url = view()->findChild<QWidget*>(QStringLiteral("result_url"));
        // The alert's top is above the URL's top, both mapped into the view.
        EXPECT_LT(alert->mapTo(view(), QPoint(0, 0)).y(), url->mapTo(view(), QPoint(0, 0)).y()) << "above the URL";
        auto* badge = view()->findChild<QLabel*>(QStringLiteral("grade_badge"));
        EXPECT_TRUE(badge->toolTip().endsWith(answered + QStringLiteral(": a status of 400 or more alone gives F")));

        auto* scroll = qobject_cast<QScrollArea*>(view());
        QWidget* viewport = scroll->viewport();
        // Even with the 1800-character reason, the whole badge lies inside the viewport and
        // nothing scrolls sideways.
        EXPECT_TRUE(viewport->rect().contains(QRect(badge->mapTo(viewport, QPoint(0, 0)), badge->size())));
        EXPECT_LE(alert->width(), viewport->width());
        EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0);
        auto* status = view()->findChild<ElidedLabel*>(QStringLiteral("result_status"));
        // The status label's tooltip keeps the whole reason, however long.
        EXPECT_EQ(status->toolTip(), QStringLiteral("HTTP 404 ") + QString::fromStdString(c.reason));
        EXPECT_LE(status->geometry().right(), viewport->width());
        const QWidget* gauge = app->parts().speedometer;
        // The gauge's bottom edge lies above the viewport's bottom, so it needs no scrolling.
        EXPECT_LT(gauge->mapTo(viewport, QPoint(0, 0)).y() + gauge->height(), viewport->height())
            << "the gauge is on the first screen";
    }
}

// A server chooses its Server header and the user types the URL: markup in
// either is shown as the characters it is, never rendered.
TEST_F(ResultsViewTest, ServerAndUserTextIsNeverRenderedAsMarkup) {
    // Contains a bold tag, an image tag and a link, all of which a rich-text label would render.
    const std::string markup = "<b>bold</b><img src=\"/etc/hostname\"><a href=\"x\">link</a>";
    TestResult result = known_result();
    result.server_info = markup;
    result.url = "https://example.test/<i>page</i>";
    app->display_results(result);
    EXPECT_TRUE(info_line(view()).endsWith(QString::fromStdString(markup)));
    // Every QLabel must use PlainText, not a format that could turn the text into markup; an
    // ASSERT here returns only from the lambda.
    const auto check_plain = [](const QWidget* root) {
        const auto labels = root->findChildren<QLabel*>();
        ASSERT_FALSE(labels.isEmpty());
        for (const QLabel* label : labels) EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
    };
    check_plain(view());

    const QString message = QString::fromStdString("Test failed: " + markup);
    // show_error replaces the results with the error view, which is checked the same way.
    app->show_error(QStringLiteral("Plain words."), message);
    check_plain(view());
    auto* technical = view()->findChild<QTextEdit*>(QStringLiteral("error_message"));
    ASSERT_NE(technical, nullptr);
    // The technical message sits in a QTextEdit, so its plain text must equal the message
    // character for character.
    EXPECT_EQ(technical->toPlainText(), message) << "every character shown as it is";
}

// Returns the card whose title label text matches exactly, or nullptr when none does.
MetricCard* card_titled(const QWidget* view, const char* title) {
    for (MetricCard* card : view->findChildren<MetricCard*>())
        if (card->title_label->text() == QString::fromUtf8(title)) return card;
    return nullptr;
}

// The two ties, 2.25 and 123.5, end on an even digit: 2.2 and 124.
TEST_F(ResultsViewTest, MetricCardsShowCorrectlyRoundedValues) {
    app->display_results(known_result());
    const struct {
        const char* title;
        const char* value;
        const char* unit;
        const char* symbol;
    } expected[] = {
        {"Download Speed", "12.2", " Mbps", "⚡"}, {"Latency", "0.0", " ms", "📡"},
        {"Page Size", "1.50", " MB", "📦"},       {"TTFB", "0.3", " ms", "⏱️"},
        {"DNS Time", "2.2", " ms", "🔍"},         {"Total Time", "124", " ms", "⏲️"},
    };
    // Exactly six cards, so no card is missing or shown twice.
    ASSERT_EQ(view()->findChildren<MetricCard*>().size(), 6);
    for (const auto& e : expected) {
        SCOPED_TRACE(e.title);
        MetricCard* card = card_titled(view(), e.title);
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(card->value_label->text(), QString::fromUtf8(e.value));
        EXPECT_EQ(card->unit_label->text(), QString::fromUtf8(e.unit));
        // isVisibleTo(card) checks visibility relative to the card, since this window is not
        // shown.
        EXPECT_TRUE(card->unit_label->isVisibleTo(card));
        EXPECT_EQ(card->symbol_label->text(), QString::fromUtf8(e.symbol));
    }
}

// Each card says what it measures and from when to when; the three graded
// figures carry the band their value falls in, in the grade's colours, and
// the latency card gives the connects' jitter.
TEST_F(ResultsViewTest, MetricCardsExplainThemselvesAndShowTheirBand) {
    TestResult result = known_result(12.25);  // 20 of 40: needs work
    result.metrics.latency_ms = 150;           // 0 of 30: poor
    result.metrics.jitter_ms = 1.5;
    app->display_results(result);               // TTFB 0.35 ms: 30 of 30, good
    const struct {
        const char* title;
        const char* band;  // null: not graded
        std::string_view colour;
        // A null band means the card is not graded; then it has no band label and no "Grade:"
        // line.
        const char* grade_line;
    } cases[] = {
        {"Download Speed", "● needs work", Config::color("accent_warning"), "Grade: Download 12.2 Mbps: 20 of 40 (over 10)"},
        {"Latency", "● poor", Config::color("accent_error"), "Grade: Latency 150.0 ms: 0 of 30 (100 or more)"},
        {"TTFB", "● good", Config::color("accent_success"), "Grade: TTFB 0.3 ms: 30 of 30 (under 100)"},
        {"Page Size", nullptr, {}, nullptr},
        {"DNS Time", nullptr, {}, nullptr},
        {"Total Time", nullptr, {}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        MetricCard* card = card_titled(view(), c.title);
        ASSERT_NE(card, nullptr);
        // Every card's tooltip has a line starting "From ", whether graded or not.
        EXPECT_TRUE(card->toolTip().contains(QStringLiteral("\nFrom "))) << card->toolTip().toStdString();
        if (c.band == nullptr) {
            EXPECT_EQ(card->band_label, nullptr);
            EXPECT_FALSE(card->toolTip().contains(QStringLiteral("Grade:")));
            continue;
        }
        ASSERT_NE(card->band_label, nullptr);
        EXPECT_EQ(card->band_label->text(), QString::fromUtf8(c.band));
        // mid(2) drops the "● " prefix, leaving the band word that the tooltip must contain.
        EXPECT_TRUE(card->toolTip().contains(QString::fromUtf8(c.band).mid(2))) << "the band in words too";
        EXPECT_EQ(ui_test::text_colour(card->band_label), palette_color(c.colour));
        EXPECT_TRUE(card->toolTip().contains(QString::fromUtf8(c.grade_line))) << card->toolTip().toStdString();
    }
    // The jitter line appears only on the latency card, with the 1.5 ms set above.
    EXPECT_TRUE(card_titled(view(), "Latency")->toolTip().contains(
        QStringLiteral("Jitter (largest minus smallest of the three): 1.5 ms")));
}

// The six cards form one grid at any width: columns line up across the rows,
// all cards are equally wide, a row's cards equally tall, and titles and
// values sit on one line across a row whatever the symbol's glyph.
TEST_F(ResultsViewTest, MetricCardsFormOneAlignedGrid) {
    app->parts().root->show();
    app->display_results(known_result());
    // Three window widths; the grid must hold its shape at each.
    for (const int window_width : {1100, 1500, 1920}) {
        SCOPED_TRACE(window_width);
        app->parts().root->resize(window_width, 750);
        QApplication::processEvents();
        auto* grid = view()->findChild<QWidget*>(QStringLiteral("metric_grid"));
        ASSERT_NE(grid, nullptr);
        // The layout is two rows of three, in this order.
        const char* rows[2][3] = {{"Download Speed", "Latency", "Page Size"}, {"TTFB", "DNS Time", "Total Time"}};
        MetricCard* cards[2][3];
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 3; ++c) ASSERT_NE(cards[r][c] = card_titled(grid, rows[r][c]), nullptr);
        const auto in_grid = [grid](const QWidget* w) { return w->mapTo(grid, QPoint(0, 0)); };
        for (int r = 0; r < 2; ++r) {
            for (int c = 0; c < 3; ++c) {
                SCOPED_TRACE(rows[r][c]);
                EXPECT_EQ(cards[r][c]->x(), cards[0][c]->x()) << "column lines up with the first row";
                // Within 1 px, since dividing the width into three columns can leave a remainder.
                EXPECT_NEAR(cards[r][c]->width(), cards[0][0]->width(), 1) << "equal columns";
                EXPECT_EQ(cards[r][c]->height(), cards[r][0]->height());
                EXPECT_EQ(cards[r][c]->y(), cards[r][0]->y());
                EXPECT_EQ(in_grid(cards[r][c]->title_label).y(), in_grid(cards[r][0]->title_label).y());
                EXPECT_EQ(in_grid(cards[r][c]->value_label).y(), in_grid(cards[r][0]->value_label).y());
                // A fixed box height for the symbol, whatever its glyph, keeps titles and values
                // level across a row.
                EXPECT_EQ(cards[r][c]->symbol_label->height(), MetricCard::SYMBOL_BOX_HEIGHT);
            }
        }
        // The grid spans the page: three columns share the width.
        EXPECT_GT(cards[0][2]->geometry().right(), grid->width() - 20);
    }
}

// A reading that was not made shows "–" with no unit and says why; the
// gauge then reads "–" with its needle at rest.
TEST_F(ResultsViewTest, UnmeasuredReadingsShowADashAndWhy) {
    const struct {
        const char* name;
        bool latency_measured;
        bool download_measured;
    } cases[] = {{"latency", false, true}, {"download", true, false}, {"neither", false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestResult result = known_result();
        result.metrics.latency_measured = c.latency_measured;
        result.metrics.download_measured = c.download_measured;
        app->display_results(result);
        const struct {
            const char* title;
            bool measured;
            const char* reason;
            const char* value;
        } cards[] = {{"Latency", c.latency_measured, "No connection probe succeeded", "0.0"},
                     {"Download Speed", c.download_measured, "Page too small to time its download", "12.2"},
                     {"Page Size", true, "", "1.50"}};
        QPointer<SpeedometerWidget> gauge = app->parts().speedometer;
        ASSERT_TRUE(gauge);
        if (!c.download_measured) {
            ui_test::run_events_for(300ms);  // past the delay a measured speed would have
            ASSERT_TRUE(gauge);
            // The gauge shows an en dash, has a target of 0 and a needle resting at 0.
            EXPECT_EQ(gauge->value_text(), QStringLiteral("–"));
            EXPECT_EQ(gauge->target_value(), 0.0);
            EXPECT_EQ(gauge->value(), 0.0) << "the needle rests at 0";
        }
        for (const auto& e : cards) {
            SCOPED_TRACE(e.title);
            MetricCard* card = card_titled(view(), e.title);
            ASSERT_NE(card, nullptr);
            EXPECT_EQ(card->value_label->text(), e.measured ? QString::fromUtf8(e.value) : QStringLiteral("–"));
            EXPECT_EQ(card->unit_label->isVisibleTo(card), e.measured);
            // An unmeasured card's tooltip starts with its reason on a line of its own; a measured
            // one does not.
            EXPECT_EQ(card->toolTip().startsWith(QString::fromUtf8(e.reason) + QStringLiteral("\n")), !e.measured);
            if (!e.measured) {
                EXPECT_EQ(card->band_label, nullptr) << "no band for a reading not made";
            }
        }
    }
}

TEST_F(ResultsViewTest, RecommendationsCardOnlyWhenThereAreRecommendations) {
    app->display_results(known_result());
    // With no recommendations there is neither a card nor its title label anywhere in the view.
    EXPECT_EQ(view()->findChild<QWidget*>(QStringLiteral("recommendations_card")), nullptr);
    EXPECT_EQ(find_label(view(), QStringLiteral("💡 Optimization Recommendations")), nullptr);

    app->display_results(known_result(5.0, {"⚡ Consider upgrading hosting or using a CDN",
                                            "🌍 Use a CDN to reduce global latency"}));
    auto* card = view()->findChild<QWidget*>(QStringLiteral("recommendations_card"));
    ASSERT_NE(card, nullptr);
    const QStringList texts = ui_test::label_texts(card);
    // Label texts joined with no separator: the title, then each recommendation in the given
    // order.
    EXPECT_EQ(texts.join(QString()), QStringLiteral("💡 Optimization Recommendations"
                                                    "⚡ Consider upgrading hosting or using a CDN"
                                                    "🌍 Use a CDN to reduce global latency"));
}

// The ⏱️ case keeps the variation selector with the symbol; text with no leading symbol gives an
// empty first part, and an empty string gives two empty parts.
TEST(SplitLeadingSymbol, SeparatesOneGrapheme) {
    using P = std::pair<QString, QString>;
    EXPECT_EQ(split_leading_symbol(QStringLiteral("⚡ Use it")), P(QStringLiteral("⚡"), QStringLiteral(" Use it")));
    EXPECT_EQ(split_leading_symbol(QStringLiteral("🌍 Far")), P(QStringLiteral("🌍"), QStringLiteral(" Far")));
    EXPECT_EQ(split_leading_symbol(QStringLiteral("⏱️x")), P(QStringLiteral("⏱️"), QStringLiteral("x")));
    EXPECT_EQ(split_leading_symbol(QStringLiteral("Plain")), P(QString(), QStringLiteral("Plain")));
    EXPECT_EQ(split_leading_symbol(QString()), P(QString(), QString()));
}

// The page is as wide as the viewport whatever the URL, so the badge is always
// in view; a long URL gives way in its middle and stays whole in the tooltip.
TEST_F(ResultsViewTest, PageFitsTheViewportAtAnyUrlLength) {
    app->parts().root->show();
    const std::string base = "https://example.test/";
    // Total URL lengths of 0, 80 and 336 characters; the base is 21 characters, so the 'q' fill is
    // length minus 21.
    for (const std::size_t length : {std::size_t{0}, std::size_t{80}, std::size_t{336}}) {
        for (const int window_width : {1100, 800, 1600}) {
            SCOPED_TRACE(std::to_string(length) + " characters, window " + std::to_string(window_width));
            TestResult result = known_result();
            // Length 0 is special-cased to an empty URL, since length minus base.size() would wrap
            // around for an unsigned 0.
            result.url = length == 0 ? std::string() : base + std::string(length - base.size(), 'q');
            app->parts().root->resize(window_width, 750);
            app->display_results(result);
            QApplication::processEvents();

            auto* scroll = qobject_cast<QScrollArea*>(view());
            ASSERT_NE(scroll, nullptr);
            QWidget* viewport = scroll->viewport();
            // The page is exactly as wide as the viewport, so nothing can reach past it.
            EXPECT_EQ(scroll->widget()->width(), viewport->width());
            EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
            EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0);
            auto* badge = view()->findChild<QLabel*>(QStringLiteral("grade_badge"));
            const QRect badge_rect(badge->mapTo(viewport, QPoint(0, 0)), badge->size());
            EXPECT_TRUE(viewport->rect().contains(badge_rect)) << "badge at " << badge_rect.x() << ", width "
                                                               << badge_rect.width() << " in " << viewport->width();
            // The badge keeps its size hint, so the URL is the one that gives way.
            EXPECT_EQ(badge->width(), badge->sizeHint().width()) << "the badge is never squeezed";

            auto* url = view()->findChild<ElidedLabel*>(QStringLiteral("result_url"));
            EXPECT_EQ(url->full_text(), QString::fromStdString(result.url));
            EXPECT_EQ(url->toolTip(), QString::fromStdString(result.url));
            EXPECT_LE(url->geometry().right(), badge->geometry().left());
            // The shown URL text fits the label's contents, so it is shortened instead of cut off.
            EXPECT_LE(url->fontMetrics().horizontalAdvance(url->text()), url->contentsRect().width());
            // The same page follows the window when it is resized.
            app->parts().root->resize(window_width + 300, 750);
            QApplication::processEvents();
            EXPECT_EQ(scroll->widget()->width(), viewport->width());
            EXPECT_TRUE(viewport->rect().contains(QRect(badge->mapTo(viewport, QPoint(0, 0)), badge->size())));
            app->parts().root->resize(window_width, 750);
            QApplication::processEvents();
            // Only the 336-character URL is checked for shortening: it keeps its start and holds a
            // U+2026 ellipsis.
            if (length == 336) {
                EXPECT_TRUE(url->is_elided());
                EXPECT_TRUE(url->text().startsWith(QStringLiteral("https://example.test/")));
                EXPECT_TRUE(url->text().contains(QChar(0x2026)));
            }
        }
    }
}

// Copying a selection of the shortened URL that spans the "…" copies all of it.
TEST_F(ResultsViewTest, CopyingTheShortenedUrlGivesTheWholeUrl) {
    app->parts().root->show();
    // Shown and activated, so the Ctrl+C key event reaches the label.
    app->parts().root->activateWindow();
    TestResult result = known_result();
    // 300 'q's plus "/end", long enough that the middle is dropped at this size.
    result.url = "https://example.test/" + std::string(300, 'q') + "/end";
    app->display_results(result);
    QApplication::processEvents();
    auto* url = view()->findChild<ElidedLabel*>(QStringLiteral("result_url"));
    ASSERT_TRUE(url->is_elided());
    EXPECT_TRUE(url->textInteractionFlags() & Qt::TextSelectableByMouse);
    QGuiApplication::clipboard()->clear();
    url->setFocus();  // as the click that starts a selection gives it
    // Selects all of the shown text, which spans the ellipsis.
    url->setSelection(0, static_cast<int>(url->text().size()));
    QTest::keyClick(url, Qt::Key_C, Qt::ControlModifier);
    // The whole URL is copied, not the shortened text on screen.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromStdString(result.url));

    url->setSelection(0, 8);  // "https://", a part that is shown as it is
    QTest::keyClick(url, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("https://"));
}

// Jitter 1.25 rounds to 1.2. With empty details, Protocol and Address show "–", Connection "new",
// Encoding "none" and Transferred "0 B".
TEST(ResultSummary, NamesEveryFigureWithItsUnitAndTheAdvice) {
    TestResult result = known_result(12.25, {"⚡ Consider upgrading hosting or using a CDN"});
    result.metrics.jitter_ms = 1.25;
    EXPECT_EQ(result_summary(result).toStdString(),
              "URL: https://example.test/page\n"
              "Grade: B\n"
              "Status: HTTP 200 OK\n"
              "Tested: 2026-01-02 03:04:05\n"
              "IP: 192.0.2.7\n"
              "Server: ExampleServer/1.0\n"
              "Download Speed: 12.2 Mbps\n"
              "Latency: 0.0 ms\n"
              "Page Size: 1.50 MB\n"
              "TTFB: 0.3 ms\n"
              "DNS Time: 2.2 ms\n"
              "Total Time: 124 ms\n"
              "Protocol: –\n"
              "Address: –\n"
              "Connection: new\n"
              "Jitter: 1.2 ms\n"
              "Redirects: 0\n"
              "Encoding: none\n"
              "Transferred: 0 B\n"
              "Recommendations:\n"
              "- ⚡ Consider upgrading hosting or using a CDN\n");

    // Unmeasured latency adds its reason in parentheses and also turns jitter into "–"; no
    // recommendations means no section for them.
    result.metrics.latency_measured = false;
    result.recommendations.clear();
    const QString unmeasured = result_summary(result);
    EXPECT_TRUE(unmeasured.contains(QStringLiteral("\nLatency: – (No connection probe succeeded)\n")))
        << unmeasured.toStdString();
    EXPECT_TRUE(unmeasured.contains(QStringLiteral("\nJitter: –\n"))) << unmeasured.toStdString();
    EXPECT_FALSE(unmeasured.contains(QStringLiteral("Recommendations")));
}

TEST(ResultSummary, GivesWhereTheTimeWentAndTheConnection) {
    TestResult result = known_result();
    result.details.dns_ms = 3.2;
    result.details.connect_ms = 4.5;
    result.details.wait_ms = 50;
    result.details.download_ms = 120;
    result.details.http_version = "HTTP/2";
    result.details.remote_ip = "192.0.2.7";
    result.details.remote_port = 443;
    result.details.reused_connection = true;
    // 3.2 + 4.5 + 50 + 120 = 177.7, shown as a total of 178 ms.
    const QString summary = result_summary(result);
    EXPECT_TRUE(summary.contains(QStringLiteral(
        "\nWhere the time went: Lookup 3.2 ms, Connect 4.5 ms, Server wait 50 ms, Download 120 ms (total 178 ms)\n")))
        << summary.toStdString();
    EXPECT_TRUE(summary.contains(QStringLiteral("\nProtocol: HTTP/2\nAddress: 192.0.2.7:443\nConnection: reused\n")))
        << summary.toStdString();
}

// "📋 Copy" and Ctrl+C put the summary on the clipboard; Ctrl+C in the URL
// field with a selection still copies that selection.
TEST_F(ResultsViewTest, CopyButtonAndCtrlCCopyTheSummary) {
    app->parts().root->show();
    app->parts().root->activateWindow();
    const TestResult result = known_result(5.0, {"🌍 Use a CDN to reduce global latency"});
    app->display_results(result);
    QApplication::processEvents();
    // A single QClipboard instance is reused for every clipboard check below.
    QClipboard* clipboard = QGuiApplication::clipboard();

    clipboard->clear();
    PrimaryButton* copy = find_button(view(), QStringLiteral("📋 Copy"));
    ASSERT_NE(copy, nullptr);
    copy->click();
    EXPECT_EQ(clipboard->text(), result_summary(result));

    const struct {
        const char* name;
        QWidget* focus;
    } places[] = {{"Export button", find_button(view(), QStringLiteral("📊 Export Report"))},
                  {"URL field without a selection", app->parts().url_entry}};
    for (const auto& place : places) {
        SCOPED_TRACE(place.name);
        clipboard->clear();
        place.focus->setFocus();
        QApplication::processEvents();
        QTest::keyClick(place.focus, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(clipboard->text(), result_summary(result));
    }

    // With a selection in the URL field, Ctrl+C copies that selection instead of the summary.
    clipboard->clear();
    app->parts().url_entry->setText(QStringLiteral("https://typed.example/"));
    app->parts().url_entry->setFocus();
    app->parts().url_entry->selectAll();
    QTest::keyClick(app->parts().url_entry, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), QStringLiteral("https://typed.example/"));
}

TEST(ConnectionFacts, NameEachFactOfTheConnection) {
    using Facts = std::vector<std::pair<QString, QString>>;
    // Turns each ConnectionFact into a name/value pair, with jitter 2.25 shown as "2.2 ms".
    const auto facts_of = [](const TransferDetails& details) {
        Facts facts;
        SpeedMetrics metrics;
        metrics.jitter_ms = 2.25;
        for (const ConnectionFact& fact : connection_facts(details, metrics)) facts.emplace_back(fact.name, fact.value);
        return facts;
    };
    TransferDetails h2;
    h2.http_version = "HTTP/2";
    h2.remote_ip = "203.0.113.7";
    h2.remote_port = 443;
    h2.redirect_count = 2;
    h2.redirect_ms = 31.4;
    h2.content_encoding = "br";
    h2.network_bytes = 238592;
    // 238,592 bytes / 1024 = 233 KB, and 31.4 ms of redirects shows as "31 ms".
    EXPECT_EQ(facts_of(h2), (Facts{{"Protocol", "HTTP/2"},
                                   {"Address", "203.0.113.7:443"},
                                   {"Connection", "new"},
                                   {"Jitter", "2.2 ms"},
                                   {"Redirects", "2 (31 ms)"},
                                   {"Encoding", "br"},
                                   {"Transferred", "233 KB"}}));

    TransferDetails reused;
    reused.http_version = "HTTP/1.1";
    reused.remote_ip = "::1";
    reused.remote_port = 8443;
    reused.reused_connection = true;
    reused.network_bytes = 812;
    // An IPv6 address is bracketed before its port, and 812 bytes stays in bytes.
    EXPECT_EQ(facts_of(reused), (Facts{{"Protocol", "HTTP/1.1"},
                                       {"Address", "[::1]:8443"},
                                       {"Connection", "reused"},
                                       {"Jitter", "2.2 ms"},
                                       {"Redirects", "0"},
                                       {"Encoding", "none"},
                                       {"Transferred", "812 B"}}));

    // Empty details give "–" for the first two facts, protocol and address.
    const Facts unknown = facts_of(TransferDetails{});
    EXPECT_EQ(unknown[0].second, QStringLiteral("–"));
    EXPECT_EQ(unknown[1].second, QStringLiteral("–"));
}

TEST(ConnectionFacts, TransferredBytesInReadableUnits) {
    const struct {
        std::uint64_t bytes;
        const char* shown;
    } cases[] = {{0, "0 B"}, {1023, "1023 B"}, {1024, "1 KB"}, {238592, "233 KB"}, {1048575, "1024 KB"},
                 {1048576, "1.00 MB"}, {1572864, "1.50 MB"}};
    for (const auto& c : cases) EXPECT_EQ(transferred_text(c.bytes), QString::fromUtf8(c.shown)) << c.bytes;
}

// The figures follow the gauge directly: URL card, gauge, metric grid,
// recommendations, then every further card, and the buttons last.
TEST_F(ResultsViewTest, CardsInTheirOrderWithTheFiguresRightUnderTheGauge) {
    TestResult result = known_result(5.0, {"⚡ Consider upgrading hosting or using a CDN"});
    result.details.dns_ms = 3;
    result.details.connect_ms = 4;
    result.details.wait_ms = 50;
    result.details.download_ms = 20;
    result.details.http_version = "HTTP/2";
    ResultHistory history;
    // Two trend points and the phase timings above; the order list expects both a timeline card
    // and a trend card.
    history.trend = {{1'700'000'000, 4.0, 60.0}, {1'700'000'600, 5.0, 55.0}};
    QWidget window;
    window.resize(1100, 750);
    auto* column = new QVBoxLayout(&window);
    // The view is built directly into a plain window, without a QuorvaneApp.
    const ResultsView view = make_results_view(result, {}, &window, history);
    column->addWidget(view.page);
    window.show();
    QApplication::processEvents();
    QWidget* page = qobject_cast<QScrollArea*>(view.page)->widget();
    const char* order[] = {"url_card", "gauge_card", "metric_grid", "recommendations_card", "timeline_card",
                           "trend_card", "button_row"};
    // Starting at -1 lets the first card's top be 0; after that, each card must start below the
    // last row of the one before.
    int previous_bottom = -1;
    for (const char* name : order) {
        SCOPED_TRACE(name);
        auto* card = page->findChild<QWidget*>(QString::fromLatin1(name));
        ASSERT_NE(card, nullptr);
        const int top = card->mapTo(page, QPoint(0, 0)).y();
        EXPECT_GT(top, previous_bottom);
        previous_bottom = top + card->height() - 1;
    }

    auto* card = page->findChild<QWidget*>(QStringLiteral("timeline_card"));
    EXPECT_TRUE(ui_test::label_texts(card).join(QString()).startsWith(QStringLiteral("⏳ Where the time went")));
    auto* timeline = card->findChild<PhaseTimelineWidget*>();
    ASSERT_NE(timeline, nullptr);
    // Four phases: lookup, connect, server wait and download.
    EXPECT_EQ(timeline->phases().size(), 4u) << "lookup, connect, server wait, download";
    auto* protocol = card->findChild<QLabel*>(QStringLiteral("fact_protocol"));
    ASSERT_NE(protocol, nullptr);
    EXPECT_EQ(protocol->text(), QStringLiteral("HTTP/2"));
}

TEST_F(ResultsViewTest, GaugeIsSetAfterItsDelayWithHeadroom) {
    const struct {
        double speed;
        const char* max_label;
    } cases[] = {{40.0, "100"}, {80.0, "120"}, {200.0, "300"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed);
        app->display_results(known_result(c.speed));
        QPointer<SpeedometerWidget> gauge = app->parts().speedometer;
        ASSERT_TRUE(gauge);
        // The gauge has a fixed 400×200 size.
        EXPECT_EQ(gauge->size(), QSize(400, 200));
        // Right after display_results the target is still 0; the value arrives only after the
        // delay.
        EXPECT_EQ(gauge->target_value(), 0.0) << "not set before its delay";
        ASSERT_TRUE(wait_until([&] { return gauge && gauge->target_value() == c.speed; }, 10s));
        EXPECT_EQ(gauge->max_label_text(), QString::fromLatin1(c.max_label));
    }
}

TEST_F(ResultsViewTest, DelayedGaugeCallAfterTheViewIsGoneDoesNothing) {
    app->display_results(known_result(80.0));
    QPointer<SpeedometerWidget> old_gauge = app->parts().speedometer;
    ASSERT_TRUE(old_gauge);
    app->reset_test();
    // reset_test replaces the view, and its gauge goes with it.
    EXPECT_TRUE(old_gauge.isNull()) << "replacing the view destroys its gauge";
    EXPECT_TRUE(app->parts().speedometer == nullptr);
    // Well past the 100 ms delay: the dropped call must not reach anything.
    ui_test::run_events_for(400ms);
    EXPECT_TRUE(app->parts().speedometer == nullptr);
    ASSERT_NE(view(), nullptr);
    EXPECT_EQ(view()->objectName(), QStringLiteral("welcome_view"));

    // A newer results view gets only its own value.
    app->display_results(known_result(80.0));
    // Two displays in a row; the first view's pending call must not reach the second view's gauge.
    app->display_results(known_result(40.0));
    QPointer<SpeedometerWidget> gauge = app->parts().speedometer;
    ASSERT_TRUE(wait_until([&] { return gauge && gauge->target_value() != 0.0; }, 10s));
    ui_test::run_events_for(300ms);
    // Past the delay, the target is still 40 with a top label of 100, the values for 40 Mbps.
    EXPECT_EQ(gauge->target_value(), 40.0);
    EXPECT_EQ(gauge->max_label_text(), QStringLiteral("100"));
}

TEST_F(ResultsViewTest, NewTestReturnsToTheStartingState) {
    app->parts().root->show();
    app->accept_result(known_result());
    // Moves progress, status and the URL field away from their starting state, so New Test must
    // restore each of them.
    app->parts().progress_bar->setValue(100);
    app->parts().status_label->setText(QStringLiteral("Test complete!"));
    app->parts().url_entry->setEnabled(false);

    PrimaryButton* new_test = find_button(view(), QStringLiteral("🔄 New Test"));
    ASSERT_NE(new_test, nullptr);
    new_test->click();
    ASSERT_TRUE(wait_until([&] { return view() && view()->objectName() == QStringLiteral("welcome_view"); }, 10s));

    EXPECT_TRUE(app->parts().url_entry->isEnabled());
    EXPECT_TRUE(app->parts().url_entry->text().isEmpty());
    // Focus returns to the URL field, ready for typing.
    EXPECT_EQ(app->parts().root->focusWidget(), app->parts().url_entry);
    EXPECT_EQ(app->parts().progress_bar->value(), 0);
    EXPECT_EQ(app->parts().status_label->text(), QStringLiteral("Ready to test"));
    EXPECT_TRUE(app->parts().test_btn->isEnabled());
    // New Test clears the view but keeps the result, which must equal the one accepted.
    ASSERT_TRUE(app->current_result().has_value()) << "the current result is kept";
    EXPECT_EQ(*app->current_result(), known_result());
}

}  // namespace
}  // namespace quorvane

// The results view of a known result, the gauge's delayed start and "New Test".

#include <gtest/gtest.h>

#include "core/config.h"
#include "graphics/speedometer_widget.h"
#include "ui/metric_card.h"
#include "ui/primary_button.h"
#include "ui/quorvane_app.h"
#include "ui/results_view.h"
#include "ui_test_support.h"

#include <QLineEdit>
#include <QProgressBar>
#include <QScrollArea>

#include <memory>

namespace quorvane {
namespace {

using namespace std::chrono_literals;
using ui_test::find_label;
using ui_test::only_view;
using ui_test::wait_until;

TestResult known_result(double download_mbps = 12.25, std::vector<std::string> recommendations = {}) {
    SpeedMetrics m;
    m.download_speed_mbps = download_mbps;
    m.latency_ms = 0.0;                       // every probe failed
    m.page_size_mb = 1572864.0 / 1048576.0;  // 1,572,864 bytes
    m.ttfb_ms = 0.35;                         // just below 0.35 as a double: 0.3
    m.dns_time_ms = 2.25;                     // an exact tie: 2.2
    m.total_time_ms = 123.5;                  // an exact tie: 124
    return TestResult("https://example.test/page", "2026-01-02 03:04:05", "192.0.2.7", 200, m, "B", "#6366F1",
                      "ExampleServer/1.0", std::move(recommendations));
}

PrimaryButton* find_button(const QWidget* root, const QString& text) {
    for (PrimaryButton* button : root->findChildren<PrimaryButton*>())
        if (button->text() == text) return button;
    return nullptr;
}

class ResultsViewTest : public ::testing::Test {
protected:
    void SetUp() override { app = std::make_unique<QuorvaneApp>(); }
    QWidget* view() const { return only_view(app->parts().results_frame); }

    std::unique_ptr<QuorvaneApp> app;
};

TEST_F(ResultsViewTest, UrlCardShowsAddressGradeAndFacts) {
    app->display_results(known_result());
    ASSERT_NE(view(), nullptr);
    EXPECT_EQ(view()->objectName(), QStringLiteral("results_view"));

    auto* url = view()->findChild<QLabel*>(QStringLiteral("result_url"));
    ASSERT_NE(url, nullptr);
    EXPECT_EQ(url->text(), QStringLiteral("https://example.test/page"));
    EXPECT_EQ(ui_test::text_colour(url), QColor(QString::fromLatin1(Config::color("accent_primary").data())));

    auto* badge = view()->findChild<QLabel*>(QStringLiteral("grade_badge"));
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->text(), QStringLiteral(" Grade B "));
    EXPECT_EQ(badge->palette().color(QPalette::Window), QColor(QStringLiteral("#6366F1")));
    EXPECT_EQ(ui_test::text_colour(badge), QColor(Qt::white));

    auto* info = view()->findChild<QLabel*>(QStringLiteral("result_info"));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->text(), QString::fromUtf8("IP: 192.0.2.7  \u2022  2026-01-02 03:04:05  \u2022  Server: ExampleServer/1.0"));
}

// A server chooses its Server header and the user types the URL: markup in
// either is shown as the characters it is, never rendered.
TEST_F(ResultsViewTest, ServerAndUserTextIsNeverRenderedAsMarkup) {
    const std::string markup = "<b>bold</b><img src=\"/etc/hostname\"><a href=\"x\">link</a>";
    TestResult result = known_result();
    result.server_info = markup;
    result.url = "https://example.test/<i>page</i>";
    app->display_results(result);
    auto* info = view()->findChild<QLabel*>(QStringLiteral("result_info"));
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(info->text().endsWith(QString::fromStdString(markup)));
    const auto check_plain = [](const QWidget* root) {
        const auto labels = root->findChildren<QLabel*>();
        ASSERT_FALSE(labels.isEmpty());
        for (const QLabel* label : labels) EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
    };
    check_plain(view());

    app->show_error(QString::fromStdString("Test failed: " + markup));
    check_plain(view());
}

TEST_F(ResultsViewTest, MetricCardsShowCorrectlyRoundedValues) {
    app->display_results(known_result());
    const auto cards = view()->findChildren<MetricCard*>();
    ASSERT_EQ(cards.size(), 6);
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
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(expected[i].title);
        EXPECT_EQ(cards[i]->title_label->text(), QString::fromUtf8(expected[i].title));
        EXPECT_EQ(cards[i]->value_label->text(), QString::fromUtf8(expected[i].value));
        EXPECT_EQ(cards[i]->unit_label->text(), QString::fromUtf8(expected[i].unit));
        EXPECT_EQ(cards[i]->symbol_label->text(), QString::fromUtf8(expected[i].symbol));
    }
    // Two rows of three.
    EXPECT_EQ(cards[0]->parentWidget(), cards[2]->parentWidget());
    EXPECT_EQ(cards[3]->parentWidget(), cards[5]->parentWidget());
    EXPECT_NE(cards[0]->parentWidget(), cards[3]->parentWidget());
}

TEST_F(ResultsViewTest, RecommendationsCardOnlyWhenThereAreRecommendations) {
    app->display_results(known_result());
    EXPECT_EQ(view()->findChild<QWidget*>(QStringLiteral("recommendations_card")), nullptr);
    EXPECT_EQ(find_label(view(), QStringLiteral("💡 Optimization Recommendations")), nullptr);

    app->display_results(known_result(5.0, {"⚡ Consider upgrading hosting or using a CDN",
                                            "🌍 Use a CDN to reduce global latency"}));
    auto* card = view()->findChild<QWidget*>(QStringLiteral("recommendations_card"));
    ASSERT_NE(card, nullptr);
    const QStringList texts = ui_test::label_texts(card);
    EXPECT_EQ(texts.join(QString()), QStringLiteral("💡 Optimization Recommendations"
                                                    "⚡ Consider upgrading hosting or using a CDN"
                                                    "🌍 Use a CDN to reduce global latency"));
}

TEST(SplitLeadingSymbol, SeparatesOneGrapheme) {
    using P = std::pair<QString, QString>;
    EXPECT_EQ(split_leading_symbol(QStringLiteral("⚡ Use it")), P(QStringLiteral("⚡"), QStringLiteral(" Use it")));
    EXPECT_EQ(split_leading_symbol(QStringLiteral("🌍 Far")), P(QStringLiteral("🌍"), QStringLiteral(" Far")));
    EXPECT_EQ(split_leading_symbol(QStringLiteral("⏱️x")), P(QStringLiteral("⏱️"), QStringLiteral("x")));
    EXPECT_EQ(split_leading_symbol(QStringLiteral("Plain")), P(QString(), QStringLiteral("Plain")));
    EXPECT_EQ(split_leading_symbol(QString()), P(QString(), QString()));
}

TEST_F(ResultsViewTest, ButtonsAndScrollablePage) {
    app->display_results(known_result());
    EXPECT_NE(find_button(view(), QStringLiteral("📊 Export Report")), nullptr);
    EXPECT_NE(find_button(view(), QStringLiteral("🔄 New Test")), nullptr);

    auto* scroll = qobject_cast<QScrollArea*>(view());
    ASSERT_NE(scroll, nullptr);
    EXPECT_FALSE(scroll->widgetResizable()) << "the inner page keeps its natural width";
    ASSERT_NE(scroll->widget(), nullptr);
    EXPECT_EQ(scroll->widget()->size(), scroll->widget()->sizeHint());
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
        EXPECT_EQ(gauge->size(), QSize(400, 200));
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
    EXPECT_TRUE(old_gauge.isNull()) << "replacing the view destroys its gauge";
    EXPECT_TRUE(app->parts().speedometer == nullptr);
    // Well past the 100 ms delay: the dropped call must not reach anything.
    ui_test::run_events_for(400ms);
    EXPECT_TRUE(app->parts().speedometer == nullptr);
    ASSERT_NE(view(), nullptr);
    EXPECT_EQ(view()->objectName(), QStringLiteral("welcome_view"));

    // A newer results view gets only its own value.
    app->display_results(known_result(80.0));
    app->display_results(known_result(40.0));
    QPointer<SpeedometerWidget> gauge = app->parts().speedometer;
    ASSERT_TRUE(wait_until([&] { return gauge && gauge->target_value() != 0.0; }, 10s));
    ui_test::run_events_for(300ms);
    EXPECT_EQ(gauge->target_value(), 40.0);
    EXPECT_EQ(gauge->max_label_text(), QStringLiteral("100"));
}

TEST_F(ResultsViewTest, NewTestReturnsToTheStartingState) {
    app->parts().root->show();
    app->accept_result(known_result());
    app->parts().progress_bar->setValue(100);
    app->parts().status_label->setText(QStringLiteral("Test complete!"));
    app->parts().url_entry->setEnabled(false);

    PrimaryButton* new_test = find_button(view(), QStringLiteral("🔄 New Test"));
    ASSERT_NE(new_test, nullptr);
    new_test->click();
    ASSERT_TRUE(wait_until([&] { return view() && view()->objectName() == QStringLiteral("welcome_view"); }, 10s));

    EXPECT_TRUE(app->parts().url_entry->isEnabled());
    EXPECT_TRUE(app->parts().url_entry->text().isEmpty());
    EXPECT_EQ(app->parts().root->focusWidget(), app->parts().url_entry);
    EXPECT_EQ(app->parts().progress_bar->value(), 0);
    EXPECT_EQ(app->parts().status_label->text(), QStringLiteral("Ready to test"));
    EXPECT_TRUE(app->parts().test_btn->isEnabled());
    ASSERT_TRUE(app->current_result().has_value()) << "the current result is kept";
    EXPECT_EQ(*app->current_result(), known_result());
}

}  // namespace
}  // namespace quorvane

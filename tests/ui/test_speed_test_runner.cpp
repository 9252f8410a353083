// A whole test run from the window against servers on 127.0.0.1: the loading
// view, the locked input, the progress strip (also under a flood of reports),
// the results and error views, and closing the window in the middle of a test.

#include <gtest/gtest.h>

#include "core/engine_options.h"
#include "support/http_responses.h"
#include "support/loopback_server.h"
#include "graphics/throughput_chart.h"
#include "ui/primary_button.h"
#include "ui/error_view.h"
#include "ui/quorvane_app.h"
#include "ui/speed_test_runner.h"
#include "ui_test_support.h"

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProgressBar>
#include <QTextEdit>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace quorvane {
namespace {

using namespace std::chrono_literals;
using namespace test_support;
using ui_test::find_label;
using ui_test::loopback_engine;
using ui_test::only_view;
using ui_test::wait_until;

const QString TEST_URL = QStringLiteral("http://localhost/");

void press_enter(QWidget* widget) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(widget, &press);
}

QString view_name(const QuorvaneApp& app) {
    const QWidget* view = only_view(app.parts().results_frame);
    return view ? view->objectName() : QString();
}

int get_count(const LoopbackServer& server) {
    const auto requests = server.requests();
    return static_cast<int>(std::count_if(requests.begin(), requests.end(),
                                          [](const Request& r) { return r.method == "GET"; }));
}

TEST(TestFlow, SuccessfulRunFromEnterToResults) {
    LoopbackServer server(serve(Response{200, {}, {{"Server", "LoopServer/2"}}, filler(256 * 1024)}));
    AcceptOnlyListener probes;
    QuorvaneApp app(loopback_engine(server.port(), probes.port()));
    app.parts().root->show();
    app.parts().progress_bar->setValue(77);  // what an earlier test left; kept until the first report
    app.parts().status_label->setText(QStringLiteral("Test complete!"));
    app.parts().url_entry->setText(QStringLiteral("   ") + TEST_URL + QStringLiteral("  "));
    app.parts().url_entry->selectAll();

    press_enter(app.parts().url_entry);

    ASSERT_TRUE(app.test_running());
    EXPECT_EQ(view_name(app), QStringLiteral("loading_view"));
    ASSERT_TRUE(app.parts().loading_label);
    EXPECT_EQ(app.parts().loading_label->text(), QStringLiteral("Testing.")) << "first tick runs at once";
    EXPECT_FALSE(app.parts().url_entry->isEnabled());
    EXPECT_FALSE(app.parts().url_entry->hasSelectedText()) << "a locked field shows no selection";
    EXPECT_FALSE(app.parts().test_btn->isEnabled());
    EXPECT_EQ(app.parts().progress_bar->value(), 77);

    // Watch what the user would see until the results arrive.
    std::vector<int> seen_values;
    QStringList seen_statuses;
    ASSERT_TRUE(wait_until([&] {
        if (seen_statuses.isEmpty() || seen_statuses.back() != app.parts().status_label->text()) {
            seen_statuses << app.parts().status_label->text();
            seen_values.push_back(app.parts().progress_bar->value());
        }
        return view_name(app) == QStringLiteral("results_view");
    }, 60s));

    // The first entry is what the earlier test left; the reports follow in order.
    ASSERT_GE(seen_values.size(), 2u);
    EXPECT_TRUE(std::is_sorted(seen_values.begin() + 1, seen_values.end())) << seen_statuses.join(" | ").toStdString();
    EXPECT_EQ(app.parts().status_label->text(), QStringLiteral("Test complete!"));
    EXPECT_EQ(app.parts().progress_bar->value(), 100);
    ASSERT_TRUE(app.current_result().has_value());
    EXPECT_EQ(app.current_result()->url, TEST_URL.toStdString()) << "trimmed, scheme kept";
    EXPECT_EQ(app.current_result()->server_info, "LoopServer/2");
    EXPECT_NE(find_label(only_view(app.parts().results_frame), TEST_URL), nullptr);
    EXPECT_TRUE(app.parts().loading_label == nullptr);

    ASSERT_TRUE(wait_until([&] { return app.parts().url_entry->isEnabled(); }, 10s));
    EXPECT_TRUE(app.parts().test_btn->isEnabled());
    EXPECT_FALSE(app.test_running());
    EXPECT_EQ(get_count(server), 1);
}

TEST(TestFlow, LoadingTextCyclesWhileTheServerThinks) {
    LoopbackServer server(delay_headers(Response{200, {}, {}, "ok"}, 2500ms));
    RefusingPort probes;
    QuorvaneApp app(loopback_engine(server.port(), probes.port()));
    app.parts().url_entry->setText(TEST_URL);
    app.parts().test_btn->click();

    QStringList texts;
    ASSERT_TRUE(wait_until([&] {
        if (app.parts().loading_label && (texts.isEmpty() || texts.back() != app.parts().loading_label->text()))
            texts << app.parts().loading_label->text();
        return !app.test_running();
    }, 60s));
    ASSERT_GE(texts.size(), 5) << texts.join(" | ").toStdString();
    EXPECT_EQ(texts.mid(0, 5), QStringList({QStringLiteral("Testing."), QStringLiteral("Testing.."),
                                            QStringLiteral("Testing..."), QStringLiteral("Testing"),
                                            QStringLiteral("Testing.")}));
    EXPECT_EQ(view_name(app), QStringLiteral("results_view"));
}

TEST(TestFlow, RefusedConnectionShowsTheErrorViewAndKeepsTheStrip) {
    RefusingPort refusing;
    QuorvaneApp app(loopback_engine(refusing.port(), refusing.port()));
    const TestResult earlier("https://earlier.test/", "2026-01-01 00:00:00", "192.0.2.1", 200, SpeedMetrics{}, "C",
                             "#F59E0B");
    app.accept_result(earlier);
    app.parts().url_entry->setText(TEST_URL);
    app.parts().test_btn->click();

    ASSERT_TRUE(wait_until([&] { return view_name(app) == QStringLiteral("error_view"); }, 60s));
    QWidget* view = only_view(app.parts().results_frame);
    EXPECT_NE(find_label(view, QStringLiteral("❌")), nullptr);
    EXPECT_NE(find_label(view, QStringLiteral("Test Failed")), nullptr);
    auto* sentence = view->findChild<QTextEdit*>(QStringLiteral("error_sentence"));
    ASSERT_NE(sentence, nullptr);
    EXPECT_EQ(sentence->toPlainText(), failure_sentence(FailureKind::connection_refused, {}));
    auto* message = view->findChild<QTextEdit*>(QStringLiteral("error_message"));
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(message->toPlainText().startsWith(QStringLiteral("Test failed: "))) << message->toPlainText().toStdString();
    EXPECT_LE(message->width(), 500);

    EXPECT_EQ(app.parts().progress_bar->value(), 30);
    EXPECT_EQ(app.parts().status_label->text(), QStringLiteral("Connecting to server..."));
    ASSERT_TRUE(wait_until([&] { return app.parts().url_entry->isEnabled() && app.parts().test_btn->isEnabled(); }, 10s));
    ASSERT_TRUE(app.current_result().has_value());
    EXPECT_EQ(*app.current_result(), earlier) << "a failure keeps the previous result";
}

TEST(TestFlow, NothingStartsASecondTestWhileOneRuns) {
    LoopbackServer server(delay_headers(Response{200, {}, {}, "ok"}, 1500ms));
    RefusingPort probes;
    QuorvaneApp app(loopback_engine(server.port(), probes.port()));
    int warnings = 0;
    app.dialogs().warning = [&](const QString&, const QString&) { ++warnings; };
    app.parts().url_entry->setText(TEST_URL);
    app.parts().test_btn->click();
    ASSERT_TRUE(app.test_running());
    QWidget* loading = only_view(app.parts().results_frame);
    ASSERT_TRUE(server.wait_for_accepted(1, 20s));

    press_enter(app.parts().url_entry);  // disabled field
    app.parts().test_btn->click();       // disabled button
    app.start_test();            // and a direct call
    app.parts().url_entry->setText(QString());
    app.start_test();            // not even the empty-input warning while running
    EXPECT_EQ(only_view(app.parts().results_frame), loading);
    EXPECT_EQ(warnings, 0);

    ASSERT_TRUE(wait_until([&] { return !app.test_running(); }, 60s));
    EXPECT_EQ(view_name(app), QStringLiteral("results_view"));
    EXPECT_EQ(get_count(server), 1);
    EXPECT_EQ(server.accepted_count(), 1);
}

// The strip is refreshed while a test runs; this one is held before its
// headers, so the reports a test thread adds are the only ones after it.
class HeldTest : public ::testing::Test {
protected:
    void SetUp() override {
        app = std::make_unique<QuorvaneApp>(loopback_engine(server.port(), probes.port()));
        app->parts().url_entry->setText(TEST_URL);
        app->start_test();
        ASSERT_TRUE(wait_until([&] {
            return app->parts().status_label->text() == QStringLiteral("Connecting to server...") &&
                   server.accepted_count() > 0;
        }, 30s));
    }

    LoopbackServer server{never_answer()};
    AcceptOnlyListener probes;
    std::unique_ptr<QuorvaneApp> app;
};

TEST_F(HeldTest, LatestProgressWinsAndArrivesInOrder) {
    QProgressBar* bar = app->parts().progress_bar;
    std::thread reporter([&] {
        for (int i = 0; i <= 20000; ++i) app->update_progress(i / 200, "report " + std::to_string(i));
    });
    std::vector<int> seen;
    const bool finished = wait_until([&] {
        if (seen.empty() || seen.back() != bar->value()) seen.push_back(bar->value());
        return app->parts().status_label->text() == QStringLiteral("report 20000");
    }, 30s);
    reporter.join();
    ASSERT_TRUE(finished);
    EXPECT_EQ(bar->value(), 100);
    // The first entry is the held test's own 30.
    ASSERT_GE(seen.size(), 2u);
    EXPECT_TRUE(std::is_sorted(seen.begin() + 1, seen.end()));
}

// A flood of reports costs at most about one widget update per frame, and
// the last report still shows.
TEST_F(HeldTest, FloodOfReportsUpdatesTheStripAboutOncePerFrame) {
    int updates = 0;
    QObject::connect(app->parts().progress_bar, &QProgressBar::valueChanged, [&] { ++updates; });
    std::atomic<bool> flooding{true};
    std::thread reporter([&] {
        const auto end = std::chrono::steady_clock::now() + 500ms;
        for (int i = 0; std::chrono::steady_clock::now() < end; ++i) app->update_progress(i % 100, "flood");
        app->update_progress(100, "last");
        flooding = false;
    });
    const bool finished =
        wait_until([&] { return !flooding && app->parts().status_label->text() == QStringLiteral("last"); }, 30s);
    reporter.join();
    ASSERT_TRUE(finished);
    EXPECT_EQ(app->parts().progress_bar->value(), 100);
    // 500 ms at one update per 16 ms frame is about 32; per report it would be
    // hundreds of thousands.
    EXPECT_GT(updates, 1);
    EXPECT_LT(updates, 100);
}

// During the download the loading view shows the live speed, fed from the
// engine's samples by the same frame timer as the strip.
TEST(TestFlow, LiveChartFollowsTheDownload) {
    Response big{200, {}, {}, filler(4 * 1024 * 1024)};
    LoopbackServer server(slow_body(big, 16 * 1024, 5ms));
    AcceptOnlyListener probes;
    QuorvaneApp app(loopback_engine(server.port(), probes.port()));
    app.parts().root->show();
    app.parts().url_entry->setText(TEST_URL);
    app.start_test();
    QPointer<ThroughputChart> chart = app.parts().throughput_chart;
    ASSERT_TRUE(chart);
    EXPECT_FALSE(chart->isVisible()) << "no chart before the download";

    std::size_t most_points = 0;
    double latest_seconds = 0;
    bool went_back = false;
    ASSERT_TRUE(wait_until([&] {
        if (chart && chart->isVisible()) {
            most_points = std::max(most_points, chart->series().size());
            went_back = went_back || chart->series().latest_seconds() < latest_seconds;
            latest_seconds = chart->series().latest_seconds();
        }
        return !app.test_running();
    }, 60s));
    EXPECT_GE(most_points, 3u) << "the chart grew while the body came in";
    EXPECT_FALSE(went_back);
    EXPECT_GT(latest_seconds, 0.0);
    EXPECT_TRUE(chart.isNull()) << "gone with the loading view";
    EXPECT_EQ(view_name(app), QStringLiteral("results_view"));
}

// A helper that floods samples between two frames leaves the window a
// bounded queue that still starts at the first and ends at the newest.
TEST(TestFlow, AFloodOfSamplesBetweenFramesStaysBounded) {
    SpeedTestRunner runner;
    constexpr std::uint64_t FLOOD = 1'000'000;
    for (std::uint64_t i = 1; i <= FLOOD; ++i) runner.add_sample(i, static_cast<double>(i));
    const std::vector<DownloadSample> taken = runner.take_samples();
    ASSERT_FALSE(taken.empty());
    EXPECT_LT(taken.size(), 10'000u);
    EXPECT_EQ(taken.front().bytes, 1u);
    EXPECT_EQ(taken.back().bytes, FLOOD);
    EXPECT_TRUE(runner.take_samples().empty());
}

// Closing the window mid-test: the application object goes away at once and
// nothing the worker does afterwards reaches it.
TEST(TestFlow, ClosingDuringATestEndsPromptly) {
    struct Phase {
        const char* name;
        Handler handler;
        QString wait_for_status_prefix;
    };
    Response big{200, {}, {}, filler(8 * 1024 * 1024)};
    const Phase phases[] = {
        {"waiting for headers", never_answer(), QStringLiteral("Connecting to server...")},
        {"downloading", slow_body(big, 2048, 5ms), QStringLiteral("Downloading: ")},
    };
    for (const Phase& phase : phases) {
        SCOPED_TRACE(phase.name);
        LoopbackServer server(phase.handler);
        AcceptOnlyListener probes;
        auto app = std::make_unique<QuorvaneApp>(loopback_engine(server.port(), probes.port()));
        app->parts().root->show();
        app->parts().url_entry->setText(TEST_URL);
        app->parts().test_btn->click();
        ASSERT_TRUE(wait_until([&] { return app->parts().status_label->text().startsWith(phase.wait_for_status_prefix); },
                               60s))
            << app->parts().status_label->text().toStdString();

        QElapsedTimer clock;
        clock.start();
        app->parts().root->close();
        app.reset();
        // A bound against a hang, not a speed measurement.
        EXPECT_LT(clock.elapsed(), 5000);
        ui_test::run_events_for(200ms);  // anything still queued must be dropped harmlessly
    }
}

}  // namespace
}  // namespace quorvane

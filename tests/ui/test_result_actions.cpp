// What the window's actions do around a test: Cancel, Tab below the fold,
// the loading view's steadiness, "🔁 Test Again", the error view's other
// address, "📋 Copy" and the header giving way to the results.

#include <gtest/gtest.h>

#include "core/config.h"
#include "core/errors.h"
#include "graphics/throughput_chart.h"
#include "ui/primary_button.h"
#include "ui/quorvane_app.h"
#include "ui/ui_style.h"
#include "ui/window_geometry.h"
#include "ui_test_support.h"

#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTest>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quorvane {
namespace {

using namespace std::chrono_literals;
using ui_test::only_view;
using ui_test::wait_until;

// Builds a complete result for `url` with fixed metrics, two recommendations and timings for each
// phase, so every view and the copied summary have known figures to check; the jitter of 1.5 ms is
// the line the Copy test later looks for on the clipboard.
TestResult fixed_result(const std::string& url) {
    SpeedMetrics m;
    m.download_speed_mbps = 48.7;
    m.latency_ms = 23.4;
    m.jitter_ms = 1.5;
    m.ttfb_ms = 182.6;
    m.total_time_ms = 412.9;
    TestResult result(url, "2026-01-02 03:04:05", "192.0.2.7", 200, m, "B", "#6366F1", "Test/1",
                      {"⚡ Consider upgrading hosting or using a CDN", "🔍 Switch to a faster DNS provider"});
    result.status_reason = "OK";
    result.details.dns_ms = 12.3;
    result.details.connect_ms = 23.1;
    result.details.wait_ms = 104.4;
    result.details.download_ms = 200.4;
    return result;
}

// An engine without a network: it notes every URL it is given, then answers
// as `answer` says (a result, or a failure it throws); a stop ends it.
struct FakeEngine {
    // What the engine returns for a URL; a test can swap it for a lambda that throws a failure
    // instead of returning a result.
    std::function<TestResult(const std::string&)> answer;
    // When true, the engine never calls `answer`: it waits for a stop and then throws
    // TestCancelled.
    bool wait_for_stop = false;
    // Guards `urls`, which the engine's thread appends to while the test thread reads or clears it
    // through seen() and forget().
    std::mutex mutex;
    std::vector<std::string> urls;

    // Returns a copy taken under the lock, so the caller can compare it while the engine may still
    // be appending.
    std::vector<std::string> seen() {
        std::lock_guard lock(mutex);
        return urls;
    }
    // Empties the log between the cases of one test, so each case's expected list of URLs starts
    // from nothing.
    void forget() {
        std::lock_guard lock(mutex);
        urls.clear();
    }
};

// The shared_ptr is captured by value, so the fake stays alive as long as the callable does. The
// URL is recorded before anything else, so seen() lists it for cancelled and failed runs too.
TestEngine engine_on(const std::shared_ptr<FakeEngine>& fake) {
    return [fake](const std::string& url, const ProgressCallback& progress, std::stop_token stop,
                  const SampleCallback&) {
        {
            std::lock_guard lock(fake->mutex);
            fake->urls.push_back(url);
        }
        // One progress report at 10 before either the wait or the answer, so the window receives
        // progress on every run.
        progress(10, "Resolving DNS...");
        if (fake->wait_for_stop) {
            // Bounded, so a window that never stops it cannot hang the tests.
            for (int i = 0; i < 4000 && !stop.stop_requested(); ++i) std::this_thread::sleep_for(5ms);
            // Thrown whether the stop arrived or the bound ran out, so the window sees a
            // cancellation either way.
            throw TestCancelled();
        }
        return fake->answer(url);
    };
}

// Searches every PrimaryButton below `root` for an exact text match, emoji prefix included; gives
// the first match, or nullptr when none has that text.
PrimaryButton* button_named(const QWidget* root, const QString& text) {
    for (PrimaryButton* button : root->findChildren<PrimaryButton*>())
        if (button->text() == text) return button;
    return nullptr;
}

// The objectName of the single view in the results frame, or an empty string when only_view finds
// none; tests compare it with "welcome_view", "results_view" or "error_view".
QString view_name(const QuorvaneApp& app) {
    const QWidget* view = only_view(app.parts().results_frame);
    return view ? view->objectName() : QString();
}

class ActionsTest : public ::testing::Test {
protected:
    // Each test gets a fresh fake that answers with fixed_result, and a window built on it. The
    // window is sized 1100×750, shown and activated so that focus and key events act on a real
    // active window, and processEvents lets the first layout run.
    void SetUp() override {
        fake = std::make_shared<FakeEngine>();
        fake->answer = [](const std::string& url) { return fixed_result(url); };
        app = std::make_unique<QuorvaneApp>(engine_on(fake));
        app->parts().root->resize(1100, 750);
        app->parts().root->show();
        app->parts().root->activateWindow();
        QApplication::processEvents();
    }

    // Types `url` and starts a test with the button, as a user does.
    void start(const QString& url) {
        app->parts().url_entry->setText(url);
        app->parts().test_btn->click();
        // ASSERT inside a void helper returns only from start(); the calling test goes on, so it
        // relies on its own later asserts.
        ASSERT_TRUE(app->test_running());
    }

    bool wait_for_view(const QString& name) {
        // True only when the run has ended and the named view is showing, polled for up to 10 s;
        // checking the name alone could match the view left by an earlier run.
        return wait_until([&] { return !app->test_running() && view_name(*app) == name; }, 10s);
    }

    std::shared_ptr<FakeEngine> fake;
    std::unique_ptr<QuorvaneApp> app;
};

// The focused Cancel goes with the loading view; the keyboard must not be
// left without a widget to type into. Escape and the button alike.
TEST_F(ActionsTest, AfterCancelTheFocusIsInTheUrlField) {
    fake->wait_for_stop = true;
    // The same steps run twice: first Space on the focused Cancel button, then Escape.
    for (const bool by_escape : {false, true}) {
        SCOPED_TRACE(by_escape ? "Escape" : "Cancel");
        start(QStringLiteral("https://slow.test/"));
        PrimaryButton* cancel = app->parts().cancel_button;
        ASSERT_NE(cancel, nullptr);
        cancel->setFocus();
        QApplication::processEvents();
        // Focus must be on Cancel before the key, so the check afterwards shows focus moved off a
        // widget that goes away with the loading view.
        ASSERT_EQ(QApplication::focusWidget(), cancel);
        QTest::keyClick(cancel, by_escape ? Qt::Key_Escape : Qt::Key_Space);
        ASSERT_TRUE(wait_until([&] { return view_name(*app) == QStringLiteral("welcome_view"); }, 10s));
        EXPECT_EQ(QApplication::focusWidget(), app->parts().url_entry);
        // Types into whatever widget now has focus; the URL field ending in "x" shows the key
        // landed there and not nowhere.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("x"));
        EXPECT_TRUE(app->parts().url_entry->text().endsWith(QLatin1Char('x'))) << "the keyboard types again";
        // The next pass starts a new test, so the previous worker must have finished; 20 s covers
        // the fake's own 20 s bound.
        ASSERT_TRUE(wait_until([&] { return !app->worker_running(); }, 20s));
    }
}

// Tab or Shift+Tab from outside the page onto a widget out of its sight
// scrolls the page until that widget shows.
TEST_F(ActionsTest, TabScrollsTheFocusedWidgetIntoView) {
    // accept_result shows the results directly, without running the engine.
    app->accept_result(fixed_result("https://example.test/"));
    QApplication::processEvents();
    // The results view is a QScrollArea; at 1100×750 its button row starts below the visible part.
    auto* scroll = qobject_cast<QScrollArea*>(only_view(app->parts().results_frame));
    ASSERT_NE(scroll, nullptr);
    PrimaryButton* new_test = button_named(scroll, QStringLiteral("🔄 New Test"));
    QWidget* toggle = scroll->findChild<QWidget*>(QStringLiteral("grade_details_toggle"));
    ASSERT_NE(new_test, nullptr);
    ASSERT_NE(toggle, nullptr);
    // True only when the widget's whole rectangle, mapped into viewport coordinates, lies inside
    // the viewport.
    const auto on_screen = [&](const QWidget* widget) {
        return scroll->viewport()->rect().contains(
            QRect(widget->mapTo(scroll->viewport(), QPoint(0, 0)), widget->size()));
    };
    ASSERT_FALSE(on_screen(new_test)) << "the fixture must put the buttons below the fold";

    // Backwards from the header's History button to the page's last button.
    app->parts().history_btn->setFocus();
    // Backtab from the header's History button wraps into the page at its last focusable widget,
    // New Test.
    QTest::keyClick(app->parts().history_btn, Qt::Key_Backtab);
    ASSERT_EQ(QApplication::focusWidget(), new_test);
    // Events are processed after the focus change and before the check, so any scroll that follows
    // the focus has happened.
    QApplication::processEvents();
    EXPECT_TRUE(on_screen(new_test));
    ASSERT_FALSE(on_screen(toggle)) << "scrolled down, the top is out of sight";

    // Forwards from Start to the page's first stop, at its top.
    app->parts().test_btn->setFocus();
    // Tab from Start enters the page at its first focusable widget, the grade details toggle, so
    // the page must scroll back to its top.
    QTest::keyClick(app->parts().test_btn, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), toggle);
    QApplication::processEvents();
    EXPECT_TRUE(on_screen(toggle));
}

// Neither the live chart's arrival nor the ticking dots move anything.
TEST_F(ActionsTest, TheLoadingViewHoldsStill) {
    // Keeps the engine waiting, so the loading view stays on screen for every tick and for the
    // chart's arrival.
    fake->wait_for_stop = true;
    start(QStringLiteral("https://slow.test/"));
    QApplication::processEvents();
    const WindowParts parts = app->parts();
    ASSERT_NE(parts.cancel_button, nullptr);
    ASSERT_NE(parts.loading_label, nullptr);
    // Positions are taken in root coordinates before any tick and serve as the baseline for every
    // later comparison.
    const QPoint cancel_at = parts.cancel_button->mapTo(parts.root, QPoint(0, 0));
    const QRect label_at(parts.loading_label->mapTo(parts.root, QPoint(0, 0)), parts.loading_label->size());
    // Four ticks of the dot animation; after each, the label must keep its rectangle, its left
    // alignment and a text that fits its contents.
    for (int tick = 0; tick < 4; ++tick) {
        app->animate_loading();
        QApplication::processEvents();
        SCOPED_TRACE(parts.loading_label->text().toStdString());
        EXPECT_EQ(QRect(parts.loading_label->mapTo(parts.root, QPoint(0, 0)), parts.loading_label->size()), label_at);
        EXPECT_TRUE(parts.loading_label->alignment() & Qt::AlignLeft) << "the text starts where it did";
        EXPECT_LE(parts.loading_label->fontMetrics().horizontalAdvance(parts.loading_label->text()),
                  parts.loading_label->contentsRect().width())
            << "every dot fits";
    }
    // Twenty samples of rising size and time, then the chart is shown; the Cancel button must stay
    // exactly where it was.
    for (int i = 1; i <= 20; ++i) parts.throughput_chart->add_sample(static_cast<std::uint64_t>(i) * 50000, i * 0.02);
    parts.throughput_chart->show();
    QApplication::processEvents();
    EXPECT_EQ(parts.cancel_button->mapTo(parts.root, QPoint(0, 0)), cancel_at);
    // Cancels and waits for the worker, so the window is not destroyed while the engine is still
    // running.
    app->cancel_test();
    ASSERT_TRUE(wait_until([&] { return !app->worker_running(); }, 20s));
}

// "🔁 Test Again" on the results runs the URL just tested, as typed.
TEST_F(ActionsTest, TestAgainOnTheResultsRunsTheSameUrl) {
    // Leading and trailing spaces show that the entry is trimmed: the engine is expected to see
    // "example.test/page".
    start(QStringLiteral("  example.test/page  "));
    ASSERT_TRUE(wait_for_view(QStringLiteral("results_view")));
    // The field changes after the result, so Test Again must use the URL that was tested, not the
    // field's current text.
    app->parts().url_entry->setText(QStringLiteral("https://typed-since.test/"));
    PrimaryButton* again = button_named(only_view(app->parts().results_frame), QStringLiteral("🔁 Test Again"));
    ASSERT_NE(again, nullptr);
    // QPointer turns null once the first results view is deleted, which tells the wait below that
    // a new run replaced it.
    QPointer<QWidget> first_view = only_view(app->parts().results_frame);
    again->click();
    ASSERT_TRUE(wait_until([&] { return first_view.isNull() && !app->test_running(); }, 10s));
    ASSERT_TRUE(wait_for_view(QStringLiteral("results_view")));
    // Both runs got the trimmed URL, and the field is set back to it afterwards.
    EXPECT_EQ(fake->seen(), (std::vector<std::string>{"example.test/page", "example.test/page"}));
    EXPECT_EQ(app->parts().url_entry->text(), QStringLiteral("example.test/page"));
}

// After a failure the error view offers the same test again and, when the
// failure suggests one, the other address.
TEST_F(ActionsTest, TheErrorViewOffersTestAgainAndTheSuggestedAddress) {
    fake->answer = [](const std::string& url) -> TestResult {
        if (url.starts_with("http://")) return fixed_result(url);
        throw TestFailed("SSL: wrong version number", FailureKind::plain_http_answer);
    };
    const struct {
        const char* typed;
        const char* suggested;
    } cases[] = {{"https://localhost:8080/app", "http://localhost:8080/app"},
                 {"localhost:8080/app", "http://localhost:8080/app"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Clears the URL log so each case counts only its own runs.
        fake->forget();
        start(QString::fromUtf8(c.typed));
        ASSERT_TRUE(wait_for_view(QStringLiteral("error_view")));
        QWidget* view = only_view(app->parts().results_frame);
        auto* again = view->findChild<PrimaryButton*>(QStringLiteral("test_again"));
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->text(), QStringLiteral("🔁 Test Again"));
        again->click();
        // Test Again runs the typed URL a second time; the wait ends on the second recorded URL
        // and the end of that run.
        ASSERT_TRUE(wait_until([&] { return fake->seen().size() == 2 && !app->test_running(); }, 10s));
        ASSERT_TRUE(wait_for_view(QStringLiteral("error_view")));

        // The view is looked up again, because Test Again replaced the error view that `view`
        // points to.
        auto* other = only_view(app->parts().results_frame)->findChild<PrimaryButton*>(QStringLiteral("test_other_address"));
        ASSERT_NE(other, nullptr);
        EXPECT_EQ(other->text(), QStringLiteral("Test ") + QString::fromUtf8(c.suggested));
        other->click();
        ASSERT_TRUE(wait_for_view(QStringLiteral("results_view")));
        // Three runs in order: the typed URL, the typed URL again, then the suggested address,
        // which succeeds and shows results.
        EXPECT_EQ(fake->seen(), (std::vector<std::string>{c.typed, c.typed, c.suggested}));
    }

    // A failure that suggests nothing offers only the same test again.
    fake->answer = [](const std::string&) -> TestResult {
        throw TestFailed("Could not resolve host: nowhere.test", FailureKind::name_not_found);
    };
    start(QStringLiteral("https://nowhere.test/"));
    ASSERT_TRUE(wait_for_view(QStringLiteral("error_view")));
    EXPECT_NE(only_view(app->parts().results_frame)->findChild<PrimaryButton*>(QStringLiteral("test_again")), nullptr);
    EXPECT_EQ(only_view(app->parts().results_frame)->findChild<PrimaryButton*>(QStringLiteral("test_other_address")),
              nullptr);
}

TEST_F(ActionsTest, CopySaysCopiedInTheStatusLine) {
    app->accept_result(fixed_result("https://example.test/"));
    QApplication::processEvents();
    // Emptied first, so the clipboard check cannot pass on text left by an earlier test.
    QGuiApplication::clipboard()->clear();
    PrimaryButton* copy = button_named(only_view(app->parts().results_frame), QStringLiteral("📋 Copy"));
    ASSERT_NE(copy, nullptr);
    copy->click();
    EXPECT_EQ(app->parts().status_label->text(), QStringLiteral("Copied"));
    // One line of the summary with a newline on each side, showing the clipboard holds the result
    // summary with the fixture's jitter.
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains(QStringLiteral("\nJitter: 1.5 ms\n")));

    // Resets the status, so the second check shows that Ctrl+C sets "Copied" again on its own.
    app->parts().status_label->setText(QStringLiteral("Test complete!"));
    QTest::keyClick(copy, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(app->parts().status_label->text(), QStringLiteral("Copied")) << "Ctrl+C says so too";
}

// At every height the window allows, the results area keeps 200 px: the
// header gives up its subtitle and tightens below that, and comes back.
TEST_F(ActionsTest, TheResultsAreaKeepsItsRoomAtEveryHeight) {
    app->accept_result(fixed_result("https://example.test/"));
    // Finds the header's labels by their text; the name comes from Config::APP_NAME.
    QWidget* subtitle = ui_test::find_label(app->parts().root, QStringLiteral("Professional Website Performance Testing"));
    ASSERT_NE(subtitle, nullptr);
    QWidget* name = ui_test::find_label(app->parts().root, to_qstring(Config::APP_NAME));
    ASSERT_NE(name, nullptr);
    // Steps down to the smallest window height and back up to 750, so the subtitle must hide and
    // then return.
    for (const int height : {750, 600, 520, 480, MINIMUM_WINDOW_SIZE.height(), 750}) {
        SCOPED_TRACE(height);
        app->parts().root->resize(1100, height);
        QApplication::processEvents();
        // Events are processed twice, so changes queued while the first pass ran are handled
        // before measuring.
        QApplication::processEvents();
        EXPECT_GE(app->parts().results_frame->height(), 200);
        EXPECT_TRUE(name->isVisible());
        if (height == 750) {
            EXPECT_TRUE(subtitle->isVisible()) << "the full header where there is room";
        }
    }
    // The loop checks the subtitle only at 750; this returns to the smallest height to check it is
    // hidden there.
    app->parts().root->resize(1100, MINIMUM_WINDOW_SIZE.height());
    QApplication::processEvents();
    EXPECT_FALSE(subtitle->isVisible());
}

}  // namespace
}  // namespace quorvane

// The window under faults: odd text in the URL field, the window closed and
// the test cancelled in every phase of a test (closing in this process and as
// a whole program), and a second test started the moment the first one ends.
// Saving a report over a file whose write fails is covered in
// test_export_report.cpp.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fault_phases.h"
#include "support/test_certificates.h"
#include "ui/primary_button.h"
#include "ui/quorvane_app.h"
#include "ui_test_support.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QTest>
#include <QTextEdit>

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace quorvane {
namespace {

using namespace std::chrono_literals;
using namespace test_support;
using ui_test::only_view;
using ui_test::wait_until;

// Closing must end things within a second; sanitizers slow every step.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int CLOSE_LIMIT_MS = 3000;
#else
constexpr int CLOSE_LIMIT_MS = 1000;
#endif

QString view_name(const QuorvaneApp& app) {
    const QWidget* view = only_view(app.parts().results_frame);
    return view ? view->objectName() : QString();
}

// ---------------------------------------------------------------- URL field

enum class Shown { warning, too_long, results, failure, split_error, results_or_failure };

struct FieldInput {
    const char* name;
    QString text;
    Shown expected;
    // For results: the URL the result must name ("" for the trimmed text).
    QString tested;
};

std::ostream& operator<<(std::ostream& out, const FieldInput& c) { return out << c.name; }

QString with_nul() {
    QString text = QStringLiteral("http://localhost/a");
    text.append(QChar(0));
    return text + QStringLiteral("b");
}

const QString LONG_URL = QStringLiteral("http://localhost/") + QString(64 * 1024, QLatin1Char('p'));

const FieldInput FIELD_INPUTS[] = {
    {"empty", QString(), Shown::warning, {}},
    {"spaces", QStringLiteral("     "), Shown::warning, {}},
    {"tabs_and_spaces", QStringLiteral(" \t \t "), Shown::warning, {}},
    {"host_with_spaces_around", QStringLiteral("   localhost   "), Shown::results, QStringLiteral("https://localhost")},
    {"space_inside_the_host", QStringLiteral("local host"), Shown::failure, {}},
    // A test takes at most 32767 characters: a pasted 64 KiB URL is kept
    // whole in the field and refused, never cut to that and tested.
    {"url_of_64_kib", LONG_URL, Shown::too_long, {}},
    {"control_character", QStringLiteral("http://localhost/\u0001"), Shown::failure, {}},
    {"nul_character", with_nul(), Shown::failure, {}},
    // libcurl reads a non-ASCII host in the locale's encoding: converted and
    // fetched in a UTF-8 locale, refused in a plain "C" one.
    {"non_ascii_host", QStringLiteral("http://b\u00fccher.example/"), Shown::results_or_failure, {}},
    {"user_information", QStringLiteral("http://user:secret@localhost/"), Shown::results,
     QStringLiteral("http://user:***@localhost/")},
    {"ipv6_in_brackets", QStringLiteral("http://[::1]/"), Shown::results, {}},
    {"ipv6_without_brackets", QStringLiteral("http://::1/"), Shown::failure, {}},
    {"unbalanced_bracket", QStringLiteral("http://[::1/"), Shown::split_error, {}},
    {"upper_case_scheme", QStringLiteral("HTTP://localhost/"), Shown::results, QStringLiteral("http://localhost/")},
    {"ftp_scheme", QStringLiteral("ftp://localhost/"), Shown::failure, {}},
    {"file_scheme", QStringLiteral("file:///etc/passwd"), Shown::failure, {}},
    {"no_scheme", QStringLiteral("localhost"), Shown::results, QStringLiteral("https://localhost")},
};

class UrlField : public testing::TestWithParam<FieldInput> {
protected:
    UrlField()
        : http(serve(Response{200, {}, {{"Server", "field"}}, "field page"})),
          https(serve(Response{200, {}, {{"Server", "field"}}, "field page"}), TestCertificates::shared().server()) {
        EngineOptions options;
        // Every GET lands on one of the two servers, whatever host it names.
        options.connect_to = {":443:127.0.0.1:" + std::to_string(https.port()),
                              "::127.0.0.1:" + std::to_string(http.port())};
        options.ca_file = TestCertificates::shared().ca_file();
        options.probe_port = probes.port();
        options.probe_timeout = 300ms;
        options.probe_pause = 1ms;
        options.lookup_timeout = 300ms;
        options.request_timeout = 2s;
        app = std::make_unique<QuorvaneApp>(test_support::in_process_engine(options));
        app->dialogs().warning = [this](const QString& title, const QString& text) { warnings.emplace_back(title, text); };
    }

    LoopbackServer http;
    LoopbackServer https;
    AcceptOnlyListener probes;
    std::unique_ptr<QuorvaneApp> app;
    std::vector<std::pair<QString, QString>> warnings;
};

TEST_P(UrlField, EndsInAWarningAViewOrAMessage) {
    const FieldInput& c = GetParam();
    loopback_only::off_loopback_connects = 0;
    app->parts().url_entry->setText(c.text);
    app->parts().test_btn->click();

    if (c.expected == Shown::warning) {
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_EQ(warnings[0], std::make_pair(QStringLiteral("Input Required"), QStringLiteral("Please enter a URL")));
        EXPECT_FALSE(app->test_running());
        EXPECT_EQ(view_name(*app), QStringLiteral("welcome_view"));
        return;
    }
    if (c.expected == Shown::too_long) {
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_EQ(warnings[0].first, QStringLiteral("URL Too Long"));
        EXPECT_EQ(app->parts().url_entry->text(), c.text) << "the field cut the address";
        EXPECT_FALSE(app->test_running());
        EXPECT_EQ(view_name(*app), QStringLiteral("welcome_view"));
        return;
    }
    EXPECT_TRUE(warnings.empty());
    ASSERT_TRUE(wait_until([&] { return !app->test_running(); }, 30s)) << "the test never ended";
    EXPECT_TRUE(app->parts().url_entry->isEnabled());
    EXPECT_TRUE(app->parts().test_btn->isEnabled());
    EXPECT_EQ(loopback_only::off_loopback_connects.load(), 0) << "a connection was tried off this machine";

    const QString view = view_name(*app);
    const auto* message = only_view(app->parts().results_frame)->findChild<QTextEdit*>(QStringLiteral("error_message"));
    const QString text = message ? message->toPlainText() : QString();
    switch (c.expected) {
        case Shown::results:
            ASSERT_EQ(view, QStringLiteral("results_view")) << text.toStdString();
            ASSERT_TRUE(app->current_result().has_value());
            EXPECT_EQ(QString::fromStdString(app->current_result()->url),
                      c.tested.isEmpty() ? c.text.trimmed() : c.tested);
            EXPECT_EQ(app->current_result()->status_code, 200);
            break;
        case Shown::failure:
            ASSERT_EQ(view, QStringLiteral("error_view"));
            EXPECT_TRUE(text.startsWith(QStringLiteral("Test failed: "))) << text.toStdString();
            break;
        case Shown::split_error:
            ASSERT_EQ(view, QStringLiteral("error_view"));
            EXPECT_FALSE(text.startsWith(QStringLiteral("Test failed: "))) << text.toStdString();
            EXPECT_FALSE(text.isEmpty());
            EXPECT_EQ(app->parts().status_label->text(), QStringLiteral("Resolving DNS..."));
            break;
        case Shown::results_or_failure:
            if (view == QStringLiteral("error_view")) {
                EXPECT_TRUE(text.startsWith(QStringLiteral("Test failed: "))) << text.toStdString();
            } else {
                EXPECT_EQ(view, QStringLiteral("results_view"));
            }
            break;
        case Shown::warning:
        case Shown::too_long:
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, UrlField, testing::ValuesIn(FIELD_INPUTS),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- closing

using fault_phases::Phase;
using fault_phases::PhaseSetup;

class ClosingIn : public testing::TestWithParam<Phase> {};

TEST_P(ClosingIn, ThisProcessDropsTheAppWithinASecond) {
    PhaseSetup setup(GetParam());
    auto app = std::make_unique<QuorvaneApp>(test_support::in_process_engine(setup.options));
    app->parts().root->show();
    app->parts().url_entry->setText(setup.url);
    app->parts().test_btn->click();
    ASSERT_TRUE(wait_until([&] { return setup.reached(*app); }, 30s)) << app->parts().status_label->text().toStdString();
    ui_test::run_events_for(100ms);
    ASSERT_TRUE(setup.reached(*app)) << "the phase did not hold";

    QElapsedTimer clock;
    clock.start();
    app->parts().root->close();
    app.reset();
    EXPECT_LT(clock.elapsed(), CLOSE_LIMIT_MS);
    ui_test::run_events_for(200ms);  // whatever the worker had queued is dropped harmlessly
}

TEST_P(ClosingIn, TheProgramEndsWithStatusZeroWithinASecond) {
    QProcess harness;
    harness.setProgram(QStringLiteral(QUORVANE_CLOSE_HARNESS));
    harness.setArguments({QString::fromLatin1(fault_phases::phase_name(GetParam()))});
    harness.start();
    ASSERT_TRUE(harness.waitForStarted(10000));

    QByteArray out;
    QDeadlineTimer deadline(40s);
    while (!out.contains("closing\n") && !deadline.hasExpired() && harness.state() == QProcess::Running) {
        harness.waitForReadyRead(100);
        out += harness.readAllStandardOutput();
    }
    ASSERT_TRUE(out.contains("closing\n")) << "the phase was never reached; exit code " << harness.exitCode() << "\n"
                                           << harness.readAllStandardError().toStdString();
    QElapsedTimer clock;
    clock.start();
    const bool finished = harness.waitForFinished(30000);
    const qint64 elapsed = clock.elapsed();
    if (!finished) harness.kill();
    ASSERT_TRUE(finished) << "still running 30 s after the window closed";
    const std::string errors = harness.readAllStandardError().toStdString();
    EXPECT_EQ(harness.exitStatus(), QProcess::NormalExit) << errors;
    EXPECT_EQ(harness.exitCode(), 0) << errors;
    EXPECT_LT(elapsed, CLOSE_LIMIT_MS);
    EXPECT_THAT(errors, testing::Not(testing::HasSubstr("Sanitizer")));
}

INSTANTIATE_TEST_SUITE_P(Faults, ClosingIn,
                         testing::Values(Phase::lookup, Phase::probes, Phase::waiting_for_headers, Phase::download),
                         [](const auto& info) { return std::string(fault_phases::phase_name(info.param)); });

// ---------------------------------------------------------------- cancel

enum class CancelBy { button, escape };

struct CancelCase {
    Phase phase;
    CancelBy by;
};

std::string cancel_case_name(const CancelCase& c) {
    return std::string(fault_phases::phase_name(c.phase)) + (c.by == CancelBy::button ? "_by_button" : "_by_escape");
}

class CancelIn : public testing::TestWithParam<CancelCase> {};

// "Cancel" and Escape stop the test in any phase: the welcome view is back at
// once with "Test cancelled", the worker stops soon after, and nothing of the
// cancelled test shows up later.
TEST_P(CancelIn, ReturnsToTheWelcomeViewAndShowsNothingOfTheTest) {
    PhaseSetup setup(GetParam().phase);
    QuorvaneApp app(test_support::in_process_engine(setup.options));
    app.parts().root->show();
    app.parts().root->activateWindow();
    int boxes = 0;
    app.dialogs().warning = [&](const QString&, const QString&) { ++boxes; };
    app.parts().url_entry->setText(setup.url);
    app.parts().test_btn->click();
    ASSERT_TRUE(wait_until([&] { return setup.reached(app); }, 30s)) << app.parts().status_label->text().toStdString();
    ASSERT_NE(app.parts().cancel_button, nullptr);
    EXPECT_EQ(app.parts().cancel_button->text(), QStringLiteral("Cancel"));

    QElapsedTimer clock;
    clock.start();
    if (GetParam().by == CancelBy::button) {
        app.parts().cancel_button->click();
    } else {
        QTest::keyClick(app.parts().root->focusWidget() ? app.parts().root->focusWidget() : app.parts().root,
                        Qt::Key_Escape);
    }
    ASSERT_TRUE(wait_until([&] { return !app.test_running(); }, 5s));
    const auto check_cancelled = [&] {
        EXPECT_EQ(view_name(app), QStringLiteral("welcome_view"));
        EXPECT_EQ(app.parts().status_label->text(), QStringLiteral("Test cancelled"));
        EXPECT_EQ(app.parts().progress_bar->value(), 0);
        EXPECT_TRUE(app.parts().url_entry->isEnabled());
        EXPECT_TRUE(app.parts().test_btn->isEnabled());
        EXPECT_FALSE(app.current_result().has_value());
        EXPECT_EQ(app.parts().cancel_button, nullptr);
    };
    check_cancelled();

    ASSERT_TRUE(wait_until([&] { return !app.worker_running(); }, 10s)) << "the worker never stopped";
    const qint64 stopped_ms = clock.elapsed();
    RecordProperty("worker_stopped_ms", std::to_string(stopped_ms));
    EXPECT_LT(stopped_ms, CLOSE_LIMIT_MS);
    ui_test::run_events_for(300ms);  // whatever the stopping worker posted must not show
    check_cancelled();
    EXPECT_EQ(boxes, 0);
}

std::vector<CancelCase> cancel_cases() {
    std::vector<CancelCase> cases;
    for (Phase phase : {Phase::lookup, Phase::probes, Phase::waiting_for_headers, Phase::download})
        for (CancelBy by : {CancelBy::button, CancelBy::escape}) cases.push_back({phase, by});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Faults, CancelIn, testing::ValuesIn(cancel_cases()),
                         [](const auto& info) { return cancel_case_name(info.param); });

// Escape while no test runs changes nothing.
TEST(CancelIdle, EscapeWithoutATestDoesNothing) {
    QuorvaneApp app;
    app.parts().root->show();
    app.parts().root->activateWindow();
    QTest::keyClick(app.parts().url_entry, Qt::Key_Escape);
    EXPECT_EQ(view_name(app), QStringLiteral("welcome_view"));
    EXPECT_EQ(app.parts().status_label->text(), QStringLiteral("Ready to test"));
}

// A test started right after a cancelled one runs to its own end.
TEST(CancelThenStart, TheNextTestShowsOnlyItsOwnResult) {
    LoopbackServer held(never_answer());
    LoopbackServer quick(serve(Response{200, {}, {{"Server", "quick"}}, "quick page"}));
    AcceptOnlyListener probes;
    EngineOptions options;
    options.probe_port = probes.port();
    options.probe_pause = 1ms;
    options.request_timeout = 20s;
    options.connect_to = {"held.test:80:127.0.0.1:" + std::to_string(held.port()),
                          "quick.test:80:127.0.0.1:" + std::to_string(quick.port())};
    QuorvaneApp app(test_support::in_process_engine(options));
    app.parts().url_entry->setText(QStringLiteral("http://held.test/"));
    app.start_test();
    ASSERT_TRUE(wait_until([&] { return held.accepted_count() > 0; }, 30s));
    app.cancel_test();
    app.parts().url_entry->setText(QStringLiteral("http://quick.test/"));
    app.start_test();
    ASSERT_TRUE(app.test_running());
    ASSERT_TRUE(wait_until([&] { return !app.test_running(); }, 30s));
    EXPECT_EQ(view_name(app), QStringLiteral("results_view"));
    ASSERT_TRUE(app.current_result().has_value());
    EXPECT_EQ(app.current_result()->server_info, "quick");
    EXPECT_EQ(app.parts().status_label->text(), QStringLiteral("Test complete!"));
}

// ---------------------------------------------------------------- back to back

// The second test starts in the same turn of the event loop in which the
// first one's outcome is shown; from then on the strip shows only its own
// reports, in order, and the result is its own.
TEST(BackToBack, SecondTestRightAfterTheFirstKeepsItsOwnProgress) {
    // The first test downloads slowly (many "Downloading: " reports), the
    // second waits before its headers so its early reports stay up a while.
    Response first_page{200, {}, {{"Server", "first"}}, filler(60 * 1024)};
    LoopbackServer first(slow_body(first_page, 4096, 20ms));
    LoopbackServer second(delay_headers(Response{200, {}, {{"Server", "second"}}, "second page"}, 500ms));
    AcceptOnlyListener probes;
    EngineOptions options;
    options.probe_port = probes.port();
    options.probe_pause = 1ms;
    options.connect_to = {"first.test:80:127.0.0.1:" + std::to_string(first.port()),
                          "second.test:80:127.0.0.1:" + std::to_string(second.port())};
    QuorvaneApp app(test_support::in_process_engine(options));
    app.parts().url_entry->setText(QStringLiteral("http://first.test/"));
    app.parts().test_btn->click();

    ASSERT_TRUE(wait_until([&] { return !app.test_running(); }, 60s));
    ASSERT_EQ(app.current_result()->server_info, "first");
    app.parts().url_entry->setText(QStringLiteral("http://second.test/"));
    app.start_test();
    ASSERT_TRUE(app.test_running());

    std::vector<std::pair<int, QString>> seen;
    ASSERT_TRUE(wait_until([&] {
        const std::pair<int, QString> now{app.parts().progress_bar->value(), app.parts().status_label->text()};
        if (seen.empty() || seen.back() != now) seen.push_back(now);
        return !app.test_running();
    }, 60s));

    QStringList trail;
    for (const auto& [value, status] : seen) trail << QString::number(value) + QStringLiteral(" ") + status;
    // What the first test left, then the second test's reports in order
    // (the strip shows the newest report, so quick ones may be skipped).
    ASSERT_GE(seen.size(), 3u) << trail.join(" | ").toStdString();
    EXPECT_EQ(seen.front(), std::make_pair(100, QStringLiteral("Test complete!"))) << trail.join(" | ").toStdString();
    EXPECT_LE(seen[1].first, 30) << "the second test's first report is an early one: " << trail.join(" | ").toStdString();
    for (std::size_t i = 1; i < seen.size(); ++i) {
        if (i > 1) {
            EXPECT_GE(seen[i].first, seen[i - 1].first) << trail.join(" | ").toStdString();
        }
        // The second body comes at once, so any download report is the first test's.
        EXPECT_FALSE(seen[i].second.startsWith(QStringLiteral("Downloading: ")))
            << "a report of the first test: " << trail.join(" | ").toStdString();
        if (i + 1 < seen.size()) {
            EXPECT_NE(seen[i].first, 100) << trail.join(" | ").toStdString();
        }
    }
    EXPECT_EQ(seen.back(), std::make_pair(100, QStringLiteral("Test complete!")));
    ASSERT_TRUE(app.current_result().has_value());
    EXPECT_EQ(app.current_result()->url, "http://second.test/");
    EXPECT_EQ(app.current_result()->server_info, "second");
    EXPECT_EQ(view_name(app), QStringLiteral("results_view"));
}

}  // namespace
}  // namespace quorvane

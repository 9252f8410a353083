// The history in the window: the "🕘 History" button and its table, filter,
// open, delete, clear and CSV export; every finished test kept, with the
// change since the previous one beside the grade; what the window says when
// the history file is damaged or cannot be written.

#include <gtest/gtest.h>

#include "history/comparison.h"

#include "core/config.h"
#include "core/format.h"
#include "graphics/trend_chart.h"
#include "history/history_csv.h"
#include "history_fixtures.h"
#include "support/http_responses.h"
#include "support/loopback_server.h"
#include "ui/error_view.h"
#include "ui/history_view.h"
#include "ui/primary_button.h"
#include "ui/quorvane_app.h"
#include "ui/ui_style.h"
#include "ui/window_geometry.h"
#include "ui/ui_test_support.h"

#include <QDir>
#include <QHeaderView>
#include <QPointer>
#include <QProcess>
#include <QScrollArea>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStyledItemDelegate>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QTableView>
#include <QTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quorvane {
namespace {

using namespace std::chrono_literals;
using history_test::failed_entry;
using history_test::full_entry;
using ui_test::find_label;
using ui_test::loopback_options;
using ui_test::only_view;
using ui_test::wait_until;

// Linear search over every PrimaryButton under root, matched on the exact visible text with its
// emoji, so a relabelled button makes callers get nullptr and fail. If two buttons share a text,
// the first in findChildren order wins.
PrimaryButton* find_button(const QWidget* root, const QString& text) {
    for (PrimaryButton* button : root->findChildren<PrimaryButton*>())
        if (button->text() == text) return button;
    return nullptr;
}

// Object name of the one view in the results frame, or an empty string when only_view yields null.
// Callers compare it with names such as "history_view" to tell which page is showing.
QString view_name(const QuorvaneApp& app) {
    const QWidget* view = only_view(app.parts().results_frame);
    return view ? view->objectName() : QString();
}

// Builds a completed entry from full_entry, then sets its time, URL and a measured download speed,
// so each test controls the figures the table, the comparison and the trend read.
HistoryEntry completed_at(int n, std::int64_t at_ms, std::string url, double download_mbps) {
    HistoryEntry entry = full_entry(n, std::move(url));
    entry.tested_at_ms = at_ms;
    entry.result->metrics.download_speed_mbps = download_mbps;
    entry.result->metrics.download_measured = true;
    // n becomes the last digit of both the day and the minute, so n must stay a single digit (0 to
    // 9) for the text to remain a well-formed timestamp. The result and the entry carry the same
    // text.
    entry.result->timestamp = "2026-12-1" + std::to_string(n) + " 10:0" + std::to_string(n) + ":00";
    entry.timestamp = entry.result->timestamp;
    return entry;
}

// Each test gets a fresh temporary folder, and the history file lives in a "quorvane" subfolder
// that does not exist yet. The window must create it, and several tests depend on that: the
// lazy-open check, the blocked folder and the damaged file.
class HistoryWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        path = dir.path() + QStringLiteral("/quorvane/history.sqlite");
    }
    // The engine runs in process and the history path points into the test's own folder. Every
    // dialog is replaced so no modal box can block the event loop.
    void make_app(EngineOptions options = {}) {
        app = std::make_unique<QuorvaneApp>(test_support::in_process_engine(std::move(options)), path);
        // Each box is recorded as "kind title: message", the exact form that tests compare whole
        // strings against.
        app->dialogs().warning = [this](const QString& t, const QString& m) { boxes.push_back("warning " + t + ": " + m); };
        app->dialogs().information = [this](const QString& t, const QString& m) {
            boxes.push_back("information " + t + ": " + m);
        };
        // A question answers with answer_yes as it stands when the question is asked, so a test
        // can flip it between two clicks to refuse and then accept.
        app->dialogs().question = [this](const QString& t, const QString& m) {
            boxes.push_back("question " + t + ": " + m);
            return answer_yes;
        };
    }
    // Three tests of two sites, added straight to the history.
    void add_three() {
        // Added oldest to newest (1000, 2000, 3000 ms). Newest first, the table then shows a.test
        // at 112, the failed b.test, and a.test at 100, so row 1 is the failed test.
        app->history().add(completed_at(1, 1000, "https://a.test/", 100));
        app->history().add(failed_entry(2000, "https://b.test/"));
        app->history().add(completed_at(3, 3000, "https://a.test/", 112));
        // The adds are written in the background. Waiting here means the table read by the
        // following code already sees all three.
        app->history().wait_until_idle();
    }
    // Every read and write asked for so far done, and its reply shown.
    void settle() {
        // Waiting and then pumping events is repeated because handling one reply can queue more
        // history work. Three rounds is as deep as these tests need, and a single round could
        // leave a second read unshown.
        for (int round = 0; round < 3; ++round) {
            app->history().wait_until_idle();
            QApplication::processEvents();
        }
    }
    HistoryView* open_history() {
        // Clicking goes through the same path as the user. Null comes back if the click did not
        // lead to a history view, for example while a test runs.
        app->parts().history_btn->click();
        settle();
        return app->parts().history_view;
    }
    const QLabel* comparison_label() {
        const QWidget* view = only_view(app->parts().results_frame);
        return view ? view->findChild<QLabel*>(QStringLiteral("result_comparison")) : nullptr;
    }
    std::vector<std::string> shown_urls(HistoryView* view) {
        std::vector<std::string> urls;
        // Reads the model's rows rather than the drawn cells, so it reflects filtering and sorting
        // as soon as the model has them, whether or not the table has painted.
        for (const HistoryRow& row : view->model()->rows()) urls.push_back(row.url);
        return urls;
    }
    void select_rows(HistoryView* view, std::initializer_list<int> rows) {
        // Clearing first makes the call replace the selection rather than add to it.
        view->table()->clearSelection();
        // Rows flag selects every column of each row; selectedRows() only reports rows whose every
        // column is selected, which the view's buttons and the selection-keeping checks rely on.
        for (int row : rows)
            view->table()->selectionModel()->select(view->model()->index(row, 0),
                                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    // Removed with its contents when the fixture is destroyed, taking the history file with it.
    QTemporaryDir dir;
    QString path;
    std::unique_ptr<QuorvaneApp> app;
    // Text of every dialog that would have appeared, in order. Tests that expect silence check
    // that it stays empty.
    QStringList boxes;
    // True by default, so Clear All confirms unless a test sets it to false first.
    bool answer_yes = true;
};

// Columns checked by index: 2 is the grade, 3 the download, 5 the status. Row 0 is the newest
// test, a.test at 112 Mbps, shown with one decimal as "112.0".
TEST_F(HistoryWindowTest, TheHeaderButtonShowsTheKeptTestsNewestFirst) {
    make_app();
    add_three();
    ASSERT_NE(app->parts().history_btn, nullptr);
    EXPECT_EQ(app->parts().history_btn->text(), QStringLiteral("🕘 History"));
    HistoryView* view = open_history();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view_name(*app), QStringLiteral("history_view"));
    // Newest first by tested_at_ms (3000, 2000, 1000), which puts both a.test rows around the
    // failed b.test.
    EXPECT_EQ(shown_urls(view), (std::vector<std::string>{"https://a.test/", "https://b.test/", "https://a.test/"}));
    EXPECT_EQ(view->count_label()->text(), QStringLiteral("3 tests kept"));

    const auto* model = view->model();
    QStringList header;
    // The header titles must match history_column_titles() exactly and in order, so the column
    // indices used below stay meaningful.
    for (int c = 0; c < model->columnCount(); ++c) header << model->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(header, history_column_titles());
    auto cell = [&](int row, int column) { return model->index(row, column).data().toString(); };
    EXPECT_EQ(cell(0, 2), QStringLiteral("B"));
    EXPECT_EQ(cell(0, 3), QStringLiteral("112.0"));
    // A failed row shows its message in the status column, and its figure columns are empty
    // strings rather than zeros.
    EXPECT_EQ(cell(1, 5), QStringLiteral("Test failed: Could not connect to down.test"));
    EXPECT_EQ(cell(1, 3), QString()) << "a failed test has no figures";
    // The grade cell is coloured through ForegroundRole with the configured accent_info colour, as
    // palette_color resolves it.
    EXPECT_EQ(model->index(0, 2).data(Qt::ForegroundRole).value<QColor>(), palette_color(Config::color("accent_info")));
}

// The history button is the first Tab stop of the window, but the window
// still opens with the URL field ready for typing.
TEST_F(HistoryWindowTest, TheWindowOpensWithTheFocusInTheUrlField) {
    // Needs a real shown and activated window, since focus only settles once the window is active.
    // The wait allows for slow window managers.
    make_app();
    app->parts().root->show();
    app->parts().root->activateWindow();
    // Any focus widget ends the wait, and the check then demands that it be the URL field and not
    // the history button that precedes it in Tab order.
    ASSERT_TRUE(wait_until([&] { return QApplication::focusWidget() != nullptr; }, 10s));
    EXPECT_EQ(QApplication::focusWidget(), app->parts().url_entry);
}

// The history view must fit MINIMUM_WINDOW_SIZE without forcing the window larger. At that width
// its action buttons wrap onto a second row, and at a wide size they return to one.
TEST_F(HistoryWindowTest, FitsTheSmallestWindowWithItsButtonsInTwoRows) {
    make_app();
    add_three();
    app->parts().root->show();
    HistoryView* view = open_history();
    const PrimaryButton* open = find_button(view, QStringLiteral("📂 Open"));
    const PrimaryButton* clear = find_button(view, QStringLiteral("🧹 Clear All"));
    ASSERT_TRUE(open && clear);

    // resize cannot go below the minimum size, so checking the size afterwards confirms the window
    // really is at the minimum.
    app->parts().root->resize(MINIMUM_WINDOW_SIZE);
    QApplication::processEvents();
    // If the layout's minimum size hint were larger than the minimum window size, the window would
    // be held wider or taller than allowed.
    const QSize needed = app->parts().root->minimumSizeHint();
    EXPECT_LE(needed.width(), MINIMUM_WINDOW_SIZE.width());
    EXPECT_LE(needed.height(), MINIMUM_WINDOW_SIZE.height());
    EXPECT_EQ(app->parts().root->size(), MINIMUM_WINDOW_SIZE);
    // Clear All lies lower than Open only when the buttons have wrapped onto a second row.
    EXPECT_GT(clear->y(), open->y()) << "two rows";
    for (const PrimaryButton* button : view->findChildren<PrimaryButton*>()) {
        // No button is squeezed below its size hint, which would clip its label.
        EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
        // The right edge of each button, mapped into the view, lies within the scroll area's
        // viewport and so is not cut off.
        EXPECT_LE(button->mapTo(view, QPoint(button->width(), 0)).x(), view->viewport()->width());
    }

    // At 1400x900 every button fits on one line, so Clear All and Open share a y position.
    app->parts().root->resize(1400, 900);
    QApplication::processEvents();
    EXPECT_EQ(clear->y(), open->y()) << "one row";
}

TEST_F(HistoryWindowTest, FilterNarrowsTheRowsByUrlText) {
    make_app();
    add_three();
    HistoryView* view = open_history();
    // Typing is followed after a pause: nothing changes with the keys themselves.
    QTest::keyClicks(view->filter_field(), QStringLiteral("B.TEST"));
    // Right after typing the rows are unchanged because the filter waits for a pause. A filter
    // applied on every key would fail here.
    EXPECT_EQ(shown_urls(view).size(), 3u);
    // After the pause exactly one row is left. The count label then uses "match" wording and the
    // singular.
    EXPECT_TRUE(wait_until([&] { return shown_urls(view).size() == 1; }));
    settle();
    EXPECT_EQ(shown_urls(view), std::vector<std::string>{"https://b.test/"});
    EXPECT_EQ(view->count_label()->text(), QStringLiteral("1 test match"));

    // Enter applies the filter at once.
    view->filter_field()->setText(QStringLiteral("nothing"));
    // Return applies the filter without the pause, so the model is already empty on the very next
    // line. The count text follows once settle() has run.
    QTest::keyClick(view->filter_field(), Qt::Key_Return);
    EXPECT_TRUE(shown_urls(view).empty());
    settle();
    EXPECT_EQ(view->count_label()->text(), QStringLiteral("0 tests match"));

    // An empty field after the pause shows all three rows again.
    view->filter_field()->clear();
    EXPECT_TRUE(wait_until([&] { return shown_urls(view).size() == 3; }));
}

// Opening row 0 (a.test at 112) compares it with the previous a.test test (100 at 1000 ms): (112 -
// 100) / 100 = 12 %, shown with ▲ and the success colour. The failed b.test in between is skipped.
TEST_F(HistoryWindowTest, OpeningACompletedRowShowsItsResultComparedWithTheOneBefore) {
    make_app();
    add_three();
    HistoryView* view = open_history();
    select_rows(view, {0});
    find_button(view, QStringLiteral("📂 Open"))->click();
    ASSERT_TRUE(wait_until([&] { return view_name(*app) == QStringLiteral("results_view"); }, 10s));

    ASSERT_TRUE(app->current_result());
    // The opened result becomes the window's current result, with the figures stored in the
    // history.
    EXPECT_EQ(app->current_result()->metrics.download_speed_mbps, 112);
    // The comparison joins the result when the history has answered.
    ASSERT_TRUE(wait_until([&] { return comparison_label() != nullptr; }, 10s));
    const QWidget* results = only_view(app->parts().results_frame);
    EXPECT_NE(find_label(results, QStringLiteral("https://a.test/")), nullptr);
    const auto* comparison = comparison_label();
    // The time named is that of the earlier a.test entry, built by completed_at(1, ...).
    EXPECT_EQ(comparison->text(), QStringLiteral("▲ 12 % faster than the test of 11 Dec, 10:01"));
    EXPECT_EQ(ui_test::text_colour(comparison), palette_color(Config::color("accent_success")));
    // The trend of its URL up to this test; the other site's test is not on it.
    const auto* chart = results->findChild<TrendChart*>();
    ASSERT_NE(chart, nullptr);
    // Two points: a.test at 1000 ms and at 3000 ms. The failed b.test and any later tests are left
    // out.
    ASSERT_EQ(chart->points().size(), 2u);
    // epoch_seconds is tested_at_ms divided by 1000, so 1000 ms gives 1 and 3000 ms gives 3.
    EXPECT_EQ(chart->points()[0].epoch_seconds, 1);
    EXPECT_EQ(chart->points()[0].download_mbps, 100);
    EXPECT_EQ(chart->points()[1].epoch_seconds, 3);
    EXPECT_EQ(chart->points()[1].download_mbps, 112);
    EXPECT_EQ(chart->points()[1].ttfb_ms, full_entry(3).result->metrics.ttfb_ms);

    // The oldest test has none before it.
    open_history();
    // Row 2 is the oldest test. open_current() takes the same path as the Open button.
    select_rows(app->parts().history_view, {2});
    app->parts().history_view->open_current();
    ASSERT_TRUE(wait_until([&] { return view_name(*app) == QStringLiteral("results_view"); }, 10s));
    settle();
    EXPECT_EQ(app->current_result()->metrics.download_speed_mbps, 100);
    // With no earlier a.test test there is neither a comparison label nor a chart, since a single
    // point makes no trend.
    EXPECT_EQ(only_view(app->parts().results_frame)->findChild<QLabel*>(QStringLiteral("result_comparison")), nullptr);
    EXPECT_EQ(only_view(app->parts().results_frame)->findChild<TrendChart*>(), nullptr) << "one test is no trend";
}

// Where every named widget of a results page sits on it, name by name.
std::map<QString, QStringList> named_places(const QWidget* view) {
    // Assumes the view is a QScrollArea; the cast result is dereferenced directly. Positions are
    // taken relative to the scrolled page, so they do not depend on the scroll offset.
    const QWidget* page = qobject_cast<const QScrollArea*>(view)->widget();
    std::map<QString, QStringList> places;
    for (const QWidget* widget : page->findChildren<QWidget*>()) {
        // Unnamed and hidden widgets are skipped. Only named, visible widgets take part in the
        // layout comparison.
        if (widget->objectName().isEmpty() || !widget->isVisible()) continue;
        const QPoint at = widget->mapTo(page, QPoint(0, 0));
        // A list per name because several widgets can share one object name. Entries follow
        // findChildren order, which matches for two views built the same way.
        places[widget->objectName()] << QStringLiteral("%1,%2 %3x%4").arg(at.x()).arg(at.y()).arg(widget->width()).arg(
                                            widget->height());
    }
    return places;
}

// A finished result is shown at once. When the history answers, the comparison and trend are added
// to the same page without rebuilding it, so focus and widgets survive and the layout matches a
// page built with the history from the start.
TEST_F(HistoryWindowTest, TheComparisonJoinsTheShownResultWithoutBuildingItAgain) {
    make_app();
    add_three();
    app->parts().root->show();
    // Entry 4 at 140 Mbps is newer than a.test's 112, so the comparison that arrives starts with
    // ▲.
    app->accept_result(*completed_at(4, 4000, "https://a.test/", 140).result);
    // As the test has just finished: the history has not answered yet.
    QPointer<QWidget> shown = only_view(app->parts().results_frame);
    ASSERT_TRUE(shown);
    ASSERT_EQ(comparison_label(), nullptr);
    QPointer<PrimaryButton> export_button = find_button(shown, QStringLiteral("📊 Export Report"));
    ASSERT_TRUE(export_button);
    // Focus on a button inside the page; a rebuilt page would lose it.
    export_button->setFocus();

    ASSERT_TRUE(wait_until([&] { return comparison_label() != nullptr; }, 10s));
    settle();
    // Same widget object before and after the comparison arrived.
    ASSERT_TRUE(shown) << "the view was built again";
    EXPECT_EQ(only_view(app->parts().results_frame), shown.data());
    ASSERT_TRUE(export_button);
    EXPECT_TRUE(export_button->hasFocus());
    EXPECT_TRUE(comparison_label()->text().startsWith(QStringLiteral("▲ "))) << comparison_label()->text().toStdString();
    const auto* chart = shown->findChild<TrendChart*>();
    ASSERT_NE(chart, nullptr);
    // Three points: a.test at 1000 and 3000 ms from add_three, and the new result at 4000 ms.
    EXPECT_EQ(chart->points().size(), 3u);

    // Laid out as a view built with the history from the start.
    ResultHistory history;
    // The reference page gets the same comparison text and trend as the live one, so any layout
    // difference comes from how the comparison was added.
    history.comparison = comparison_label()->text();
    history.trend = chart->points();
    QWidget host;
    host.resize(shown->size());
    auto* column = new QVBoxLayout(&host);
    column->setContentsMargins(0, 0, 0, 0);
    ResultActions actions;
    // Setting export_har makes the page include the HAR export button, as the window's own page
    // does. Without it the named widgets would differ.
    actions.export_har = [] {};  // the window's buttons, all of them
    const ResultsView whole = make_results_view(*app->current_result(), actions, &host, history);
    column->addWidget(whole.page);
    host.show();
    QApplication::processEvents();
    // Equal page sizes are required before positions can be compared.
    ASSERT_EQ(whole.page->size(), shown->size());
    const auto expected = named_places(whole.page);
    EXPECT_TRUE(expected.contains(QStringLiteral("trend_card")));
    // Every named widget sits at the same place and size in the joined page as in the page built
    // whole.
    EXPECT_EQ(named_places(shown), expected);
}

TEST_F(HistoryWindowTest, OpeningAFailedRowShowsItsMessage) {
    make_app();
    add_three();
    HistoryView* view = open_history();
    // Activating a row (double click, Enter) opens it too.
    view->table()->setCurrentIndex(view->model()->index(1, 0));
    // Emitting activated stands in for a double click or Enter. The current index is set first so
    // the open acts on row 1, the failed b.test.
    emit view->table()->activated(view->model()->index(1, 0));
    ASSERT_TRUE(wait_until([&] { return view_name(*app) == QStringLiteral("error_view"); }, 10s));
    // A failed test opens the error view, not results. It shows the stored message and,
    // separately, the explanatory sentence for its failure kind.
    const auto* message = only_view(app->parts().results_frame)->findChild<QTextEdit*>(QStringLiteral("error_message"));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->toPlainText(), QStringLiteral("Test failed: Could not connect to down.test"));
    const auto* sentence = only_view(app->parts().results_frame)->findChild<QTextEdit*>(QStringLiteral("error_sentence"));
    ASSERT_NE(sentence, nullptr);
    EXPECT_EQ(sentence->toPlainText(), QStringLiteral("The server did not take the connection."));
}

TEST_F(HistoryWindowTest, DeletesTheSelectedRowsOnly) {
    make_app();
    add_three();
    HistoryView* view = open_history();
    PrimaryButton* remove = find_button(view, QStringLiteral("🗑️ Delete Selected"));
    ASSERT_NE(remove, nullptr);
    // Delete is disabled until a row is selected.
    EXPECT_FALSE(remove->isEnabled()) << "nothing selected yet";
    // The id of the failed b.test row, the only row not selected for deletion.
    const std::int64_t kept = view->model()->rows()[1].id;
    // Rows 0 and 2 are not adjacent, so this checks that a split selection deletes both rows and
    // only them.
    select_rows(view, {0, 2});
    EXPECT_TRUE(remove->isEnabled());
    remove->click();
    ASSERT_TRUE(wait_until([&] { return view->model()->rows().size() == 1; }, 10s));
    // The model reloads after deletion, and the one remaining row is the one with the kept id.
    EXPECT_EQ(view->model()->rows()[0].id, kept);
    EXPECT_EQ(app->history().list().size(), 1u);
    // Deleting the selection asks no question and shows no box, unlike Clear All.
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(HistoryWindowTest, TheSelectionStaysOnItsTestsWhenTheRowsAreReadAgain) {
    make_app();
    add_three();
    HistoryView* view = open_history();
    // Selection is tracked by test id, not by row number.
    const std::int64_t chosen = view->model()->rows()[1].id;
    select_rows(view, {1});
    // The new test is the newest, so it lands in row 0 and the chosen test moves from row 1 to row
    // 2.
    app->history().add(completed_at(4, 4000, "https://c.test/", 50));  // lands on top, shifting the rows
    ASSERT_TRUE(wait_until([&] { return view->model()->rows().size() == 4; }, 10s));
    const QModelIndexList selected = view->table()->selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    // After the reload the single selected row is row 2, which holds the same id as before.
    EXPECT_EQ(selected[0].row(), 2);
    EXPECT_EQ(view->model()->rows()[2].id, chosen);
}

TEST_F(HistoryWindowTest, ClearAllAsksFirst) {
    make_app();
    add_three();
    HistoryView* view = open_history();
    // Refuse the confirmation to check that nothing is deleted.
    answer_yes = false;
    find_button(view, QStringLiteral("🧹 Clear All"))->click();
    app->history().wait_until_idle();
    // Exactly one question, with this title and text, and the store still holds all three tests.
    EXPECT_EQ(boxes, QStringList{"question Clear History: Delete every kept test? This cannot be undone."});
    EXPECT_EQ(app->history().list().size(), 3u);

    answer_yes = true;
    find_button(view, QStringLiteral("🧹 Clear All"))->click();
    // Seconds at a large history: said at once, and again when done.
    EXPECT_EQ(app->parts().status_label->text(), QStringLiteral("🧹 Deleting every kept test..."));
    // The status changed at the click, before any background work, so a long clear shows its
    // progress. The final "cleared" text replaces it once the table is empty.
    ASSERT_TRUE(wait_until([&] { return view->model()->rows().empty(); }, 10s));
    settle();
    EXPECT_TRUE(app->history().list().empty());
    EXPECT_EQ(view->count_label()->text(), QStringLiteral("0 tests kept"));
    EXPECT_EQ(app->parts().status_label->text(), QStringLiteral("🧹 History cleared."));
}

TEST_F(HistoryWindowTest, ExportWritesTheShownRowsAsCsv) {
    make_app();
    add_three();
    HistoryView* view = open_history();
    // Exported straight after typing: the filter in the field decides the rows.
    view->filter_field()->setText(QStringLiteral("a.test"));
    // No suffix given; the request's default_suffix "csv" is expected to be added, so the file is
    // read back as "export.csv".
    const QString target = dir.path() + QStringLiteral("/export");  // the suffix is added
    SaveFileRequest asked;
    // Records the request so its title, suffix and filters can be checked, and answers with the
    // target path.
    app->dialogs().save_file_name = [&](const SaveFileRequest& request) {
        asked = request;
        return target;
    };
    find_button(view, QStringLiteral("💾 Export CSV"))->click();
    settle();

    EXPECT_EQ(asked.title, QStringLiteral("Export History"));
    EXPECT_EQ(asked.default_suffix, QStringLiteral("csv"));
    EXPECT_EQ(asked.name_filters.value(0), QStringLiteral("CSV files (*.csv)"));
    // The file holds exactly the CSV of the rows the model shows, two a.test rows, even though the
    // filter pause had not passed when Export was clicked.
    QFile file(target + QStringLiteral(".csv"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // history_csv of the model rows is the reference, so the file content follows the table's
    // order.
    EXPECT_EQ(file.readAll(), history_csv(view->model()->rows()));
    EXPECT_EQ(view->model()->rows().size(), 2u);
    EXPECT_EQ(boxes, QStringList{"information Export Complete: History saved to:\n" + target + ".csv"});

    // Sorted by download, slowest first: the file follows the table, not time.
    view->table()->horizontalHeader()->setSortIndicator(3, Qt::AscendingOrder);
    // After the sort, the a.test test at 100 Mbps (1000 ms) comes before the one at 112 (3000 ms),
    // which is the reverse of time order.
    settle();
    ASSERT_EQ(view->model()->rows().size(), 2u);
    ASSERT_EQ(view->model()->rows()[0].tested_at_ms, 1000) << "the older test has the lower speed";
    boxes.clear();
    find_button(view, QStringLiteral("💾 Export CSV"))->click();
    settle();
    QFile sorted(target + QStringLiteral(".csv"));
    ASSERT_TRUE(sorted.open(QIODevice::ReadOnly));
    EXPECT_EQ(sorted.readAll(), history_csv(view->model()->rows()));

    // A folder that is not there: the user is told, nothing is written.
    boxes.clear();
    // The parent folder does not exist, so the write fails.
    app->dialogs().save_file_name = [&](const SaveFileRequest&) { return dir.path() + QStringLiteral("/no/such/x.csv"); };
    find_button(view, QStringLiteral("💾 Export CSV"))->click();
    settle();
    // A single warning with the failure title and the intended path, and no information box.
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("warning Export Failed: The history could not be saved to:\n")))
        << boxes[0].toStdString();
}

// A history whose read fails (here another program has dropped its table)
// is not exported as an empty one: the export says so and saves nothing.
TEST_F(HistoryWindowTest, ExportOfAHistoryThatCannotBeReadSavesNothingAndSaysSo) {
    make_app();
    add_three();
    const QString target = dir.path() + QStringLiteral("/export.csv");
    app->dialogs().save_file_name = [&](const SaveFileRequest&) { return target; };
    HistoryView* view = open_history();
    ASSERT_EQ(view->model()->rows().size(), 3u);
    // Drops the table from outside the app so the next read of the history fails while the table
    // still shows three rows.
    history_test::exec_raw(path, {QStringLiteral("DROP TABLE tests")});
    find_button(view, QStringLiteral("💾 Export CSV"))->click();
    // Up to 20 s, since the failing read may retry before giving up.
    ASSERT_TRUE(wait_until([&] { return !boxes.isEmpty(); }, 20s));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith(
        QStringLiteral("warning Export Failed: The history could not be read, so nothing was saved to:\n") + target))
        << boxes[0].toStdString();
    // The failed read must not produce a file, not even an empty one.
    EXPECT_FALSE(QFileInfo::exists(target));
}

// Opening a test the history cannot read says so, rather than nothing.
TEST_F(HistoryWindowTest, OpeningATestTheHistoryCannotReadSaysSo) {
    make_app();
    add_three();
    HistoryView* view = open_history();
    ASSERT_EQ(view->model()->rows().size(), 3u);
    history_test::exec_raw(path, {QStringLiteral("DROP TABLE tests")});
    select_rows(view, {0});
    // The rows are still listed, but reading the chosen test's full record fails after the table
    // was dropped.
    find_button(view, QStringLiteral("📂 Open"))->click();
    const QLabel* status = app->parts().status_label;
    EXPECT_TRUE(wait_until(
        [&] { return status->text().startsWith(QStringLiteral("⚠️ The test could not be opened: ")); }, 20s))
        << status->text().toStdString();
    // The window stays on the history view instead of switching to an empty or stale results page.
    EXPECT_EQ(view_name(*app), QStringLiteral("history_view"));
}

// Types the URL and starts a test the way the window would. Returns false only if the test has not
// ended within 60 s; it does not check whether the test succeeded.
bool run_one_test(QuorvaneApp& app, const QString& url) {
    app.parts().url_entry->setText(url);
    app.start_test();
    return wait_until([&] { return !app.test_running(); }, 60s);
}

TEST_F(HistoryWindowTest, EveryFinishedTestIsKeptAndComparedWithTheOneBefore) {
    using namespace test_support;
    // A local server answering 200 with a 256 KiB body, and a listener that only accepts, stand in
    // for the network the engine would reach.
    LoopbackServer server(serve(Response{200, {}, {{"Server", "LoopServer/2"}}, filler(256 * 1024)}));
    AcceptOnlyListener probes;
    make_app(loopback_options(server.port(), probes.port()));

    ASSERT_TRUE(run_one_test(*app, QStringLiteral("http://localhost/")));
    ASSERT_EQ(view_name(*app), QStringLiteral("results_view"));
    settle();
    // The history now holds only this URL's first test, so no comparison label is added.
    EXPECT_EQ(comparison_label(), nullptr) << "the first test of a URL has nothing to compare with";
    auto rows = app->history().list();
    ASSERT_EQ(rows.size(), 1u);
    const auto first = app->history().get(rows[0].id);
    ASSERT_TRUE(first && first->result);
    // The stored result compares equal to the one on screen, so the history keeps the whole result
    // and not just the table's columns.
    EXPECT_EQ(*first->result, *app->current_result());

    ASSERT_TRUE(run_one_test(*app, QStringLiteral("http://localhost/")));
    ASSERT_TRUE(wait_until([&] { return comparison_label() != nullptr; }, 10s));
    const auto* comparison = comparison_label();
    // A sentence naming the test before; which one depends on how the two
    // loopback readings (and their connections) came out.
    const QString when = comparison_time(first->result->timestamp, app->current_result()->timestamp);
    // comparison_time formats the earlier test's time relative to now. The sentence only has to
    // contain it, because ▲ or ▼ depends on the two loopback timings.
    EXPECT_TRUE(comparison->text().contains(QStringLiteral(" the test of ") + when)) << comparison->text().toStdString();
    const auto* chart = only_view(app->parts().results_frame)->findChild<TrendChart*>();
    ASSERT_NE(chart, nullptr);
    ASSERT_EQ(chart->points().size(), 2u);
    // A loopback body comes too quickly to time: then the chart has no speed for it.
    const SpeedMetrics& now = app->current_result()->metrics;
    // A download that was not measured appears in the trend as no value rather than zero.
    EXPECT_EQ(chart->points()[1].download_mbps,
              now.download_measured ? std::optional(now.download_speed_mbps) : std::nullopt);
    EXPECT_EQ(chart->points()[1].ttfb_ms, now.ttfb_ms);

    // A failed test is kept with its message, under the URL as typed.
    ASSERT_TRUE(run_one_test(*app, QStringLiteral("http://localhost:1/")));
    // Port 1 on localhost refuses the connection, so the test fails and the error view is shown.
    ASSERT_EQ(view_name(*app), QStringLiteral("error_view"));
    app->history().wait_until_idle();
    rows = app->history().list();
    ASSERT_EQ(rows.size(), 3u);
    // Newest first: row 0 is the failed test, stored with the URL as typed, port included.
    EXPECT_EQ(rows[0].outcome, TestOutcome::failed);
    EXPECT_EQ(rows[0].url, "http://localhost:1/");
    EXPECT_TRUE(rows[0].failure_message.starts_with("Test failed: ")) << rows[0].failure_message;
    // The stored sentence is the one failure_sentence gives for a refused connection, so opening
    // it later shows the same text.
    EXPECT_EQ(app->history().get(rows[0].id)->failure_sentence,
              failure_sentence(FailureKind::connection_refused, {}).toStdString());
    // Keeping each test happens silently, with no dialog box.
    EXPECT_TRUE(boxes.isEmpty());
}

// A test held in "Connecting" by a server that never answers.
class HeldTestWindow : public HistoryWindowTest {
protected:
    // The server accepts but never answers, so the test stays in progress. Waiting for one
    // accepted connection ensures the test is really under way before the test body acts.
    void start_held_test() {
        make_app(loopback_options(server.port(), probes.port()));
        app->parts().url_entry->setText(QStringLiteral("http://localhost/"));
        app->start_test();
        ASSERT_TRUE(server.wait_for_accepted(1, 20s));
    }
    // What the file holds, read as the next start of the program would.
    std::size_t kept_tests() {
        // A separate store on the same path, as a new start would open it. attach() failing, for
        // example because no file was created, counts as zero tests.
        HistoryStore store(path);
        return store.attach() ? store.list().size() : 0;
    }
    // Constructed before each test body and shared with start_held_test. The never_answer server
    // keeps the connection open without replying.
    test_support::LoopbackServer server{test_support::never_answer()};
    test_support::AcceptOnlyListener probes;
};

TEST_F(HeldTestWindow, TheHistoryButtonWaitsWhileATestRuns) {
    start_held_test();
    // While a test runs, the history button is disabled.
    EXPECT_FALSE(app->parts().history_btn->isEnabled());
    // Calling show_history directly is ignored as well, and the loading view stays.
    app->show_history();
    EXPECT_EQ(view_name(*app), QStringLiteral("loading_view"));
}

TEST_F(HeldTestWindow, ACancelledTestIsNotKept) {
    start_held_test();
    // Cancelling ends the test and enables the button again, but the cancelled test is not
    // written.
    app->cancel_test();
    ASSERT_TRUE(wait_until([&] { return !app->test_running(); }, 10s));
    EXPECT_TRUE(app->parts().history_btn->isEnabled());
    app->history().wait_until_idle();
    // Idle is awaited first so a pending write would have landed before the file is read.
    EXPECT_EQ(kept_tests(), 0u);
}

TEST_F(HeldTestWindow, ClosingDuringATestKeepsNothing) {
    start_held_test();
    // Destroying the window in the middle of a test must leave the file with no test in it.
    app.reset();  // cancels the test
    EXPECT_EQ(kept_tests(), 0u);
}

TEST_F(HistoryWindowTest, AHistoryThatCannotBeWrittenStillShowsTheTestAndSaysItWasNotKept) {
    using namespace test_support;
    // A plain file named like the history folder, so the folder, and with it the history file,
    // cannot be created.
    QFile blocker(dir.path() + QStringLiteral("/quorvane"));  // a file where the folder should be
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    LoopbackServer server(serve(Response{200, {}, {}, filler(64 * 1024)}));
    AcceptOnlyListener probes;
    make_app(loopback_options(server.port(), probes.port()));

    ASSERT_TRUE(run_one_test(*app, QStringLiteral("http://localhost/")));
    EXPECT_EQ(view_name(*app), QStringLiteral("results_view"));
    // The result page still appears. Only the status line reports that the test was not kept, with
    // the reason after the colon.
    ASSERT_TRUE(wait_until([&] {
        return app->parts().status_label->text().startsWith(QStringLiteral("⚠️ This test was not kept in the history: "));
    }, 10s)) << app->parts().status_label->text().toStdString();
    EXPECT_TRUE(boxes.isEmpty());

    open_history();
    // The history view opens anyway and reports an empty history.
    EXPECT_EQ(app->parts().history_view->count_label()->text(), QStringLiteral("0 tests kept"));
}

// The window opens without the history; whichever comes first of the history
// view, a comparison beside a result or a finished test opens it.
TEST_F(HistoryWindowTest, TheHistoryFileIsOpenedOnFirstUse) {
    using namespace test_support;
    LoopbackServer server(serve(Response{200, {}, {}, filler(64 * 1024)}));
    AcceptOnlyListener probes;
    // Three ways to touch the history first: the button, a shown result that asks for its
    // comparison, and a finished test that is kept.
    const std::function<void(QuorvaneApp&)> first_uses[] = {
        [](QuorvaneApp& window) { window.parts().history_btn->click(); },
        [](QuorvaneApp& window) { window.display_results(completed_at(1, 1000, "https://a.test/", 100).result.value()); },
        [](QuorvaneApp& window) { ASSERT_TRUE(run_one_test(window, QStringLiteral("http://localhost/"))); },
    };
    for (std::size_t i = 0; i < std::size(first_uses); ++i) {
        SCOPED_TRACE("first use " + std::to_string(i));
        // Removing the folder makes every round start as a first run with no history file.
        QDir(dir.path() + QStringLiteral("/quorvane")).removeRecursively();
        make_app(loopback_options(server.port(), probes.port()));
        app->parts().root->show();
        // 200 ms of events after showing gives any eager open time to happen, so a file found
        // afterwards is not just late.
        ui_test::run_events_for(200ms);
        EXPECT_FALSE(QFileInfo::exists(path)) << "opened before it was needed";
        first_uses[i](*app);
        app->history().wait_until_idle();
        EXPECT_TRUE(QFileInfo::exists(path));
        // Closing the window releases the file before the next round deletes the folder.
        app.reset();
    }
}

TEST_F(HistoryWindowTest, ADamagedHistoryIsReplacedAndTheWindowSaysSoOnce) {
    // The folder is created by hand so a file that is not a database can be put where the history
    // is expected.
    QDir().mkpath(dir.path() + QStringLiteral("/quorvane"));
    {
        QFile garbage(path);
        ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
        // 2048 bytes of one repeated value are not a database, so opening the history finds it
        // damaged.
        garbage.write(QByteArray(2048, '\x55'));
    }
    make_app();
    add_three();  // the history is opened, and the damage found, here
    ASSERT_TRUE(wait_until([&] {
        return app->parts().status_label->text().startsWith(QStringLiteral("⚠️ The history file was damaged"));
    }, 10s));
    // The three tests added after the replacement are all in the new file.
    EXPECT_EQ(open_history()->model()->rows().size(), 3u);
    app.reset();

    // The next start finds a healthy file and says nothing.
    make_app();
    app->history().wait_until_idle();
    QApplication::processEvents();
    // The second start opens the replaced file, finds it sound, and leaves the default status.
    EXPECT_EQ(app->parts().status_label->text(), QStringLiteral("Ready to test"));
    // The damaged file is kept aside once, under a name with the "broken-" suffix, rather than
    // being deleted.
    EXPECT_EQ(QDir(dir.path() + QStringLiteral("/quorvane")).entryList({QStringLiteral("history.sqlite.broken-*")}).size(), 1);
}

// At the smallest window a status longer than the strip is shortened to it,
// whole in its tooltip, rather than cut at the window's edge.
TEST_F(HistoryWindowTest, AtTheSmallestWindowALongStatusIsShortenedWholeInItsTooltip) {
    // Same damaged file as above, used only to obtain a long status message.
    QDir().mkpath(dir.path() + QStringLiteral("/quorvane"));
    {
        QFile garbage(path);
        ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
        garbage.write(QByteArray(2048, '\x55'));
    }
    make_app();
    app->parts().root->resize(MINIMUM_WINDOW_SIZE);
    app->parts().root->show();
    add_three();
    const QLabel* status = app->parts().status_label;
    // The tooltip holds the whole message, so the wait is on the tooltip; the label text may
    // already be shortened.
    ASSERT_TRUE(wait_until([&] { return status->toolTip().startsWith(QStringLiteral("⚠️ The history file was damaged")); },
                           10s))
        << status->toolTip().toStdString();
    QApplication::processEvents();
    EXPECT_TRUE(status->toolTip().endsWith(QStringLiteral(".")));
    // The shortened text fits the label's contents rect, and the label's right edge stays inside
    // the window.
    EXPECT_LE(status->fontMetrics().horizontalAdvance(status->text()), status->contentsRect().width())
        << status->text().toStdString();
    EXPECT_LE(status->mapTo(app->parts().root, QPoint(status->width(), 0)).x(), app->parts().root->width());
    // The text ends in "…", so it was shortened and not just clipped.
    EXPECT_TRUE(status->text().endsWith(QStringLiteral("…"))) << status->text().toStdString();
}

// --- Moving about the history and acting on what it shows.

// Back and Escape return to the view the history was opened from.
TEST_F(HistoryWindowTest, BackAndEscapeReturnToTheViewTheUserCameFrom) {
    make_app();
    add_three();
    app->parts().root->show();
    // Three starting views: the welcome page as the window opens, a shown result, and an error
    // page.
    const std::function<void()> starts[] = {
        [] {},  // the welcome view, as the window opens
        [this] { app->display_results(completed_at(1, 1000, "https://a.test/", 100).result.value()); },
        [this] { app->show_error(QStringLiteral("The server did not answer."), QStringLiteral("Test failed: x")); },
    };
    // Expected object names, in the same order as starts.
    const QString names[] = {QStringLiteral("welcome_view"), QStringLiteral("results_view"), QStringLiteral("error_view")};
    for (std::size_t i = 0; i < std::size(starts); ++i) {
        SCOPED_TRACE(names[i].toStdString());
        // Each round begins from the view left by the previous round; the start call switches to
        // the one under test.
        starts[i]();
        settle();
        ASSERT_EQ(view_name(*app), names[i]);
        HistoryView* view = open_history();
        ASSERT_NE(view, nullptr);
        PrimaryButton* back = find_button(view, QStringLiteral("← Back"));
        ASSERT_NE(back, nullptr);
        back->click();
        ASSERT_TRUE(wait_until([&] { return view_name(*app) == names[i]; }, 10s));

        open_history();
        // Escape is sent to the filter field, where focus sits, and must leave the history just as
        // Back does.
        QTest::keyClick(app->parts().history_view->filter_field(), Qt::Key_Escape);
        ASSERT_TRUE(wait_until([&] { return view_name(*app) == names[i]; }, 10s));
    }
}

// A failed test after a result: Back from the history shows the failure
// again, not the result before it.
TEST_F(HistoryWindowTest, BackAfterAFailedTestShowsTheFailure) {
    using namespace test_support;
    // First a result at a working URL, then a refused connection at port 1. Back must return to
    // the later error page.
    LoopbackServer server(serve(Response{200, {}, {}, filler(1024)}));
    AcceptOnlyListener probes;
    make_app(loopback_options(server.port(), probes.port()));
    ASSERT_TRUE(run_one_test(*app, QStringLiteral("http://localhost/")));
    ASSERT_EQ(view_name(*app), QStringLiteral("results_view"));
    ASSERT_TRUE(run_one_test(*app, QStringLiteral("http://localhost:1/")));
    ASSERT_EQ(view_name(*app), QStringLiteral("error_view"));
    settle();
    HistoryView* view = open_history();
    ASSERT_NE(view, nullptr);
    find_button(view, QStringLiteral("← Back"))->click();
    // Leaving the history sets history_view to null, which marks the return as done.
    ASSERT_TRUE(wait_until([&] { return app->parts().history_view == nullptr; }, 10s));
    EXPECT_EQ(view_name(*app), QStringLiteral("error_view"));
}

// A fourth test at 50 Mbps on c.test gives four rows: 112, 100, 50 and the failed b.test.
TEST_F(HistoryWindowTest, AClickOnAColumnSortsByItAndASecondClickTurnsTheOrder) {
    make_app();
    add_three();
    app->history().add(completed_at(4, 4000, "https://c.test/", 50));
    app->parts().root->show();
    HistoryView* view = open_history();
    QHeaderView* header = view->table()->horizontalHeader();
    // Clicks the middle of the column's header section, as a user would.
    const auto click_column = [&](int column) {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                                 header->height() / 2));
        settle();
    };
    // A failed row or an unmeasured speed shows "-". Completed speeds are rounded to whole numbers
    // so the order can be compared as text.
    const auto speeds = [&] {
        std::vector<std::string> shown;
        for (const HistoryRow& row : view->model()->rows())
            shown.push_back(row.download_measured && row.outcome == TestOutcome::completed
                                ? format_fixed(row.download_speed_mbps, 0)
                                : "-");
        return shown;
    };
    click_column(3);  // Download (Mbps)
    EXPECT_EQ(header->sortIndicatorSection(), 3);
    const bool descending = header->sortIndicatorOrder() == Qt::DescendingOrder;
    // In descending order the failed row sorts after the slowest speed, so in ascending order it
    // comes first.
    const std::vector<std::string> high_first{"112", "100", "50", "-"};
    // The first click's direction is read from the header rather than assumed. The second click
    // must give the opposite order.
    EXPECT_EQ(speeds(), descending ? high_first : std::vector<std::string>(high_first.rbegin(), high_first.rend()));
    click_column(3);
    EXPECT_EQ(speeds(), descending ? std::vector<std::string>(high_first.rbegin(), high_first.rend()) : high_first);

    click_column(1);  // URL
    std::vector<std::string> urls = shown_urls(view);
    std::vector<std::string> sorted = urls;
    std::sort(sorted.begin(), sorted.end());
    // Whichever direction the URL column got, the shown URLs are in plain string order.
    if (header->sortIndicatorOrder() == Qt::DescendingOrder) std::reverse(sorted.begin(), sorted.end());
    EXPECT_EQ(urls, sorted);
}

// With a filter, the clear action names and removes the tests shown only.
TEST_F(HistoryWindowTest, ClearingWithAFilterDeletesTheShownTestsOnly) {
    make_app();
    add_three();
    HistoryView* view = open_history();
    // settle_filter applies the typed text at once, without waiting for the pause.
    view->filter_field()->setText(QStringLiteral("a.test"));
    view->settle_filter();
    // Until the filter's tests are counted there is no count to ask about.
    EXPECT_FALSE(view->clear_button()->isEnabled());
    // A click on the disabled button does nothing, so no question is asked.
    view->clear_button()->click();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QStringLiteral("; ")).toStdString();
    settle();
    ASSERT_EQ(shown_urls(view).size(), 2u);
    // With a filter the button changes to "Clear Shown"; without one it reads "Clear All".
    EXPECT_EQ(view->clear_button()->text(), QStringLiteral("🧹 Clear Shown"));
    view->clear_button()->click();
    // The status already names the two shown tests when the click returns.
    EXPECT_EQ(app->parts().status_label->text(), QStringLiteral("🧹 Deleting 2 shown tests..."));
    settle();
    EXPECT_EQ(boxes, QStringList{"question Clear History: Delete 2 shown tests? This cannot be undone."});
    EXPECT_EQ(app->parts().status_label->text(), QStringLiteral("🧹 2 shown tests deleted."));
    const std::vector<HistoryRow> left = app->history().list();
    ASSERT_EQ(left.size(), 1u);
    // Only b.test, which the filter hid, is left in the store.
    EXPECT_EQ(left[0].url, "https://b.test/");
    EXPECT_TRUE(shown_urls(view).empty());
    EXPECT_EQ(view->count_label()->text(), QStringLiteral("0 tests match"));

    view->filter_field()->clear();
    view->settle_filter();
    settle();
    // Clearing the filter restores the "Clear All" label.
    EXPECT_EQ(view->clear_button()->text(), QStringLiteral("🧹 Clear All"));
}

TEST_F(HistoryWindowTest, AfterTheFilterChangesTheSelectionIsInViewOrCleared) {
    make_app();
    // n % 9 keeps completed_at's digit to one place. n % 10 == 0 makes n = 0, 10, ..., 50 "keep"
    // tests, six in all, with speed 10 + n.
    for (int n = 0; n < 60; ++n)
        app->history().add(completed_at(n % 9, 1000 + n * 1000, n % 10 == 0 ? "https://keep.test/" : "https://other.test/",
                                        10 + n));
    app->parts().root->show();
    HistoryView* view = open_history();
    ASSERT_EQ(view->model()->rows().size(), 60u);
    // The oldest "keep" test, at the bottom of the table.
    select_rows(view, {59});
    // Row 59, the last newest-first, is n = 0 at 1000 ms, the oldest "keep" test.
    const std::int64_t chosen = view->model()->rows()[59].id;
    ASSERT_EQ(view->model()->rows()[59].url, "https://keep.test/");

    // The filter leaves the six "keep" tests; the selected one becomes the last of those six rows.
    view->filter_field()->setText(QStringLiteral("keep"));
    view->settle_filter();
    settle();
    const QModelIndexList selected = view->table()->selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(view->model()->rows()[static_cast<std::size_t>(selected[0].row())].id, chosen);
    // The selection follows its test to its new row and is scrolled into the viewport.
    EXPECT_TRUE(view->table()->viewport()->rect().intersects(view->table()->visualRect(selected[0])))
        << "the selected test is scrolled into view";

    // A filter that leaves it out drops the selection, and with it the actions on it.
    view->filter_field()->setText(QStringLiteral("other"));
    view->settle_filter();
    settle();
    EXPECT_FALSE(view->table()->selectionModel()->hasSelection());
    // With no selection, Delete and Open are both disabled.
    EXPECT_FALSE(find_button(view, QStringLiteral("🗑️ Delete Selected"))->isEnabled());
    EXPECT_FALSE(find_button(view, QStringLiteral("📂 Open"))->isEnabled());
}

TEST_F(HistoryWindowTest, OpeningATestPutsItsUrlIntoTheUrlField) {
    make_app();
    add_three();
    // Row 0 is a completed test and row 1 a failed one, so both the result page and the error page
    // are checked. History is reopened each round because opening a test leaves it.
    for (int row : {0, 1}) {
        HistoryView* view = open_history();
        select_rows(view, {row});
        const std::string url = view->model()->rows()[static_cast<std::size_t>(row)].url;
        view->open_current();
        ASSERT_TRUE(wait_until([&] { return view_name(*app) != QStringLiteral("history_view"); }, 10s));
        // The opened test's URL is put into the URL field, ready for another run.
        EXPECT_EQ(app->parts().url_entry->text().toStdString(), url);
    }
}

TEST_F(HistoryWindowTest, AFailedTestOpenedFromTheHistoryCanBeTestedAgain) {
    make_app();
    // The only entry is a failed test, so row 0 opens the error page.
    app->history().add(failed_entry(1000, "https://down.test/"));
    HistoryView* view = open_history();
    ASSERT_TRUE(wait_until([&] { return view->model()->rows().size() == 1; }, 10s));
    select_rows(view, {0});
    view->open_current();
    ASSERT_TRUE(wait_until([&] { return view_name(*app) == QStringLiteral("error_view"); }, 10s));
    auto* again = only_view(app->parts().results_frame)->findChild<PrimaryButton*>(QStringLiteral("test_again"));
    ASSERT_NE(again, nullptr);
    // An error opened from the history still offers "Test Again".
    EXPECT_EQ(again->text(), QStringLiteral("🔁 Test Again"));
}

// A text to shorten and the result expected at the width of "Could not connect…". A null expected
// only asks for a shortened result ending in "…".
struct ElideCase {
    const char* text;
    const char* expected;  // at the width of "Could not connect…"
};
// "Could not connect" fits whole because it is narrower than the same words with "…". The comma
// case drops the comma with the cut word, giving "Could not…".
const ElideCase ELIDE_CASES[] = {
    {"200 OK", "200 OK"},
    {"Could not connect", "Could not connect"},
    {"Could not connect to down.test", "Could not connect…"},
    {"Could not, connect to down.test", "Could not…"},
    {"Unreachable-because-nothing-answers", nullptr},  // one long word: cut where it must be
};

TEST(ElideWords, ShortensAtTheEndOfAWholeWord) {
    const QFontMetrics metrics(ui_font(9));
    // The width is measured with the window's font at size 9, so each expectation is relative to
    // that font.
    const int width = metrics.horizontalAdvance(QStringLiteral("Could not connect…"));
    for (const ElideCase& c : ELIDE_CASES) {
        SCOPED_TRACE(c.text);
        const QString shown = elide_words(QString::fromUtf8(c.text), metrics, width);
        EXPECT_LE(metrics.horizontalAdvance(shown), width);
        // Every result fits the width. A single word too long to fit is cut inside the word, but
        // something must remain before the "…".
        if (c.expected) EXPECT_EQ(shown, QString::fromUtf8(c.expected));
        else EXPECT_TRUE(shown.endsWith(QStringLiteral("…")) && shown.size() > 1) << shown.toStdString();
    }
}

TEST_F(HistoryWindowTest, TheStatusColumnIsShortenedByWordsWithTheWholeTextInItsTooltip) {
    make_app();
    HistoryEntry failed = failed_entry(1000);
    // Long enough that the status cell cannot show it whole.
    failed.failure_message = "Test failed: Could not connect to server: Connection refused after three attempts";
    app->history().add(failed);
    app->parts().root->show();
    HistoryView* view = open_history();
    const QModelIndex status = view->model()->index(0, 5);
    // The tooltip holds the whole message for the cell that is shortened.
    EXPECT_EQ(status.data(Qt::ToolTipRole).toString().toStdString(), failed.failure_message);
    QStyleOptionViewItem option;
    option.initFrom(view->table());
    option.rect = view->table()->visualRect(status);
    option.widget = view->table();
    // The status column uses its own delegate; shown_text gives what it would paint in the cell's
    // rect.
    const auto* delegate = qobject_cast<WordElideDelegate*>(view->table()->itemDelegateForColumn(5));
    ASSERT_NE(delegate, nullptr);
    // What the cell draws: whole words of the message, then "…".
    const QString shown = delegate->shown_text(option, status);
    ASSERT_TRUE(shown.endsWith(QStringLiteral("…"))) << shown.toStdString();
    // Cut where a word ends (a comma or colon there is left off with it).
    const QString kept = shown.chopped(1);
    const QString whole = QString::fromStdString(failed.failure_message);
    ASSERT_TRUE(whole.startsWith(kept)) << shown.toStdString();
    // The character after the kept part is a space, comma, semicolon or colon. Punctuation at the
    // cut is dropped with it, so the cut falls at a word end.
    EXPECT_TRUE(QStringLiteral(" ,;:").contains(whole.at(kept.size()))) << shown.toStdString();
}

// At the smallest window the table's rows can still be brought into view.
TEST_F(HistoryWindowTest, AtTheSmallestWindowTheTableIsReachable) {
    make_app();
    add_three();
    app->parts().root->show();
    app->parts().root->resize(MINIMUM_WINDOW_SIZE);
    HistoryView* view = open_history();
    QApplication::processEvents();
    // At the minimum size the table may lie below the fold; ensureWidgetVisible scrolls to it as
    // the user would.
    view->ensureWidgetVisible(view->table());
    QApplication::processEvents();
    const QRect table(view->table()->mapTo(view->viewport(), QPoint(0, 0)), view->table()->size());
    const QRect seen = table.intersected(view->viewport()->rect());
    const int row = view->table()->verticalHeader()->defaultSectionSize();
    // The visible part of the table, clipped to the viewport, is at least its header plus two
    // default-height rows.
    EXPECT_GE(seen.height(), view->table()->horizontalHeader()->height() + 2 * row)
        << "the heading and two rows of the table in view";
}

// Another program holding the file locked: the window goes on, says so and
// shows the tests once the lock is gone.
TEST_F(HistoryWindowTest, ALockedHistorySaysBusyAndShowsTheTestsOnceFree) {
    make_app();
    add_three();
    // The three tests are written and the window closed, so the file and its tests table exist
    // before another connection locks it.
    app.reset();
    HistoryStoreOptions quick;
    quick.busy_timeout_ms = 200;
    // A 200 ms busy timeout makes a locked read give up quickly, so "History busy" shows within
    // the wait.
    app = std::make_unique<QuorvaneApp>(test_support::in_process_engine({}), path, quick);
    {
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("locker"));
        other.setDatabaseName(path);
        ASSERT_TRUE(other.open());
        QSqlQuery lock(other);
        // Exclusive locking mode with an exclusive transaction and a write that changes nothing
        // keeps other connections from even reading.
        ASSERT_TRUE(lock.exec(QStringLiteral("PRAGMA locking_mode = EXCLUSIVE")));
        ASSERT_TRUE(lock.exec(QStringLiteral("BEGIN EXCLUSIVE")));
        ASSERT_TRUE(lock.exec(QStringLiteral("UPDATE tests SET grade = grade")));

        // The history opens while the lock is held.
        app->parts().history_btn->click();
        HistoryView* view = app->parts().history_view;
        ASSERT_NE(view, nullptr);
        EXPECT_TRUE(wait_until([&] { return view->count_label()->text() == QStringLiteral("History busy"); }, 20s))
            << view->count_label()->text().toStdString();
        // Committing and closing release the lock; the window is expected to read again without
        // another click.
        ASSERT_TRUE(lock.exec(QStringLiteral("COMMIT")));
        other.close();
    }
    // Removed only after the block ends, once no QSqlDatabase object still refers to the "locker"
    // connection.
    QSqlDatabase::removeDatabase(QStringLiteral("locker"));
    HistoryView* view = app->parts().history_view;
    EXPECT_TRUE(wait_until([&] { return view->count_label()->text() == QStringLiteral("3 tests kept"); }, 20s))
        << view->count_label()->text().toStdString();
    EXPECT_EQ(view->model()->rows().size(), 3u);
    // Once free, the view shows the three tests and hides the notice.
    EXPECT_TRUE(view->notice_label()->isHidden());
}

// A history in a folder that cannot be written: what it holds is shown, and
// the view says it is read-only. Root writes anywhere, so as root the window
// runs in a child process of this test program under the "nobody" account.
constexpr const char* READ_ONLY_WINDOW_ENV = "QUORVANE_HISTORY_READ_ONLY_WINDOW";

// Checks the window on a history it can read but not write: 300 tests in the count, and only the
// first page of rows loaded.
void check_read_only_window(const QString& path) {
    QuorvaneApp app(test_support::in_process_engine({}), path);
    app.parts().history_btn->click();
    HistoryView* view = app.parts().history_view;
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(wait_until([&] { return view->count_label()->text() == QStringLiteral("300 tests kept"); }, 30s))
        << view->count_label()->text().toStdString();
    // The model holds PAGE_ROWS rows while the count label reports 300.
    EXPECT_EQ(view->model()->rows().size(), static_cast<std::size_t>(HistoryTableModel::PAGE_ROWS));
    EXPECT_FALSE(view->notice_label()->isHidden());
    EXPECT_TRUE(view->notice_label()->text().contains(QStringLiteral("can be read but not written")))
        << view->notice_label()->text().toStdString();
    // Nothing can be deleted, so neither button offers to.
    view->table()->selectRow(0);
    // A selection exists, so the disabled Delete button shows the read-only rule and not an empty
    // selection.
    ASSERT_TRUE(view->table()->selectionModel()->hasSelection());
    EXPECT_FALSE(find_button(view, QStringLiteral("🗑️ Delete Selected"))->isEnabled());
    // Clearing is off as well, while Open and Export stay enabled because both only read.
    EXPECT_FALSE(view->clear_button()->isEnabled());
    EXPECT_TRUE(find_button(view, QStringLiteral("📂 Open"))->isEnabled());
    EXPECT_TRUE(find_button(view, QStringLiteral("💾 Export CSV"))->isEnabled());
}

TEST(HistoryReadOnlyWindow, ShowsWhatItHoldsAndSaysItCannotBeWritten) {
    // When the variable is set, this process is the child started below. It only checks the window
    // on the given path.
    if (const char* path = std::getenv(READ_ONLY_WINDOW_ENV)) {
        check_read_only_window(QString::fromLocal8Bit(path));
        return;
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.path() + QStringLiteral("/kept/history.sqlite");
    {
        HistoryStore store(path);
        // The store must open as ready so the 300 adds can go in.
        ASSERT_EQ(store.open().state, OpenState::ready);
        // 300 entries, more than one page of rows, so the paging check above means something.
        for (int n = 0; n < 300; ++n) ASSERT_TRUE(store.add(full_entry(n)));
    }
    // The store was closed when its block ended. No -wal file must be left, since a read-only
    // folder would not let the child replay it.
    ASSERT_FALSE(QFileInfo::exists(path + QStringLiteral("-wal"))) << "checkpointed on close";
    const QByteArray root = dir.path().toLocal8Bit();
    // File 0444 and folder 0555 can be read but not written. The folder is set back to 0755 at the
    // end so the temporary folder can delete its contents.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0444), 0);
    ASSERT_EQ(::chmod((root + "/kept").constData(), 0555), 0);
    // 0755 on the temporary folder lets another account go through it to the history file.
    ASSERT_EQ(::chmod(root.constData(), 0755), 0);
    // Root writes anywhere, so as root the check runs in a child process of this same program,
    // limited to this test, under uid and gid NOBODY.
    if (::geteuid() == 0) {
        QProcess child;
        child.setProgram(QCoreApplication::applicationFilePath());
        child.setArguments({QStringLiteral("--gtest_filter=HistoryReadOnlyWindow.*")});
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(READ_ONLY_WINDOW_ENV), path);
        // HOME points into the temporary folder so the child's own files do not go to root's home.
        env.insert(QStringLiteral("HOME"), dir.path());
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        // The group is dropped before the user, since once the user is dropped the group can no
        // longer be changed. If either drop fails the child exits with 97, which the parent sees
        // as a non-zero exit code.
        child.setChildProcessModifier([] {
            constexpr uid_t NOBODY = 65534;
            if (::setgid(NOBODY) != 0 || ::setuid(NOBODY) != 0) ::_exit(97);
        });
        child.start();
        // Allows up to 60 s for the child to start a window and read 300 tests.
        ASSERT_TRUE(child.waitForFinished(60'000));
        const QString output = QString::fromLocal8Bit(child.readAll());
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
        // Exit code 0 alone could mean the filter matched nothing. The passed line shows that the
        // test actually ran in the child.
        EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
    } else {
        check_read_only_window(path);
    }
    ::chmod((root + "/kept").constData(), 0755);
}

}  // namespace
}  // namespace quorvane

#pragma once

#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "core/errors.h"
#include "core/records.h"
#include "core/engine_function.h"
#include "history/history.h"
#include "ui/dialogs.h"
#include "ui/error_view.h"
#include "ui/results_view.h"
#include "ui/speed_test_runner.h"
#include "ui/window_frame.h"

class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QTimer;
class QWidget;

namespace quorvane {

class ElidedLabel;
class HistoryView;
class PrimaryButton;
class SpeedometerWidget;
class ThroughputChart;

// The address the URL field starts with.
inline constexpr const char* DEFAULT_URL = "https://www.google.com";
// The longest address a test accepts (what the field used to hold), and how
// much the field holds so that a longer paste is refused rather than cut.
inline constexpr int MAX_URL_CHARACTERS = 32767;
inline constexpr int URL_FIELD_HOLDS = 16 * 1024 * 1024;

// The engine helper the window runs its tests in, for a program in the
// folder `here`: beside it (the build tree), else where the package installs
// it (libexec/quorvane beside bin/).
QString engine_helper_path(const QString& here);

// The window's widgets, for tests and the render tool to look at and drive as
// a user would. Valid until the next view replaces the one they belong to
// (loading_label and speedometer are null while their view is not shown).
struct WindowParts {
    QWidget* root = nullptr;
    QLineEdit* url_entry = nullptr;
    PrimaryButton* test_btn = nullptr;
    PrimaryButton* history_btn = nullptr;
    QFrame* progress_frame = nullptr;
    QProgressBar* progress_bar = nullptr;
    QLabel* status_label = nullptr;
    QFrame* results_frame = nullptr;
    QLabel* loading_label = nullptr;
    PrimaryButton* cancel_button = nullptr;
    ThroughputChart* throughput_chart = nullptr;
    SpeedometerWidget* speedometer = nullptr;
    HistoryView* history_view = nullptr;  // while the history is shown
};

// The application: builds the window, wires its views to the engine and
// runs one test at a time. Everything here runs on the UI thread except
// run_test and update_progress, the worker's side.
class QuorvaneApp {
public:
    // `engine` runs the tests; without one, the engine helper beside the
    // program does, with the program's own settings. Tests keep their
    // history in a folder of their own.
    explicit QuorvaneApp(TestEngine engine = {}, QString history_path = default_history_path(),
                         HistoryStoreOptions history_options = {});
    ~QuorvaneApp();
    QuorvaneApp(const QuorvaneApp&) = delete;
    QuorvaneApp& operator=(const QuorvaneApp&) = delete;

    // Shows the window and runs the event loop until it is closed.
    int run();

    void show_welcome();
    // Makes `result` the current result and shows it, as a finished test does.
    void accept_result(TestResult result);
    void display_results(const TestResult& result);
    void reset_test();
    void start_test();
    void animate_loading();
    // Stops the running test ("Cancel", Escape): the welcome view returns
    // at once with "Test cancelled", and nothing of that test is shown later.
    void cancel_test();
    void enable_inputs();
    // `sentence` says in plain words what went wrong; `message` is the
    // technical text ("Test failed: ...").
    void show_error(const QString& sentence, const QString& message, const ErrorActions& actions = {});
    void export_report();
    // "Export HAR": the document and its page's resources as a HAR 1.2 log.
    void export_har();
    // The "🕘 History" button: the kept tests in the results area.
    void show_history();

    // Worker thread: the engine's progress callback.
    void update_progress(int value, const std::string& message);
    // Worker thread: the engine's download sample feed, for the live chart.
    void update_throughput(std::uint64_t bytes, double seconds);

    // True from start_test until the test's outcome has been shown.
    bool test_running() const { return test_running_; }
    // True while a worker thread runs, also a cancelled one that is stopping.
    bool worker_running() const { return runner_.worker_running(); }
    const std::optional<TestResult>& current_result() const { return current_result_; }
    // Null until the window's first frame has been painted: the icon is drawn
    // after it, so it does not hold up the first picture.
    const QPixmap& icon_image() const { return icon_image_; }

    WindowParts parts() const;
    Dialogs& dialogs() { return dialogs_; }
    // Opened on first use, so the window does not wait for SQLite to start.
    History& history();

private:
    void set_app_icon();
    // Sizes and places the window on its screen's available area, with the
    // window manager's frame as far as it is known.
    void center_window();
    void build_ui();
    QFrame* build_results_area(QWidget* outer);
    // The header compacts when the results area would get less than its
    // room, and comes back when there is room for it again.
    void fit_chrome();
    // Worker thread: the body of test number `serial`.
    void run_test(const std::string& url, unsigned serial, std::stop_token stop);
    // UI thread, when the outcome of test `serial` arrives: false when that
    // test was cancelled meanwhile.
    bool is_current(unsigned serial) const { return serial == test_serial_ && test_running_; }
    void end_test();
    // Destroys the view on show; add_view then puts the next one in its place.
    void clear_results();
    void add_view(QWidget* view);
    // Shows the newest progress report, if one arrived since the last.
    void apply_progress();
    // One frame of a running test: the strip and the live chart.
    void refresh_frame();
    // `place` orders the result in the history: the change beside its grade
    // is measured against the test of its URL before it.
    void display_results(const TestResult& result, HistoryPlace place);
    // Builds the results view of `result`; what the history says of it joins later.
    void show_results_view(const TestResult& result, HistoryPlace place);
    void on_history_event(const HistoryEvent& event);
    void open_history_row(const HistoryRow& row);
    void open_history_entry(const HistoryEntry& entry);
    void clear_history(const QString& url_filter, const HistoryCount& shown);
    void export_history(const HistoryQuery& query);
    // Leaves the history for the view shown before it.
    void leave_history();
    // The save dialog, with the default suffix added where the dialog left it off.
    QString ask_save_path(const SaveFileRequest& request);
    // A failed test: kept in the history under the URL as typed, then shown.
    void show_failure(const std::string& url, const QString& sentence, const QString& message,
                      FailureKind kind = FailureKind::other);
    // "🔁 Test Again" and the error view's other address: `url` into the
    // field, then a test of it. Posted, as the button sits in the view the
    // test replaces.
    void test_url(const QString& url);

    Dialogs dialogs_;
    std::unique_ptr<QWidget> root_;
    TestEngine engine_;
    std::optional<TestResult> current_result_;

    QLineEdit* url_entry_ = nullptr;
    PrimaryButton* test_btn_ = nullptr;
    QFrame* progress_frame_ = nullptr;
    QProgressBar* progress_bar_ = nullptr;
    ElidedLabel* status_label_ = nullptr;
    QFrame* results_frame_ = nullptr;
    QPixmap icon_image_;
    WindowChrome chrome_;
    bool chrome_compact_ = false;
    int full_chrome_height_ = 0;
    QPointer<QLabel> loading_label_;
    QPointer<PrimaryButton> cancel_button_;
    QPointer<ThroughputChart> throughput_chart_;
    int dots_ = 0;
    QPointer<SpeedometerWidget> speedometer_;
    PrimaryButton* history_btn_ = nullptr;
    QPointer<HistoryView> history_view_;
    // Shows again the view the history was opened from.
    std::function<void()> show_before_history_;
    // Counts the views shown, so a late reply knows whether its view is still there.
    unsigned view_serial_ = 0;
    // The results view last built; its pointers are valid while view_serial_
    // is the one it was built under.
    ResultsView results_view_;

    // The URL of the running or last test as typed, for "🔁 Test Again".
    QString again_url_;
    bool test_running_ = false;
    unsigned test_serial_ = 0;
    // Refreshes the progress strip once per frame while a test runs.
    std::unique_ptr<QTimer> frame_timer_;

    // Declared late: its worker is stopped and joined before anything it
    // uses goes away.
    SpeedTestRunner runner_;
    // After the runner, through which it posts its events: it is destroyed
    // first, storing what is still queued.
    const QString history_path_;
    const HistoryStoreOptions history_options_;
    std::unique_ptr<History> history_;
};

}  // namespace quorvane

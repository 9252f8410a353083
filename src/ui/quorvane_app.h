#pragma once

#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>

#include "core/engine_options.h"
#include "core/records.h"

class QFrame;
class QLabel;
class QLineEdit;
class QObject;
class QProgressBar;
class QWidget;

namespace quorvane {

class PrimaryButton;
class SpeedTester;
class SpeedometerWidget;

// The address the URL field starts with.
inline constexpr const char* DEFAULT_URL = "https://www.google.com";

inline constexpr int WINDOW_WIDTH = 1100;
inline constexpr int WINDOW_HEIGHT = 750;

// Splits a leading non-ASCII symbol (one grapheme) from the rest of a line:
// ("⚡ Use a CDN" -> "⚡", " Use a CDN"); a line without one gives ("", line).
std::pair<QString, QString> split_leading_symbol(const QString& line);

// What the save dialog is asked to show.
struct SaveFileRequest {
    QString title;
    QStringList name_filters;
    QString default_suffix;
};

// The application: the window, its views and the test flow. Every member is
// used on the UI thread only, except where a function says otherwise.
class QuorvaneApp {
public:
    // The options reach the engine; the program itself always uses the defaults.
    explicit QuorvaneApp(EngineOptions options = {});
    ~QuorvaneApp();
    QuorvaneApp(const QuorvaneApp&) = delete;
    QuorvaneApp& operator=(const QuorvaneApp&) = delete;

    // Shows the window and runs the event loop until it is closed.
    int run();

    void center_window();
    void set_app_icon();
    void build_ui();
    void show_welcome();

    void display_results(const TestResult& result);
    void reset_test();

    void start_test();
    void animate_loading();
    // Worker thread: keeps the latest report and makes sure one post is on its way.
    void update_progress(int value, const std::string& message);
    // Worker thread: the body of one test.
    void run_test(const std::string& url, std::stop_token stop);
    void enable_inputs();
    void show_error(const QString& message);

    void export_report();

    // True from start_test until the test's outcome has been shown.
    bool test_running() const { return test_running_; }

    // Dialog seams: the real boxes by default, replaceable by tests.
    std::function<void(const QString& title, const QString& text)> show_warning;
    std::function<void(const QString& title, const QString& text)> show_information;
    // Returns the chosen path, or an empty text when the dialog was cancelled.
    std::function<QString(const SaveFileRequest&)> get_save_file_name;

    std::unique_ptr<QWidget> root;
    std::unique_ptr<SpeedTester> tester;
    std::optional<TestResult> current_result;

    QLineEdit* url_entry = nullptr;
    PrimaryButton* test_btn = nullptr;
    QFrame* progress_frame = nullptr;
    QProgressBar* progress_bar = nullptr;
    QLabel* status_label = nullptr;
    QFrame* results_frame = nullptr;
    QPixmap icon_image;
    QPointer<QLabel> loading_label;
    int dots = 0;
    QPointer<SpeedometerWidget> speedometer;

private:
    void clear_results();
    QFrame* add_view_card();
    // UI thread: shows the latest progress report.
    void apply_progress();
    // UI thread: runs a progress post, then holds off the next one for a frame.
    void run_progress_post();
    template <typename F>
    void post(F&& work);

    // Queued work is delivered to this object, so posts that arrive after the
    // application is gone are dropped with it.
    std::unique_ptr<QObject> context_;

    bool test_running_ = false;
    std::mutex progress_mutex_;
    int latest_value_ = 0;
    std::string latest_message_;
    unsigned long long latest_serial_ = 0;
    unsigned long long shown_serial_ = 0;
    std::atomic<bool> progress_post_pending_{false};

    // Declared last: destroyed first, and the destructor joins it explicitly
    // before anything it uses goes away.
    std::jthread worker_;
};

}  // namespace quorvane

// Running a test from the window: input checks, the loading and error views,
// the worker thread and the progress strip.

#include "ui/quorvane_app.h"

#include "core/config.h"
#include "core/speed_tester.h"
#include "ui/primary_button.h"
#include "ui/ui_style.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>
#include <utility>

namespace quorvane {

namespace {
constexpr int LOADING_TICK_MS = 500;
// At most one progress update per screen frame: a fast download reports
// hundreds of thousands of times a second, far more than anyone can see.
constexpr int PROGRESS_FRAME_MS = 16;
constexpr int ERROR_WRAP_WIDTH = 500;
}  // namespace

template <typename F>
void QuorvaneApp::post(F&& work) {
    QMetaObject::invokeMethod(context_.get(), std::forward<F>(work), Qt::QueuedConnection);
}

void QuorvaneApp::start_test() {
    // The field and the button are disabled while a test runs, but a key event
    // or a direct call must not start a second one either.
    if (test_running_) return;

    const QString url = url_entry->text().trimmed();
    if (url.isEmpty()) {
        show_warning(QStringLiteral("Input Required"), QStringLiteral("Please enter a URL"));
        return;
    }

    clear_results();
    QFrame* card = add_view_card();
    card->setObjectName(QStringLiteral("loading_view"));
    auto* card_layout = new QVBoxLayout(card);
    loading_label = make_label(QStringLiteral("Initializing test..."), ui_font(12),
                               palette_color(Config::color("accent_primary")), card);
    card_layout->addWidget(loading_label, 0, Qt::AlignCenter);

    url_entry->setEnabled(false);
    test_btn->setEnabled(false);

    test_running_ = true;
    // Assigning joins the previous worker, which has already posted its outcome.
    worker_ = std::jthread([this, url = url.toStdString()](std::stop_token stop) { run_test(url, stop); });

    dots = 0;
    animate_loading();
}

void QuorvaneApp::animate_loading() {
    if (!loading_label) return;
    dots = (dots + 1) % 4;
    loading_label->setText(QStringLiteral("Testing") + QString(dots, QLatin1Char('.')));
    // Bound to the label: once the loading view is gone the tick never fires.
    QTimer::singleShot(LOADING_TICK_MS, loading_label.data(), [this] { animate_loading(); });
}

void QuorvaneApp::update_progress(int value, const std::string& message) {
    {
        std::lock_guard lock(progress_mutex_);
        latest_value_ = value;
        latest_message_ = message;
        ++latest_serial_;
    }
    // The engine reports on every chunk; one pending post is enough because it
    // reads the newest values when it runs.
    if (!progress_post_pending_.exchange(true)) post([this] { run_progress_post(); });
}

void QuorvaneApp::run_progress_post() {
    apply_progress();
    // The flag stays set for a frame, so reports meanwhile only replace the
    // latest values; then whatever arrived in that frame is shown.
    QTimer::singleShot(PROGRESS_FRAME_MS, context_.get(), [this] {
        progress_post_pending_.store(false);
        bool newer = false;
        {
            std::lock_guard lock(progress_mutex_);
            newer = latest_serial_ != shown_serial_;
        }
        if (newer && !progress_post_pending_.exchange(true)) run_progress_post();
    });
}

void QuorvaneApp::apply_progress() {
    int value = 0;
    QString message;
    {
        std::lock_guard lock(progress_mutex_);
        if (shown_serial_ == latest_serial_) return;  // nothing new since the last update
        shown_serial_ = latest_serial_;
        value = latest_value_;
        message = QString::fromStdString(latest_message_);
    }
    progress_bar->setValue(value);
    status_label->setText(message);
}

void QuorvaneApp::run_test(const std::string& url, std::stop_token stop) {
    auto progress = [this](int value, const std::string& message) { update_progress(value, message); };
    try {
        TestResult result = tester->run_test(url, progress, stop);
        post([this, result = std::move(result)] {
            // The strip shows the last report before the view changes.
            apply_progress();
            current_result = result;
            display_results(*current_result);
        });
    } catch (const TestCancelled&) {
        return;  // the window is closing; nobody is left to tell
    } catch (const std::exception& failure) {
        post([this, message = QString::fromStdString(failure.what())] {
            apply_progress();
            show_error(message);
        });
    }
    post([this] {
        test_running_ = false;
        enable_inputs();
    });
}

void QuorvaneApp::enable_inputs() {
    url_entry->setEnabled(true);
    test_btn->setEnabled(true);
}

void QuorvaneApp::show_error(const QString& message) {
    clear_results();
    const QColor accent_error = palette_color(Config::color("accent_error"));
    QFrame* card = add_view_card();
    card->setObjectName(QStringLiteral("error_view"));
    auto* card_layout = new QVBoxLayout(card);

    auto* group = new QWidget(card);
    auto* stack = new QVBoxLayout(group);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->addWidget(make_label(QStringLiteral("❌"), emoji_font(36), accent_error, group), 0, Qt::AlignHCenter);
    stack->addSpacing(10);
    stack->addWidget(make_label(QStringLiteral("Test Failed"), ui_font(14, true), accent_error, group), 0,
                     Qt::AlignHCenter);
    stack->addSpacing(10);
    QLabel* text = make_label(message, ui_font(10), palette_color(Config::color("text_secondary")), group);
    text->setObjectName(QStringLiteral("error_message"));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // Short messages keep their natural width; longer ones wrap at 500 px.
    text->setFixedWidth(std::min(ERROR_WRAP_WIDTH, text->fontMetrics().horizontalAdvance(message) + 2));
    stack->addWidget(text, 0, Qt::AlignHCenter);

    card_layout->addWidget(group, 0, Qt::AlignCenter);
}

}  // namespace quorvane

#include "ui/quorvane_app.h"

#include "core/config.h"
#include "core/errors.h"
#include "core/page_figures.h"
#include "core/url_mask.h"
#include "engine_process/engine_process.h"
#include "graphics/icon_generator.h"
#include "graphics/speedometer_widget.h"
#include "graphics/throughput_chart.h"
#include "history/comparison.h"
#include "ui/elided_label.h"
#include "ui/error_view.h"
#include "ui/export_report.h"
#include "ui/history_view.h"
#include "ui/loading_view.h"
#include "ui/primary_button.h"
#include "ui/results_view.h"
#include "ui/ui_style.h"
#include "ui/welcome_view.h"
#include "ui/window_frame.h"
#include "ui/window_geometry.h"

#include <QApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QFrame>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QScreen>
#include <QShortcut>
#include <QSpacerItem>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cmath>
#include <exception>
#include <functional>
#include <utility>

namespace quorvane {

namespace {

constexpr int LOADING_TICK_MS = 500;
// At most one progress update per screen frame: a fast download reports
// hundreds of thousands of times a second, far more than anyone can see.
constexpr int PROGRESS_FRAME_MS = 16;
// Past tests on the trend card.
constexpr int TREND_POINTS = 30;
// The results area never gets less than this while the window is at least
// its minimum size: the top parts give way first.
constexpr int MIN_RESULTS_HEIGHT = 200;
// Long enough for a window manager to have framed the new window.
constexpr int FRAME_SETTLE_MS = 300;

// Ctrl+C in the URL field copies its selection; without one it falls through
// to the window, which copies the results summary when there is one.
class CopyFallsThrough : public QObject {
public:
    explicit CopyFallsThrough(QLineEdit* field) : QObject(field), field_(field) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ShortcutOverride && !field_->hasSelectedText() &&
            static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy))
            return true;  // left unaccepted, so the window's shortcut gets it
        return QObject::eventFilter(watched, event);
    }

private:
    QLineEdit* field_;
};

// Runs `on_resize` whenever the watched widget changes size.
class OnResize : public QObject {
public:
    OnResize(QObject* watched, std::function<void()> on_resize) : QObject(watched), on_resize_(std::move(on_resize)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize) on_resize_();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> on_resize_;
};

// Drawing the icon takes longer than the rest of the window; the first frame
// comes first, the icon once that frame is out. Watched application-wide: the
// window itself gets no paint event while its opaque children cover it.
class IconAfterFirstPaint : public QObject {
public:
    IconAfterFirstPaint(QWidget* window, std::function<void()> set_icon)
        : QObject(window), window_(window), set_icon_(std::move(set_icon)) {
        QApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == window_) {
            QApplication::instance()->removeEventFilter(this);
            // Queued: it runs once this frame has been painted and flushed.
            QTimer::singleShot(0, window_, std::move(set_icon_));
            deleteLater();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* window_;
    std::function<void()> set_icon_;
};

}  // namespace

QString engine_helper_path(const QString& here) {
    const QString name = QString::fromLatin1(ENGINE_HELPER_NAME);
    const QString beside = here + QLatin1Char('/') + name;
    if (QFileInfo(beside).isExecutable()) return beside;
    const QFileInfo installed(here + QStringLiteral("/../libexec/quorvane/") + name);
    // Neither: the path beside the program, for the failure to name.
    return installed.isExecutable() ? installed.absoluteFilePath() : beside;
}

QuorvaneApp::QuorvaneApp(TestEngine engine, QString history_path, HistoryStoreOptions history_options)
    : dialogs_(real_dialogs([this] { return root_.get(); })),
      engine_(engine ? std::move(engine)
                     : helper_process_engine(
                           {}, {{engine_helper_path(QCoreApplication::applicationDirPath()).toStdString()}, {}})),
      frame_timer_(std::make_unique<QTimer>()),
      history_path_(std::move(history_path)),
      history_options_(history_options) {
    root_ = std::make_unique<QWidget>();
    root_->setWindowTitle(to_qstring(Config::APP_NAME) + QStringLiteral(" v") + to_qstring(Config::APP_VERSION));
    root_->resize(WINDOW_SIZE);
    root_->setMinimumSize(MINIMUM_WINDOW_SIZE);
    fill_background(root_.get(), palette_color(Config::color("bg_secondary")));

    new IconAfterFirstPaint(root_.get(), [this] { set_app_icon(); });
    center_window();
    build_ui();

    frame_timer_->setInterval(PROGRESS_FRAME_MS);
    QObject::connect(frame_timer_.get(), &QTimer::timeout, [this] { refresh_frame(); });
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), root_.get());
    QObject::connect(escape, &QShortcut::activated, root_.get(), [this] {
        if (history_view_) leave_history();
        else cancel_test();
    });
}

QuorvaneApp::~QuorvaneApp() = default;

History& QuorvaneApp::history() {
    if (!history_) {
        // The writer reports from its own thread; its events join the UI thread's queue.
        history_ = std::make_unique<History>(
            history_path_, [this](const HistoryEvent& event) { runner_.post([this, event] { on_history_event(event); }); },
            history_options_);
    }
    return *history_;
}

int QuorvaneApp::run() {
    root_->show();
    // The real frame is known only once the window manager has framed the
    // window; should it differ from the typical one, place the window again.
    QTimer::singleShot(FRAME_SETTLE_MS, root_.get(), [this] { center_window(); });
    return QApplication::exec();
}

WindowParts QuorvaneApp::parts() const {
    WindowParts parts;
    parts.root = root_.get();
    parts.url_entry = url_entry_;
    parts.test_btn = test_btn_;
    parts.history_btn = history_btn_;
    parts.progress_frame = progress_frame_;
    parts.progress_bar = progress_bar_;
    parts.status_label = status_label_;
    parts.results_frame = results_frame_;
    parts.loading_label = loading_label_;
    parts.cancel_button = cancel_button_;
    parts.throughput_chart = throughput_chart_;
    parts.speedometer = speedometer_;
    parts.history_view = history_view_;
    return parts;
}

void QuorvaneApp::set_app_icon() {
    const QImage image = IconGenerator::create_icon();
    if (image.isNull()) return;
    icon_image_ = QPixmap::fromImage(image);
    const QIcon icon(icon_image_);
    root_->setWindowIcon(icon);
    QApplication::setWindowIcon(icon);
}

void QuorvaneApp::center_window() {
    const QScreen* screen = root_->screen() ? root_->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    QMargins frame;
    if (root_->isVisible()) {
        // Once shown, a window whole on the screen stays where it is.
        if (screen->availableGeometry().contains(root_->frameGeometry())) return;
        const QRect outer = root_->frameGeometry();
        const QRect inner = root_->geometry();
        frame = QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                         outer.bottom() - inner.bottom());
    } else {
        const qreal ratio = screen->devicePixelRatio();
        const auto logical = [ratio](int device_px) { return static_cast<int>(std::ceil(device_px / ratio)); };
        frame = QMargins(logical(TYPICAL_FRAME_PX.left()), logical(TYPICAL_FRAME_PX.top()),
                         logical(TYPICAL_FRAME_PX.right()), logical(TYPICAL_FRAME_PX.bottom()));
    }
    const WindowPlacement placement =
        place_window(screen->geometry(), screen->availableGeometry(), frame, WINDOW_SIZE, MINIMUM_WINDOW_SIZE);
    root_->resize(placement.size);
    root_->move(placement.frame_position);
}

void QuorvaneApp::build_ui() {
    auto* window_layout = new QVBoxLayout(root_.get());
    window_layout->setContentsMargins(0, 0, 0, 0);
    auto* outer = new QFrame(root_.get());
    fill_background(outer, palette_color(Config::color("bg_secondary")));
    window_layout->addWidget(outer);
    auto* column = column_layout(outer, QMargins(30, 20, 30, 20));

    const auto add_gap = [column, this] {
        auto* gap = new QSpacerItem(0, 20, QSizePolicy::Minimum, QSizePolicy::Fixed);
        column->addSpacerItem(gap);
        chrome_.gaps.push_back(gap);
    };
    chrome_.outer = column;
    const WindowHeader header = make_header(outer, [this] { show_history(); });
    chrome_.header = header;
    history_btn_ = header.history_btn;
    column->addWidget(header.frame);
    add_gap();
    const InputCard input = make_input_card(outer, [this] { start_test(); });
    chrome_.input = input;
    url_entry_ = input.url_entry;
    test_btn_ = input.test_btn;
    url_entry_->installEventFilter(new CopyFallsThrough(url_entry_));
    column->addWidget(input.frame);
    add_gap();
    const ProgressStrip strip = make_progress_strip(outer);
    progress_frame_ = strip.frame;
    progress_bar_ = strip.progress_bar;
    status_label_ = strip.status_label;
    column->addWidget(strip.frame);
    add_gap();
    column->addWidget(build_results_area(outer), 1);
    // The header's history button comes first in the Tab chain; typing a URL
    // is what the window opens for, so the example address is selected and
    // the first key replaces it (Enter still tests it).
    url_entry_->setFocus();
    url_entry_->selectAll();

    show_welcome();
}

QFrame* QuorvaneApp::build_results_area(QWidget* outer) {
    // Always exactly one view.
    results_frame_ = new QFrame(outer);
    fill_background(results_frame_, palette_color(Config::color("bg_secondary")));
    column_layout(results_frame_);
    results_frame_->installEventFilter(new OnResize(results_frame_, [this] { fit_chrome(); }));
    return results_frame_;
}

void QuorvaneApp::fit_chrome() {
    if (!chrome_compact_) {
        full_chrome_height_ = root_->height() - results_frame_->height();
        if (results_frame_->height() < MIN_RESULTS_HEIGHT) {
            chrome_compact_ = true;
            set_chrome_compact(chrome_, true);
        }
    } else if (root_->height() - full_chrome_height_ >= MIN_RESULTS_HEIGHT) {
        // The full header fits again, leaving the results their room.
        chrome_compact_ = false;
        set_chrome_compact(chrome_, false);
    }
}

void QuorvaneApp::clear_results() {
    // Deleted at once rather than later, so the QPointer fields (loading text,
    // gauge) are empty before the next view is built. Actions that replace the
    // view they sit in are posted first (see display_results).
    const auto views = results_frame_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* view : views) delete view;
    ++view_serial_;
}

void QuorvaneApp::add_view(QWidget* view) { results_frame_->layout()->addWidget(view); }

void QuorvaneApp::show_welcome() {
    show_before_history_ = [this] {
        clear_results();
        show_welcome();
    };
    add_view(make_welcome_view(results_frame_));
}

void QuorvaneApp::accept_result(TestResult result) {
    current_result_ = std::move(result);
    display_results(*current_result_);
}

void QuorvaneApp::display_results(const TestResult& result) {
    display_results(result, {QDateTime::currentMSecsSinceEpoch(), 0});
}

void QuorvaneApp::display_results(const TestResult& result, HistoryPlace place) {
    // Shown at once; the comparison and the trend join it when the history answers.
    show_results_view(result, place);
    show_before_history_ = [this, result, place] { display_results(result, place); };
    const unsigned shown = view_serial_;
    history().read([this, shown, result, place](HistoryStore* store, const HistoryReading&) {
        if (!store) return;
        std::optional<HistoryEntry> previous = store->previous_completed(result.url, place);
        if (!previous || !previous->result) return;
        // The kept tests up to the previous one, then this one (not kept yet
        // when it has just finished).
        std::vector<TrendSample> samples = store->trend(result.url, TREND_POINTS - 1, place);
        runner_.post([this, shown, result, place, previous = std::move(*previous), samples = std::move(samples)] {
            if (shown != view_serial_) return;
            ResultHistory extras;
            extras.comparison = compare_with_previous(result, *previous.result);
            for (const TrendSample& sample : samples)
                extras.trend.push_back({sample.epoch_seconds, sample.download_mbps, sample.ttfb_ms, sample.network_load_ms});
            extras.trend.push_back(
                {place.tested_at_ms / 1000,
                 result.metrics.download_measured ? std::optional(result.metrics.download_speed_mbps) : std::nullopt,
                 result.metrics.ttfb_ms > 0 ? std::optional(result.metrics.ttfb_ms) : std::nullopt,
                 result.page ? std::optional(page_figures(*result.page).network_load_ms) : std::nullopt});
            add_result_history(results_view_, extras);
        });
    });
}

void QuorvaneApp::show_results_view(const TestResult& result, HistoryPlace place) {
    ResultActions actions;
    actions.export_report = [this] { export_report(); };
    actions.export_har = [this] { export_har(); };
    // "New Test" replaces the view its button sits in; posted, so the button
    // is not deleted inside its own click.
    actions.new_test = [this] { runner_.post([this] { reset_test(); }); };
    // A test just run is tested again as it was typed; one from the history by its URL.
    const QString again = place.id != 0 || again_url_.isEmpty() ? QString::fromStdString(result.url) : again_url_;
    actions.test_again = [this, again] { test_url(again); };
    actions.copied = [this] { status_label_->set_full_text(QStringLiteral("Copied")); };
    clear_results();
    results_view_ = make_results_view(result, std::move(actions), results_frame_);
    speedometer_ = results_view_.gauge;
    add_view(results_view_.page);
}

void QuorvaneApp::reset_test() {
    url_entry_->setEnabled(true);
    url_entry_->clear();
    url_entry_->setFocus();
    clear_results();
    show_welcome();
    progress_bar_->setValue(0);
    status_label_->set_full_text(QStringLiteral("Ready to test"));
}

void QuorvaneApp::start_test() {
    // The field and the button are disabled while a test runs, but a key event
    // or a direct call must not start a second one either.
    if (test_running_) return;

    const QString url = url_entry_->text().trimmed();
    if (url.isEmpty()) {
        dialogs_.warning(QStringLiteral("Input Required"), QStringLiteral("Please enter a URL"));
        return;
    }
    if (url.size() > MAX_URL_CHARACTERS) {
        dialogs_.warning(QStringLiteral("URL Too Long"),
                         QStringLiteral("This address is %1 characters long. At most %2 characters can be tested.")
                             .arg(QLocale(QLocale::English).toString(url.size()),
                                  QLocale(QLocale::English).toString(MAX_URL_CHARACTERS)));
        return;
    }

    again_url_ = url;
    clear_results();
    // "Cancel" replaces the view its button sits in; posted, so the button
    // is not deleted inside its own click.
    const LoadingView view = make_loading_view([this] { runner_.post([this] { cancel_test(); }); }, results_frame_);
    loading_label_ = view.label;
    cancel_button_ = view.cancel_button;
    throughput_chart_ = view.chart;
    add_view(view.page);
    // A locked field shows its text plainly, not as a selection.
    url_entry_->deselect();
    url_entry_->setEnabled(false);
    test_btn_->setEnabled(false);
    history_btn_->setEnabled(false);

    test_running_ = true;
    const unsigned serial = ++test_serial_;
    runner_.start([this, serial, url = url.toStdString()](std::stop_token stop) { run_test(url, serial, stop); });
    frame_timer_->start();

    dots_ = 0;
    animate_loading();
}

void QuorvaneApp::animate_loading() {
    if (!loading_label_) return;
    dots_ = (dots_ + 1) % 4;
    loading_label_->setText(QStringLiteral("Testing") + QString(dots_, QLatin1Char('.')));
    // Bound to the label: once the loading view is gone the tick never fires.
    QTimer::singleShot(LOADING_TICK_MS, loading_label_.data(), [this] { animate_loading(); });
}

void QuorvaneApp::update_progress(int value, const std::string& message) { runner_.report(value, message); }

void QuorvaneApp::update_throughput(std::uint64_t bytes, double seconds) { runner_.add_sample(bytes, seconds); }

void QuorvaneApp::refresh_frame() {
    apply_progress();
    const std::vector<DownloadSample> samples = runner_.take_samples();
    if (samples.empty() || !throughput_chart_) return;
    for (const DownloadSample& sample : samples) throughput_chart_->add_sample(sample.bytes, sample.seconds);
    throughput_chart_->show();
}

void QuorvaneApp::apply_progress() {
    const std::optional<ProgressReport> report = runner_.take_report();
    if (!report) return;
    progress_bar_->setValue(report->value);
    status_label_->set_full_text(QString::fromStdString(report->message));
}

void QuorvaneApp::run_test(const std::string& url, unsigned serial, std::stop_token stop) {
    auto progress = [this](int value, const std::string& message) { update_progress(value, message); };
    auto samples = [this](std::uint64_t bytes, double seconds) { update_throughput(bytes, seconds); };
    // What the worker posts shows only while its test is the running one.
    const auto show = [this, serial](auto work) {
        runner_.post([this, serial, work = std::move(work)]() mutable {
            if (!is_current(serial)) return;
            apply_progress();  // the strip shows the last report before the view changes
            work();
            end_test();
        });
    };
    try {
        TestResult result = engine_(url, progress, stop, samples);
        show([this, result = std::move(result)]() mutable {
            const qint64 tested_at_ms = QDateTime::currentMSecsSinceEpoch();
            // Shown first: its comparison is with the tests kept before it.
            accept_result(std::move(result));
            history().add(HistoryEntry::completed(*current_result_, tested_at_ms));
        });
    } catch (const TestCancelled&) {
        // Cancelled, or the window is closing: the window has already moved on.
    } catch (const TestFailed& failure) {
        show([this, url, kind = failure.kind(), sentence = failure_sentence(failure.kind(), failure.detail()),
              message = QString::fromStdString(failure.what())] { show_failure(url, sentence, message, kind); });
    } catch (const UrlSplitError& failure) {
        show([this, url, message = QString::fromStdString(failure.what())] {
            show_failure(url, unreadable_address_sentence(), message);
        });
    } catch (const std::exception& failure) {
        show([this, url, message = QString::fromStdString(failure.what())] {
            show_failure(url, failure_sentence(FailureKind::other, {}), message);
        });
    }
}

void QuorvaneApp::end_test() {
    frame_timer_->stop();
    test_running_ = false;
    enable_inputs();
    // The focus was on "Cancel", which has gone with the loading view.
    if (root_->focusWidget() == nullptr) url_entry_->setFocus();
}

void QuorvaneApp::cancel_test() {
    if (!test_running_) return;
    runner_.request_stop();
    // The loading view goes first, so end_test finds the focus its Cancel
    // held gone and gives it to the URL field.
    clear_results();
    show_welcome();
    end_test();
    progress_bar_->setValue(0);
    status_label_->set_full_text(QStringLiteral("Test cancelled"));
}

void QuorvaneApp::enable_inputs() {
    url_entry_->setEnabled(true);
    test_btn_->setEnabled(true);
    history_btn_->setEnabled(true);
}

void QuorvaneApp::show_error(const QString& sentence, const QString& message, const ErrorActions& actions) {
    show_before_history_ = [this, sentence, message, actions] { show_error(sentence, message, actions); };
    clear_results();
    add_view(make_error_view(sentence, message, results_frame_, actions));
}

void QuorvaneApp::export_report() {
    if (!current_result_) return;
    const SaveFileRequest request{
        QStringLiteral("Export Test Report"),
        {QStringLiteral("JSON files (*.json)"), QStringLiteral("All files (*.*)")},
        QStringLiteral("json"),
    };
    const QString path = ask_save_path(request);
    if (path.isEmpty()) return;
    if (const std::optional<QString> failure = save_report(*current_result_, path)) {
        dialogs_.warning(QStringLiteral("Export Failed"),
                         QStringLiteral("The report could not be saved to:\n") + path + QStringLiteral("\n\n") + *failure);
        return;
    }
    dialogs_.information(QStringLiteral("Export Complete"), QStringLiteral("Report saved to:\n") + path);
}

void QuorvaneApp::export_har() {
    if (!current_result_) return;
    const SaveFileRequest request{
        QStringLiteral("Export HAR"),
        {QStringLiteral("HAR files (*.har)"), QStringLiteral("All files (*.*)")},
        QStringLiteral("har"),
    };
    const QString path = ask_save_path(request);
    if (path.isEmpty()) return;
    if (const std::optional<QString> failure = save_har(*current_result_, path)) {
        dialogs_.warning(QStringLiteral("Export Failed"),
                         QStringLiteral("The HAR could not be saved to:\n") + path + QStringLiteral("\n\n") + *failure);
        return;
    }
    dialogs_.information(QStringLiteral("Export Complete"), QStringLiteral("HAR saved to:\n") + path);
}

QString QuorvaneApp::ask_save_path(const SaveFileRequest& request) {
    QString path = dialogs_.save_file_name(request);
    // Not every dialog applies the default suffix itself.
    if (!path.isEmpty() && QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".") + request.default_suffix;
    return path;
}

void QuorvaneApp::test_url(const QString& url) {
    runner_.post([this, url] {
        if (test_running_) return;
        url_entry_->setText(url);
        start_test();
    });
}

void QuorvaneApp::show_failure(const std::string& typed_url, const QString& sentence, const QString& typed_message,
                               FailureKind kind) {
    // What the user typed may hold a password: neither the view nor the history keeps it.
    const std::string url = mask_url_password(typed_url);
    const QString message = QString::fromStdString(mask_url_passwords_in(typed_message.toStdString()));
    const QDateTime now = QDateTime::currentDateTime();
    HistoryEntry entry = HistoryEntry::failed(url, message.toStdString(),
                                              now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString(),
                                              now.toMSecsSinceEpoch());
    entry.failure_sentence = sentence.toStdString();
    history().add(std::move(entry));
    // Tested again as typed, the password too; the button shows it masked.
    ErrorActions actions;
    const QString typed = QString::fromStdString(typed_url);
    actions.test_again = [this, typed] { test_url(typed); };
    if (const std::optional<QString> other = suggested_address(kind, typed)) {
        actions.other_address = QString::fromStdString(mask_url_password(other->toStdString()));
        actions.test_other_address = [this, address = *other] { test_url(address); };
    }
    // Through show_error, so that leaving the history comes back to this view.
    show_error(sentence, message, actions);
}

}  // namespace quorvane

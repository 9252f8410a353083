#include "ui/quorvane_app.h"

#include "core/config.h"
#include "core/speed_tester.h"
#include "graphics/icon_generator.h"
#include "graphics/logo_mark.h"
#include "ui/primary_button.h"
#include "ui/ui_style.h"
#include "ui/window_geometry.h"

#include <QApplication>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

namespace quorvane {

QuorvaneApp::QuorvaneApp(EngineOptions options) : context_(std::make_unique<QObject>()) {
    // Plain text: a message may carry a file path or a reason the system gave.
    const auto show_box = [this](QMessageBox::Icon icon, const QString& title, const QString& text) {
        QMessageBox box(icon, title, text, QMessageBox::Ok, root.get());
        box.setTextFormat(Qt::PlainText);
        box.exec();
    };
    show_warning = [show_box](const QString& title, const QString& text) {
        show_box(QMessageBox::Warning, title, text);
    };
    show_information = [show_box](const QString& title, const QString& text) {
        show_box(QMessageBox::Information, title, text);
    };
    get_save_file_name = [this](const SaveFileRequest& request) {
        QFileDialog dialog(root.get(), request.title);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setNameFilters(request.name_filters);
        dialog.setDefaultSuffix(request.default_suffix);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
        return dialog.selectedFiles().constFirst();
    };

    root = std::make_unique<QWidget>();
    root->setWindowTitle(to_qstring(Config::APP_NAME) + QStringLiteral(" v") + to_qstring(Config::APP_VERSION));
    root->resize(WINDOW_WIDTH, WINDOW_HEIGHT);
    fill_background(root.get(), palette_color(Config::color("bg_secondary")));

    set_app_icon();
    center_window();
    tester = std::make_unique<SpeedTester>(std::move(options));
    current_result.reset();
    build_ui();
}

QuorvaneApp::~QuorvaneApp() {
    // The engine answers a stop request within a fraction of a second; after
    // the join no thread can reach the widgets, the tester or the context.
    worker_.request_stop();
    if (worker_.joinable()) worker_.join();
    context_.reset();
}

int QuorvaneApp::run() {
    root->show();
    return QApplication::exec();
}

void QuorvaneApp::set_app_icon() {
    const QImage image = IconGenerator::create_icon();
    if (image.isNull()) return;
    icon_image = QPixmap::fromImage(image);
    const QIcon icon(icon_image);
    root->setWindowIcon(icon);
    QApplication::setWindowIcon(icon);
}

void QuorvaneApp::center_window() {
    const QScreen* screen = root->screen() ? root->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    root->move(window_position(screen->geometry().size(), QSize(WINDOW_WIDTH, WINDOW_HEIGHT)));
}

void QuorvaneApp::build_ui() {
    const QColor bg_secondary = palette_color(Config::color("bg_secondary"));
    const QColor bg_card = palette_color(Config::color("bg_card"));
    const QColor text_primary = palette_color(Config::color("text_primary"));
    const QColor text_secondary = palette_color(Config::color("text_secondary"));
    const QColor accent_primary = palette_color(Config::color("accent_primary"));

    auto* window_layout = new QVBoxLayout(root.get());
    window_layout->setContentsMargins(0, 0, 0, 0);
    auto* outer = new QFrame(root.get());
    fill_background(outer, bg_secondary);
    window_layout->addWidget(outer);
    auto* column = new QVBoxLayout(outer);
    column->setContentsMargins(30, 20, 30, 20);
    column->setSpacing(0);

    // Header: logo and title at the left, version badge at the right.
    auto* header = new QFrame(outer);
    fill_background(header, bg_card);
    auto* header_row = new QHBoxLayout(header);
    header_row->setContentsMargins(25, 20, 25, 20);
    header_row->setSpacing(0);
    auto* logo = new LogoMark(LogoMark::Size::Small, header);
    header_row->addWidget(logo, 0, Qt::AlignVCenter);
    header_row->addSpacing(10);
    auto* title_block = new QVBoxLayout;
    title_block->setSpacing(0);
    title_block->addWidget(make_label(to_qstring(Config::APP_NAME), ui_font(20, true), text_primary, header));
    title_block->addWidget(
        make_label(QStringLiteral("Professional Website Performance Testing"), ui_font(9), text_secondary, header));
    header_row->addLayout(title_block);
    header_row->addStretch(1);
    auto* badge = make_label(QStringLiteral(" v") + to_qstring(Config::APP_VERSION) + QStringLiteral(" "),
                             ui_font(9, true), QColor(Qt::white), header);
    badge->setObjectName(QStringLiteral("version_badge"));
    fill_background(badge, accent_primary);
    badge->setContentsMargins(12, 4, 12, 4);
    header_row->addWidget(badge, 0, Qt::AlignVCenter);
    column->addWidget(header);
    column->addSpacing(20);

    // Input card: caption, then the URL field and the start button in a row.
    auto* input_card = new QFrame(outer);
    fill_background(input_card, bg_card);
    auto* input_column = new QVBoxLayout(input_card);
    input_column->setContentsMargins(25, 25, 25, 25);
    input_column->setSpacing(0);
    input_column->addWidget(make_label(QStringLiteral("Website URL"), ui_font(11, true), text_primary, input_card),
                            0, Qt::AlignLeft);
    input_column->addSpacing(10);
    auto* input_row = new QHBoxLayout;
    input_row->setSpacing(0);
    url_entry = new QLineEdit(input_card);
    url_entry->setFont(ui_font(12));
    url_entry->setFrame(false);
    // A 1 px border in the field's own colour: flat, with no raised or sunken edge.
    url_entry->setStyleSheet(QStringLiteral("QLineEdit { background-color: %1; color: %2; border: 1px solid %1;"
                                            " padding-top: 12px; padding-bottom: 12px; }")
                                 .arg(to_qstring(Config::color("bg_secondary")),
                                      to_qstring(Config::color("text_primary"))));
    url_entry->setText(QString::fromLatin1(DEFAULT_URL));
    QObject::connect(url_entry, &QLineEdit::returnPressed, context_.get(), [this] { start_test(); });
    input_row->addWidget(url_entry, 1);
    input_row->addSpacing(10);
    test_btn = new PrimaryButton(input_card, QStringLiteral("Start Speed Test"), [this] { start_test(); });
    input_row->addWidget(test_btn);
    input_column->addLayout(input_row);
    column->addWidget(input_card);
    column->addSpacing(20);

    // Progress strip: a thin bar and the status text under it.
    progress_frame = new QFrame(outer);
    fill_background(progress_frame, bg_secondary);
    auto* progress_column = new QVBoxLayout(progress_frame);
    progress_column->setContentsMargins(0, 0, 0, 0);
    progress_column->setSpacing(0);
    progress_bar = new QProgressBar(progress_frame);
    progress_bar->setOrientation(Qt::Horizontal);
    progress_bar->setRange(0, 100);
    progress_bar->setValue(0);
    progress_bar->setTextVisible(false);
    progress_bar->setFixedHeight(6);
    // A style sheet turns off the native look, so the palette colours apply.
    progress_bar->setStyleSheet(QStringLiteral("QProgressBar { background-color: %1; border: none; }"
                                               "QProgressBar::chunk { background-color: %2; }")
                                    .arg(to_qstring(Config::color("bg_card")),
                                         to_qstring(Config::color("accent_primary"))));
    progress_column->addWidget(progress_bar);
    progress_column->addSpacing(5);
    status_label = make_label(QStringLiteral("Ready to test"), ui_font(9), accent_primary, progress_frame);
    progress_column->addWidget(status_label, 0, Qt::AlignLeft);
    column->addWidget(progress_frame);
    column->addSpacing(20);

    // Results area: always exactly one view.
    results_frame = new QFrame(outer);
    fill_background(results_frame, bg_secondary);
    auto* results_layout = new QVBoxLayout(results_frame);
    results_layout->setContentsMargins(0, 0, 0, 0);
    results_layout->setSpacing(0);
    column->addWidget(results_frame, 1);

    show_welcome();
}

QFrame* QuorvaneApp::add_view_card() {
    auto* card = new QFrame(results_frame);
    fill_background(card, palette_color(Config::color("bg_card")));
    results_frame->layout()->addWidget(card);
    return card;
}

void QuorvaneApp::clear_results() {
    // Deleted at once rather than later, so the QPointer fields (loading text,
    // gauge) are empty before the next view is built. Actions that replace the
    // view they sit in are posted first (see display_results).
    const auto views = results_frame->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* view : views) delete view;
}

void QuorvaneApp::show_welcome() {
    const QColor text_secondary = palette_color(Config::color("text_secondary"));
    QFrame* card = add_view_card();
    card->setObjectName(QStringLiteral("welcome_view"));
    auto* card_layout = new QVBoxLayout(card);
    card_layout->setContentsMargins(0, 0, 0, 0);

    auto* group = new QWidget(card);
    auto* stack = new QVBoxLayout(group);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->addWidget(new LogoMark(LogoMark::Size::Large, group), 0, Qt::AlignHCenter);
    stack->addSpacing(20);
    stack->addWidget(make_label(to_qstring(Config::APP_NAME), ui_font(18, true),
                                palette_color(Config::color("text_primary")), group),
                     0, Qt::AlignHCenter);
    stack->addSpacing(5);
    stack->addWidget(
        make_label(QStringLiteral("Professional Website Performance Analysis"), ui_font(10), text_secondary, group),
        0, Qt::AlignHCenter);
    stack->addSpacing(20);

    struct Feature {
        const char* symbol;
        const char* text;
    };
    static constexpr Feature FEATURES[] = {
        {"⚡", "Real-time download speed in Mbps"},
        {"🌐", "Network latency measurement"},
        {"📊", "Performance grading (A+ to F)"},
        {"💡", "Optimization recommendations"},
    };
    for (const Feature& feature : FEATURES) {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 5, 0, 5);
        row->setSpacing(10);
        row->addWidget(make_label(QString::fromUtf8(feature.symbol), emoji_font(12), group));
        row->addWidget(make_label(QString::fromUtf8(feature.text), ui_font(10), text_secondary, group));
        stack->addLayout(row);
        stack->setAlignment(row, Qt::AlignHCenter);
    }

    card_layout->addWidget(group, 0, Qt::AlignCenter);
}

}  // namespace quorvane

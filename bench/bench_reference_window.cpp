// The start-up reference: Quorvane's welcome window as a still picture. The
// same widgets, fonts, emoji, colours and size, built with the window's own
// header, input card, progress strip and welcome view, but no engine, no libcurl, no icon
// generation, no history and no test flow. Prints the same line as
// `bench_window startup`.
//
//   bench_reference_window [--no-emoji] [--icon] [--curl-init] [probe options]
//
// --no-emoji leaves the colour emoji out (the feature symbols, the History
// button's clock), to show what finding and decoding them costs; --icon draws and sets the window icon as the program
// does, to show what that costs. The bench_reference_window_curl build of this file
// also links libcurl; --curl-init then sets it up as the engine does, to show
// what loading and initialising it cost on their own.

#include <QFrame>
#include <QLineEdit>
#include <QIcon>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

#include <cstring>

#ifdef QUORVANE_BENCH_LINK_CURL
#include <curl/curl.h>
#endif

#include "core/config.h"
#include "first_paint_probe.h"
#include "graphics/icon_generator.h"
#include "ui/primary_button.h"
#include "ui/ui_style.h"
#include "ui/welcome_view.h"
#include "ui/window_frame.h"
#include "ui/window_geometry.h"

namespace {

using namespace quorvane;

// The window's own header; without the emoji the History button loses its clock.
QWidget* make_plain_header(QWidget* parent, bool emoji) {
    const WindowHeader header = make_header(parent);
    if (!emoji) header.history_btn->setText(QStringLiteral("History"));
    return header.frame;
}

// The window's own welcome view; without the emoji it loses the symbol labels
// (an empty label in the emoji font would cost more than a full one).
QWidget* make_welcome(QWidget* parent, bool emoji) {
    QWidget* view = make_welcome_view(parent);
    if (!emoji) {
        const QFont symbol_font = emoji_font(12);
        for (QLabel* label : view->findChildren<QLabel*>()) {
            if (label->font() == symbol_font) delete label;
        }
    }
    return view;
}

bool has_flag(int argc, char* argv[], const char* flag) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], flag) == 0) return true;
    }
    return false;
}

}  // namespace

int main(int argc, char* argv[]) {
#ifdef QUORVANE_BENCH_LINK_CURL
    // Referenced in any case, so the loader maps libcurl and its libraries.
    if (curl_version_info(CURLVERSION_NOW) == nullptr) return 1;
    const bool curl_init = has_flag(argc, argv, "--curl-init");
    if (curl_init && curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return 1;
#endif
    const bool emoji = !has_flag(argc, argv, "--no-emoji");
    const bool icon = has_flag(argc, argv, "--icon");
    int code = 0;
    {
        quorvane::bench::FirstPaintProbe application(argc, argv);
        QWidget root;
        root.setWindowTitle(to_qstring(Config::APP_NAME) + QStringLiteral(" v") + to_qstring(Config::APP_VERSION));
        root.setMinimumSize(MINIMUM_WINDOW_SIZE);
        fill_background(&root, palette_color(Config::color("bg_secondary")));
        if (icon) {
            const QIcon window_icon(QPixmap::fromImage(IconGenerator::create_icon()));
            root.setWindowIcon(window_icon);
            QApplication::setWindowIcon(window_icon);
        }
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const WindowPlacement placement = place_window(screen->geometry(), screen->availableGeometry(),
                                                           TYPICAL_FRAME_PX, WINDOW_SIZE, MINIMUM_WINDOW_SIZE);
            root.resize(placement.size);
            root.move(placement.frame_position);
        }
        auto* window_layout = new QVBoxLayout(&root);
        window_layout->setContentsMargins(0, 0, 0, 0);
        auto* outer = new QFrame(&root);
        fill_background(outer, palette_color(Config::color("bg_secondary")));
        window_layout->addWidget(outer);
        auto* column = new QVBoxLayout(outer);
        column->setContentsMargins(30, 20, 30, 20);
        column->setSpacing(0);
        column->addWidget(make_plain_header(outer, emoji));
        column->addSpacing(20);
        const InputCard input = make_input_card(outer);
        input.url_entry->setFocus();
        input.url_entry->selectAll();
        column->addWidget(input.frame);
        column->addSpacing(20);
        column->addWidget(make_progress_strip(outer).frame);
        column->addSpacing(20);
        auto* results = new QFrame(outer);
        fill_background(results, palette_color(Config::color("bg_secondary")));
        auto* results_layout = new QVBoxLayout(results);
        results_layout->setContentsMargins(0, 0, 0, 0);
        results_layout->addWidget(make_welcome(results, emoji));
        column->addWidget(results, 1);
        root.show();
        code = QApplication::exec();
    }
#ifdef QUORVANE_BENCH_LINK_CURL
    if (curl_init) curl_global_cleanup();
#endif
    return code;
}

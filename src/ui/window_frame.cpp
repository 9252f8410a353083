/*
 * Builds the three parts at the top of the window, header, URL input card and progress strip, each
 * coloured from the config palette. Each builder returns a struct of the widgets that callers
 * change later. set_chrome_compact then works on a WindowChrome that the caller fills once these
 * parts are in its outer column and the spacers between them are recorded. It switches margins,
 * spacer heights and the subtitle between two fixed sets of values, then invalidates the outer
 * layout.
 */
#include "ui/window_frame.h"

#include "core/config.h"
#include "graphics/logo_mark.h"
#include "ui/elided_label.h"
#include "ui/primary_button.h"
#include "ui/quorvane_app.h"
#include "ui/ui_style.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <utility>

namespace quorvane {

WindowHeader make_header(QWidget* parent, std::function<void()> show_history) {
    WindowHeader header;
    header.frame = make_card(parent);
    auto* header_row = row_layout(header.frame, CARD_MARGINS);
    header_row->addWidget(new LogoMark(LogoMark::Size::Small, header.frame), 0, Qt::AlignVCenter);
    header_row->addSpacing(10);
    auto* title_block = new QVBoxLayout;
    title_block->setSpacing(0);
    // The title label is not kept, since nothing changes it later; the subtitle is kept because
    // compact mode hides it.
    title_block->addWidget(make_label(to_qstring(Config::APP_NAME), ui_font(20, true),
                                      palette_color(Config::color("text_primary")), header.frame));
    header.subtitle = make_label(QStringLiteral("Professional Website Performance Testing"), ui_font(9),
                                 palette_color(Config::color("text_secondary")), header.frame);
    title_block->addWidget(header.subtitle);
    header_row->addLayout(title_block);
    header_row->addStretch(1);
    header.history_btn = new PrimaryButton(header.frame, QStringLiteral("🕘 History"), std::move(show_history));
    header.history_btn->setObjectName(QStringLiteral("history_button"));
    header_row->addWidget(header.history_btn, 0, Qt::AlignVCenter);
    header_row->addSpacing(10);
    // The spaces around the version pad the text inside its filled background, and the 12 px and 4
    // px contents margins add the rest of the badge's size.
    auto* badge = make_label(QStringLiteral(" v") + to_qstring(Config::APP_VERSION) + QStringLiteral(" "),
                             ui_font(9, true), QColor(Qt::white), header.frame);
    badge->setObjectName(QStringLiteral("version_badge"));
    fill_background(badge, palette_color(Config::color("accent_primary")));
    badge->setContentsMargins(12, 4, 12, 4);
    header_row->addWidget(badge, 0, Qt::AlignVCenter);
    return header;
}

InputCard make_input_card(QWidget* parent, std::function<void()> start_test) {
    InputCard card;
    card.frame = make_card(parent);
    auto* input_column = column_layout(card.frame, QMargins(25, 25, 25, 25));
    input_column->addWidget(make_label(QStringLiteral("Website URL"), ui_font(11, true),
                                       palette_color(Config::color("text_primary")), card.frame),
                            0, Qt::AlignLeft);
    input_column->addSpacing(10);
    // A layout without a parent: once added to input_column it is owned there.
    auto* input_row = new QHBoxLayout;
    input_row->setSpacing(0);
    card.url_entry = new QLineEdit(card.frame);
    card.url_entry->setFont(ui_font(12));
    // With the native frame off, the style sheet alone draws the border.
    card.url_entry->setFrame(false);
    // A 1 px border in the field's own colour: flat, with no raised or sunken
    // edge. With the focus it turns into a 2 px accent ring, one pixel of
    // padding giving way so the text does not move; locked during a test, the
    // text turns secondary.
    card.url_entry->setStyleSheet(
        QStringLiteral("QLineEdit { background-color: %1; color: %2; border: 1px solid %1; padding: 12px 1px; }"
                       "QLineEdit:focus { border: 2px solid %3; padding: 11px 0px; }"
                       "QLineEdit:disabled { color: %4; }")
            .arg(to_qstring(Config::color("bg_secondary")), to_qstring(Config::color("text_primary")),
                 to_qstring(Config::color("accent_primary")), to_qstring(Config::color("text_secondary"))));
    // Holds far more than a test accepts, so a long paste is never cut short
    // without a word: the test refuses it, saying why.
    card.url_entry->setMaxLength(URL_FIELD_HOLDS);
    card.url_entry->setText(QString::fromLatin1(DEFAULT_URL));
    // Enter is connected only when there is a callback, and connect takes a copy of start_test.
    // This has to happen before the function is moved into the button below, or the connection
    // would hold an empty moved-from function.
    if (start_test) QObject::connect(card.url_entry, &QLineEdit::returnPressed, card.url_entry, start_test);
    // Stretch factor 1 gives the field all the width the button leaves over.
    input_row->addWidget(card.url_entry, 1);
    input_row->addSpacing(10);
    card.test_btn = new PrimaryButton(card.frame, QStringLiteral("Start Speed Test"), std::move(start_test));
    input_row->addWidget(card.test_btn);
    input_column->addLayout(input_row);
    return card;
}

namespace {

// Each margin or gap has a compact value and a regular one. INPUT_MARGIN matches the 25 px that
// make_input_card builds with, so leaving compact mode puts the input card back as it was built.
constexpr int OUTER_MARGIN = 20;
constexpr int COMPACT_OUTER_MARGIN = 8;
constexpr int GAP = 20;
constexpr int COMPACT_GAP = 8;
constexpr int INPUT_MARGIN = 25;
constexpr int COMPACT_INPUT_MARGIN = 12;
constexpr int COMPACT_HEADER_MARGIN = 6;

}  // namespace

void set_chrome_compact(const WindowChrome& chrome, bool compact) {
    chrome.header.subtitle->setVisible(!compact);
    // Compact mode keeps the header's sides and shrinks only the top and bottom: 25/20/25/20
    // becomes 25/6/25/6.
    const QMargins header = CARD_MARGINS;
    chrome.header.frame->layout()->setContentsMargins(
        compact ? QMargins(header.left(), COMPACT_HEADER_MARGIN, header.right(), COMPACT_HEADER_MARGIN) : header);
    const int input = compact ? COMPACT_INPUT_MARGIN : INPUT_MARGIN;
    // Only the vertical input margins change; the horizontal ones stay at 25 in both modes.
    chrome.input.frame->layout()->setContentsMargins(INPUT_MARGIN, input, INPUT_MARGIN, input);
    // The outer column's side margins are read back and kept, so whatever the window set there
    // survives the switch.
    const QMargins outer = chrome.outer->contentsMargins();
    const int outer_margin = compact ? COMPACT_OUTER_MARGIN : OUTER_MARGIN;
    chrome.outer->setContentsMargins(outer.left(), outer_margin, outer.right(), outer_margin);
    for (QSpacerItem* gap : chrome.gaps)
        gap->changeSize(0, compact ? COMPACT_GAP : GAP, QSizePolicy::Minimum, QSizePolicy::Fixed);
    // Resizing spacers and changing margins do not by themselves make the layout recompute;
    // invalidating the outer layout does.
    chrome.outer->invalidate();
}

ProgressStrip make_progress_strip(QWidget* parent) {
    ProgressStrip strip;
    // A plain frame rather than make_card: the strip sits on the secondary background, not the
    // card colour.
    strip.frame = new QFrame(parent);
    fill_background(strip.frame, palette_color(Config::color("bg_secondary")));
    auto* progress_column = column_layout(strip.frame);
    strip.progress_bar = new QProgressBar(strip.frame);
    strip.progress_bar->setOrientation(Qt::Horizontal);
    strip.progress_bar->setRange(0, 100);
    strip.progress_bar->setValue(0);
    strip.progress_bar->setTextVisible(false);
    // With its text hidden and a fixed 6 px height, the bar stays a thin line whatever height the
    // layout offers.
    strip.progress_bar->setFixedHeight(6);
    // A style sheet turns off the native look, so the palette colours apply.
    strip.progress_bar->setStyleSheet(QStringLiteral("QProgressBar { background-color: %1; border: none; }"
                                                     "QProgressBar::chunk { background-color: %2; }")
                                          .arg(to_qstring(Config::color("bg_card")),
                                               to_qstring(Config::color("accent_primary"))));
    progress_column->addWidget(strip.progress_bar);
    progress_column->addSpacing(5);
    // A message may name a file or quote SQLite: longer than the narrowest window.
    strip.status_label = new ElidedLabel(QStringLiteral("Ready to test"), Qt::ElideRight, strip.frame);
    strip.status_label->setFont(ui_font(9));
    set_text_colour(strip.status_label, palette_color(Config::color("accent_primary")));
    progress_column->addWidget(strip.status_label, 0, Qt::AlignLeft);
    return strip;
}

}  // namespace quorvane

#pragma once

// The top of the window, above its results area: the header, the input card
// and the progress strip. Built here rather than inside the window so the
// start-up reference puts exactly the same pixels on the screen.

#include <functional>
#include <vector>

class QFrame;
class QLabel;
class QLayout;
class QSpacerItem;
class QLineEdit;
class QProgressBar;
class QWidget;

namespace quorvane {

class ElidedLabel;
class PrimaryButton;

struct WindowHeader {
    QFrame* frame = nullptr;
    PrimaryButton* history_btn = nullptr;
    QLabel* subtitle = nullptr;
};

struct InputCard {
    QFrame* frame = nullptr;
    QLineEdit* url_entry = nullptr;
    PrimaryButton* test_btn = nullptr;
};

// What gives way when the window is too short to leave the results their
// room: the header's subtitle and the margins and gaps around the top parts.
struct WindowChrome {
    WindowHeader header;
    InputCard input;
    QLayout* outer = nullptr;          // the column the parts stack in
    std::vector<QSpacerItem*> gaps;    // between header, input card, strip and results
};

// Compact: the logo and the name alone on the header's line, and the
// margins and gaps about half; otherwise everything as built.
void set_chrome_compact(const WindowChrome& chrome, bool compact);

struct ProgressStrip {
    QFrame* frame = nullptr;
    QProgressBar* progress_bar = nullptr;
    ElidedLabel* status_label = nullptr;  // shortened to the window, whole in its tooltip
};

// Logo and title at the left, the history button and the version badge at
// the right. `show_history` runs on a click of the history button.
WindowHeader make_header(QWidget* parent, std::function<void()> show_history = {});

// The caption, then the URL field (holding the default address) and the start
// button in a row. `start_test` runs on a click of the button and on Enter in
// the field.
InputCard make_input_card(QWidget* parent, std::function<void()> start_test = {});

// A thin bar and the status text under it.
ProgressStrip make_progress_strip(QWidget* parent);

}  // namespace quorvane

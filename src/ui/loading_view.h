#pragma once

class QLabel;
class QWidget;

namespace quorvane {

// The view shown while a test runs.
struct LoadingView {
    QWidget* page = nullptr;
    // The text the window's tick animates.
    QLabel* label = nullptr;
};

LoadingView make_loading_view(QWidget* parent);

}  // namespace quorvane

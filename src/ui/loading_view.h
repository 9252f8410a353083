#pragma once

#include <functional>

class QLabel;
class QWidget;

namespace quorvane {

class PrimaryButton;
class ThroughputChart;

// The view shown while a test runs.
struct LoadingView {
    QWidget* page = nullptr;
    // The text the window's tick animates.
    QLabel* label = nullptr;
    PrimaryButton* cancel_button = nullptr;
    // The live Mbps of the download; hidden until its first sample.
    ThroughputChart* chart = nullptr;
};

// `cancel` runs when "Cancel" is clicked.
LoadingView make_loading_view(std::function<void()> cancel, QWidget* parent);

}  // namespace quorvane

#pragma once

class QWidget;

namespace quorvane {

// The view the window opens with: the large logo, the name and four features.
QWidget* make_welcome_view(QWidget* parent);

}  // namespace quorvane

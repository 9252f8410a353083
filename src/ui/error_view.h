#pragma once

class QString;
class QWidget;

namespace quorvane {

// The view of a failed test: the mark, "Test Failed" and the message.
QWidget* make_error_view(const QString& message, QWidget* parent);

}  // namespace quorvane

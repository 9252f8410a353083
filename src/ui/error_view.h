#pragma once

#include <string>

#include "core/errors.h"

class QString;
class QWidget;

namespace quorvane {

// The window's own plain sentence for a failure of `kind`; `detail` is the
// engine's text, of which only a rejected certificate's reason is used.
QString failure_sentence(FailureKind kind, const std::string& detail);

// The sentence for an address the engine could not even take apart.
QString unreadable_address_sentence();

// The view of a failed test: the mark, "Test Failed", the plain sentence and,
// smaller and selectable, the technical message. Long words break anywhere,
// so nothing is cut off.
QWidget* make_error_view(const QString& sentence, const QString& message, QWidget* parent);

}  // namespace quorvane

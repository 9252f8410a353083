#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <string>

#include "core/errors.h"

class QWidget;

namespace quorvane {

// The window's own plain sentence for a failure of `kind`; `detail` is the
// engine's text, of which only a rejected certificate's reason is used.
QString failure_sentence(FailureKind kind, const std::string& detail);

// The sentence for an address the engine could not even take apart.
QString unreadable_address_sentence();

// For a failure that names another address to try (plain HTTP answered on
// https://): that address, from the one typed ("example.test:8080/" or
// "https://example.test:8080/" gives "http://example.test:8080/").
std::optional<QString> suggested_address(FailureKind kind, const QString& typed_url);

// What the error view's buttons do; a button whose action is empty is not shown.
struct ErrorActions {
    std::function<void()> test_again;  // "🔁 Test Again"
    QString other_address;             // the address the failure suggests
    std::function<void()> test_other_address;
};

// The view of a failed test: the mark, "Test Failed", the plain sentence and,
// smaller and selectable, the technical message. Long words break anywhere,
// so nothing is cut off. Under them, the buttons of `actions`.
QWidget* make_error_view(const QString& sentence, const QString& message, QWidget* parent,
                         const ErrorActions& actions = {});

}  // namespace quorvane

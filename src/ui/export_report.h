#pragma once

#include <QString>

#include <optional>

#include "core/records.h"

namespace quorvane {

// Writes the JSON test report of `result` to `path`, replacing what was
// there only once the whole report is written. Returns why it failed, or
// nothing on success.
std::optional<QString> save_report(const TestResult& result, const QString& path);

}  // namespace quorvane

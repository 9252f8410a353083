#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

#include "core/records.h"

namespace quorvane {

// Writes `bytes` to `path`, replacing what was there only once all of them
// are written. Returns why it failed, or nothing on success.
std::optional<QString> save_file(const QString& path, const QByteArray& bytes);

// Writes the JSON test report of `result` to `path`, replacing what was
// there only once the whole report is written. Returns why it failed, or
// nothing on success.
std::optional<QString> save_report(const TestResult& result, const QString& path);

// The same for the HAR 1.2 log of `result`.
std::optional<QString> save_har(const TestResult& result, const QString& path);

}  // namespace quorvane

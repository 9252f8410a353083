#include "ui/export_report.h"

#include "core/file_output.h"
#include "report/har_writer.h"
#include "report/report_writer.h"

#include <QFile>

#include <string>

namespace quorvane {

std::optional<QString> save_report(const TestResult& result, const QString& path) {
    const std::string report = report_json(result);
    return save_file(path, QByteArray::fromStdString(report));
}

std::optional<QString> save_har(const TestResult& result, const QString& path) {
    return save_file(path, QByteArray::fromStdString(har_json(result)));
}

std::optional<QString> save_file(const QString& path, const QByteArray& bytes) {
    // The command line's rules for where a file may be replaced, so a chosen
    // symbolic link or FIFO is written through and never swapped for a file.
    const auto failure = write_output_file(QFile::encodeName(path).toStdString(),
                                           std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    if (failure) return QString::fromStdString(*failure);
    return std::nullopt;
}

}  // namespace quorvane

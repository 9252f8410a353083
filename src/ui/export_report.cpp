#include "ui/export_report.h"

#include "report/report_writer.h"

#include <QSaveFile>

#include <algorithm>
#include <string>

namespace quorvane {

std::optional<QString> save_report(const TestResult& result, const QString& path) {
    const std::string report = report_json(result);
    return save_file(path, QByteArray::fromStdString(report));
}

std::optional<QString> save_file(const QString& path, const QByteArray& bytes) {
    // QSaveFile writes beside the target and renames on commit, so a failed
    // write leaves whatever file was there as it was. Unbuffered, so that a
    // short write (file size limit, full disk) shows in write()'s count: a
    // buffered flush inside commit() can miss it and rename a truncated file
    // into place.
    QSaveFile file(path);
    const auto size = static_cast<qint64>(bytes.size());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return file.errorString();
    const qint64 written = file.write(bytes.data(), size);
    if (written != size) {
        // A short write sets no error on the device; say what happened.
        const QString reason =
            file.error() != QFileDevice::NoError
                ? file.errorString()
                : QStringLiteral("Only %1 of %2 bytes could be written.").arg(std::max<qint64>(written, 0)).arg(size);
        file.cancelWriting();
        file.commit();  // discards the temporary file
        return reason;
    }
    if (!file.commit()) return file.errorString();
    return std::nullopt;
}

}  // namespace quorvane

// Saving the current result as a JSON test report.

#include "ui/quorvane_app.h"

#include "report/report_writer.h"

#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <string>

namespace quorvane {

void QuorvaneApp::export_report() {
    if (!current_result) return;

    const SaveFileRequest request{
        QStringLiteral("Export Test Report"),
        {QStringLiteral("JSON files (*.json)"), QStringLiteral("All files (*.*)")},
        QStringLiteral("json"),
    };
    QString path = get_save_file_name(request);
    if (path.isEmpty()) return;
    // Not every dialog applies the default suffix itself.
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".") + request.default_suffix;

    const std::string report = report_json(*current_result);
    // QSaveFile writes beside the target and renames on commit, so a failed
    // write leaves whatever file was there as it was. Unbuffered, so that a
    // short write (file size limit, full disk) shows in write()'s count: a
    // buffered flush inside commit() can miss it and rename a truncated file
    // into place.
    QSaveFile file(path);
    const auto size = static_cast<qint64>(report.size());
    bool saved = false;
    QString reason;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        reason = file.errorString();
    } else {
        const qint64 written = file.write(report.data(), size);
        saved = written == size;
        // A short write sets no error on the device; say what happened.
        reason = file.error() != QFileDevice::NoError
                     ? file.errorString()
                     : QStringLiteral("Only %1 of %2 bytes could be written.").arg(std::max<qint64>(written, 0)).arg(size);
    }
    if (!saved) {
        if (file.isOpen()) {
            file.cancelWriting();
            file.commit();  // discards the temporary file
        }
    } else {
        saved = file.commit();
        reason = file.errorString();
    }
    if (!saved) {
        show_warning(QStringLiteral("Export Failed"),
                     QStringLiteral("The report could not be saved to:\n") + path + QStringLiteral("\n\n") + reason);
        return;
    }
    show_information(QStringLiteral("Export Complete"), QStringLiteral("Report saved to:\n") + path);
}

}  // namespace quorvane

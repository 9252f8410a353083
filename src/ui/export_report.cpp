// Saving the current result as a JSON test report.

#include "ui/quorvane_app.h"

#include "report/report_writer.h"

#include <QFileInfo>
#include <QSaveFile>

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
    // write leaves whatever file was there as it was.
    QSaveFile file(path);
    const bool saved = file.open(QIODevice::WriteOnly) &&
                       file.write(report.data(), static_cast<qint64>(report.size())) ==
                           static_cast<qint64>(report.size()) &&
                       file.commit();
    if (!saved) {
        const QString reason = file.errorString();
        file.cancelWriting();
        show_warning(QStringLiteral("Export Failed"),
                     QStringLiteral("The report could not be saved to:\n") + path + QStringLiteral("\n\n") + reason);
        return;
    }
    show_information(QStringLiteral("Export Complete"), QStringLiteral("Report saved to:\n") + path);
}

}  // namespace quorvane

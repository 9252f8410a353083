/*
 * Builds the Dialogs callbacks on real Qt modal windows. Each callback calls `owner` only when its
 * window opens, so the parent is whatever widget that function returns at that moment. Each window
 * blocks in its own exec loop until it is closed.
 */
#include "ui/dialogs.h"

#include <QFileDialog>
#include <QMessageBox>

namespace quorvane {

Dialogs real_dialogs(const std::function<QWidget*()>& owner) {
    // Plain text: a message may carry a file path or a reason the system gave.
    const auto show_box = [owner](QMessageBox::Icon icon, const QString& title, const QString& text) {
        // The box lives on the stack and is destroyed when exec returns.
        QMessageBox box(icon, title, text, QMessageBox::Ok, owner());
        box.setTextFormat(Qt::PlainText);
        box.exec();
    };
    Dialogs dialogs;
    dialogs.warning = [show_box](const QString& title, const QString& text) {
        show_box(QMessageBox::Warning, title, text);
    };
    dialogs.information = [show_box](const QString& title, const QString& text) {
        show_box(QMessageBox::Information, title, text);
    };
    dialogs.save_file_name = [owner](const SaveFileRequest& request) {
        QFileDialog dialog(owner(), request.title);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setNameFilters(request.name_filters);
        dialog.setDefaultSuffix(request.default_suffix);
        // A rejected dialog and an accepted one with no selected file both give an empty QString,
        // which callers read as cancelled.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
        return dialog.selectedFiles().constFirst();
    };
    dialogs.question = [owner](const QString& title, const QString& text) {
        QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, owner());
        box.setTextFormat(Qt::PlainText);
        // No is the default, so pressing Enter without choosing answers false.
        box.setDefaultButton(QMessageBox::No);
        return box.exec() == QMessageBox::Yes;
    };
    return dialogs;
}

}  // namespace quorvane

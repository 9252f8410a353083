#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace quorvane {

// What the save dialog is asked to show.
struct SaveFileRequest {
    QString title;
    QStringList name_filters;
    QString default_suffix;
};

// The modal boxes and the save dialog: the real ones by default, replaceable
// by tests, which cannot click a modal box away.
struct Dialogs {
    std::function<void(const QString& title, const QString& text)> warning;
    std::function<void(const QString& title, const QString& text)> information;
    // Returns the chosen path, or an empty text when the dialog was cancelled.
    std::function<QString(const SaveFileRequest&)> save_file_name;
    // A yes/no question; true for yes.
    std::function<bool(const QString& title, const QString& text)> question;
};

// The real boxes and dialog, modal on whatever `owner` returns when they open.
Dialogs real_dialogs(const std::function<QWidget*()>& owner);

}  // namespace quorvane

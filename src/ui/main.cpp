#include "ui/quorvane_app.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    // Lets the desktop match the running window to the installed menu entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.quorvane.Quorvane"));
    quorvane::QuorvaneApp app;
    return app.run();
}

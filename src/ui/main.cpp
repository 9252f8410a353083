#include "ui/quorvane_app.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    quorvane::QuorvaneApp app;
    return app.run();
}

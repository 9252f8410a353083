// Renders the window as it opens (the welcome view) into a PNG, for the
// README. Usage: quorvane_render_welcome OUTPUT.png

#include "ui/quorvane_app.h"

#include <QApplication>
#include <QImage>
#include <QWidget>

#include <cstdio>

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.png\n", argv[0]);
        return 2;
    }
    QApplication application(argc, argv);
    quorvane::QuorvaneApp app;
    app.root->show();
    // Let the layout and the first paint settle before grabbing.
    QApplication::processEvents();
    QApplication::processEvents();
    const QImage image = app.root->grab().toImage();
    if (image.isNull() || !image.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "could not write %s\n", argv[1]);
        return 1;
    }
    return 0;
}

// Build-time tool: renders the application icon into a hicolor icon tree, so
// the installed icons are the very picture the window sets on itself.
//
//   quorvane_render_icons OUTPUT_DIR ICON_NAME SIZE...
//
// writes OUTPUT_DIR/<SIZE>x<SIZE>/apps/ICON_NAME.png for every SIZE.

#include "graphics/icon_generator.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QString>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR ICON_NAME SIZE...\n", argv[0]);
        return 2;
    }
    // The icon's caption needs the font machinery, which needs a GUI application.
    QGuiApplication app(argc, argv);
    const QString out_dir = QString::fromLocal8Bit(argv[1]);
    const QString icon_name = QString::fromLocal8Bit(argv[2]);

    const QImage master = quorvane::IconGenerator::create_icon();
    if (master.isNull()) {
        std::fprintf(stderr, "the icon could not be drawn\n");
        return 1;
    }

    for (int i = 3; i < argc; ++i) {
        bool ok = false;
        const int size = QString::fromLocal8Bit(argv[i]).toInt(&ok);
        if (!ok || size <= 0 || size > master.width()) {
            std::fprintf(stderr, "bad icon size: %s\n", argv[i]);
            return 2;
        }
        // Downscaling the one master keeps every size the same drawing; smooth
        // scaling averages the pixels so thin strokes stay visible at 16 px.
        const QImage image = size == master.width()
            ? master
            : master.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const QString dir = QStringLiteral("%1/%2x%2/apps").arg(out_dir).arg(size);
        const QString file = QStringLiteral("%1/%2.png").arg(dir, icon_name);
        if (!QDir().mkpath(dir) || !image.save(file, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}

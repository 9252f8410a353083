// The start-up reference: the least a Qt Widgets program can do to show a
// window of Quorvane's size. Prints the same line as `bench_window startup`.

#include <QWidget>

#include "first_paint_probe.h"

int main(int argc, char* argv[]) {
    quorvane::bench::FirstPaintProbe application(argc, argv);
    QWidget window;
    window.resize(1100, 750);
    window.show();
    return QApplication::exec();
}

#pragma once

// Shared by the start-up harness and the reference windows, so all are timed
// the same way: the moment the event that painted the first frame has been
// handled (painting and flushing included), then resident memory once the
// program has idled for a second. Options, read from the command line:
//   --grab FILE   also saves the window as it looks then (to compare pixels)
//   --wait-close  stays open after the line, which then carries window_id=,
//                 until the window is closed (a window manager's close request)

#include <QApplication>
#include <QEvent>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace quorvane::bench {

// Resident set size in KiB, from /proc/self/status.
inline long resident_kb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
    }
    return 0;
}

inline long long steady_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// CPU time of the whole process (every thread) so far; unlike the wall clock
// it hardly moves when other programs load the machine.
inline long long process_cpu_ns() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

class FirstPaintProbe : public QApplication {
public:
    FirstPaintProbe(int& argc, char** argv) : QApplication(argc, argv) {
        for (int i = 1; i < argc; ++i) {
            if (std::strcmp(argv[i], "--wait-close") == 0) wait_close_ = true;
            if (std::strcmp(argv[i], "--grab") == 0 && i + 1 < argc) grab_path_ = QString::fromLocal8Bit(argv[i + 1]);
        }
        // A blinking text cursor would make two pictures of the same window differ.
        if (!grab_path_.isEmpty()) QApplication::setCursorFlashTime(0);
    }

    bool notify(QObject* receiver, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted_ = true;
        ++depth_;
        const bool handled = QApplication::notify(receiver, event);
        --depth_;
        if (depth_ == 0 && painted_ && first_paint_ns_ == 0) {
            first_paint_ns_ = steady_ns();
            first_paint_cpu_ns_ = process_cpu_ns();
            QTimer::singleShot(IDLE_MS, this, [this] { idle(); });
        }
        return handled;
    }

private:
    static constexpr int IDLE_MS = 1000;
    // A close request that never arrives must not leave the suite waiting.
    static constexpr int CLOSE_WAIT_LIMIT_MS = 20000;
    static constexpr int NO_CLOSE_REQUEST = 3;

    void idle() {
        const long rss_kb = resident_kb();
        QWidget* window = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->isVisible()) window = top;
        }
        std::printf("first_paint_ns=%lld first_paint_cpu_ns=%lld idle_rss_kb=%ld", first_paint_ns_, first_paint_cpu_ns_,
                    rss_kb);
        if (wait_close_ && window != nullptr) std::printf(" window_id=%llu", static_cast<unsigned long long>(window->winId()));
        std::printf("\n");
        std::fflush(stdout);
        if (!grab_path_.isEmpty() && window != nullptr) window->grab().save(grab_path_, "PNG");
        if (!wait_close_) {
            QApplication::quit();
            return;
        }
        QTimer::singleShot(CLOSE_WAIT_LIMIT_MS, this, [] { std::_Exit(NO_CLOSE_REQUEST); });
    }

    int depth_ = 0;
    bool painted_ = false;
    bool wait_close_ = false;
    QString grab_path_;
    long long first_paint_ns_ = 0;
    long long first_paint_cpu_ns_ = 0;
};

}  // namespace quorvane::bench

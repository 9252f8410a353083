#pragma once

// Shared by the start-up harness and the empty reference window, so both are
// timed the same way: the moment the event that painted the first frame has
// been handled (painting and flushing included), then resident memory once
// the program has idled for a second.

#include <QApplication>
#include <QEvent>
#include <QTimer>

#include <chrono>
#include <cstdio>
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

class FirstPaintProbe : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted_ = true;
        ++depth_;
        const bool handled = QApplication::notify(receiver, event);
        --depth_;
        if (depth_ == 0 && painted_ && first_paint_ns_ == 0) {
            first_paint_ns_ = steady_ns();
            QTimer::singleShot(IDLE_MS, this, [this] {
                std::printf("first_paint_ns=%lld idle_rss_kb=%ld\n", first_paint_ns_, resident_kb());
                std::fflush(stdout);
                QApplication::quit();
            });
        }
        return handled;
    }

private:
    static constexpr int IDLE_MS = 1000;
    int depth_ = 0;
    bool painted_ = false;
    long long first_paint_ns_ = 0;
};

}  // namespace quorvane::bench

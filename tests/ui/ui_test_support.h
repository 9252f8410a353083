#pragma once

// Helpers for the window tests: event-driven waiting and widget look-ups.

#include <QApplication>
#include <QColor>
#include <QDeadlineTimer>
#include <QLabel>
#include <QPalette>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <chrono>
#include <functional>
#include <string>

#include "core/engine_options.h"
#include "core/engine_function.h"
#include "support/in_process_engine.h"

#include <ostream>

// Readable texts in failure messages.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace quorvane::ui_test {

// Processes events until `done` holds or `limit` passes; the limit only
// guards against a hang.
inline bool wait_until(const std::function<bool()>& done,
                       std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    QDeadlineTimer deadline(limit);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Keeps the event loop running for `duration`, for checks that something
// does NOT happen within that time.
inline void run_events_for(std::chrono::milliseconds duration) {
    QDeadlineTimer deadline(duration);
    while (!deadline.hasExpired()) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

inline QStringList label_texts(const QWidget* root) {
    QStringList texts;
    for (const QLabel* label : root->findChildren<QLabel*>()) texts << label->text();
    return texts;
}

inline QLabel* find_label(const QWidget* root, const QString& text) {
    for (QLabel* label : root->findChildren<QLabel*>())
        if (label->text() == text) return label;
    return nullptr;
}

inline QColor text_colour(const QWidget* widget) { return widget->palette().color(QPalette::WindowText); }

// The single view the results area holds (or null when it holds none or several).
inline QWidget* only_view(const QWidget* results_frame) {
    const auto views = results_frame->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    return views.size() == 1 ? views.front() : nullptr;
}

// "localhost" resolves from the hosts file; the GET is routed to `http_port`
// and the latency probes go to `probe_port`.
inline EngineOptions loopback_options(int http_port, int probe_port) {
    using namespace std::chrono_literals;
    EngineOptions options;
    options.probe_port = probe_port;
    options.probe_timeout = 2s;
    options.connect_to = {"localhost:80:127.0.0.1:" + std::to_string(http_port)};
    options.request_timeout = 20s;
    return options;
}

// The engine of this process on loopback_options.
inline TestEngine loopback_engine(int http_port, int probe_port) {
    return test_support::in_process_engine(loopback_options(http_port, probe_port));
}

}  // namespace quorvane::ui_test

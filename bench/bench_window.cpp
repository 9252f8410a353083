// The whole application, driven by the benchmarks (QT_QPA_PLATFORM=offscreen).
//
//   bench_window startup
//       start-up as the program does it; prints first_paint_ns and idle_rss_kb
//   bench_window flood PORT BYTES [--no-coalescing]
//       one test of a BYTES-long download from the loopback server on PORT,
//       started with the window's own button; a 10 ms heartbeat on the UI
//       thread gives the longest stall, and resident memory is sampled on it.
//       --no-coalescing runs the same test with every progress report posted
//       to the UI thread on its own, to show what coalescing buys.

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QProgressBar>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "core/errors.h"
#include "engine_process/engine_process.h"
#include "first_paint_probe.h"
#include "ui/primary_button.h"
#include "ui/quorvane_app.h"

namespace {

using quorvane::bench::resident_kb;
using quorvane::bench::steady_ns;

int startup(int argc, char* argv[]) {
    quorvane::bench::FirstPaintProbe application(argc, argv);
    quorvane::QuorvaneApp app;
    return app.run();
}

int flood(int argc, char* argv[], int port, const std::string& bytes, bool coalescing) {
    QApplication application(argc, argv);
    quorvane::EngineOptions options;
    options.probe_port = port;
    options.connect_to = {"localhost:80:127.0.0.1:" + std::to_string(port)};
    // The helper the program runs its tests in, from the build tree.
    const quorvane::EngineProcessSetup helper{{QUORVANE_ENGINE_HELPER}, {}};
    quorvane::QuorvaneApp app(quorvane::helper_process_engine(options, helper));
    const quorvane::WindowParts parts = app.parts();
    const std::string url = "http://localhost/bytes/" + bytes;
    parts.url_entry->setText(QString::fromStdString(url));
    parts.root->show();

    bool measuring = false;
    bool started = false;
    bool finished = false;
    long long last_tick_ns = 0;
    long long max_gap_ns = 0;
    long long max_gap_at_ns = 0;
    long long start_ns = 0;
    long long end_ns = 0;
    long baseline_kb = 0;
    long peak_kb = 0;
    int ticks = 0;
    QObject context;
    // Only for --no-coalescing: the window's own engine is out of reach, so
    // the test runs on a second one with the same options.
    quorvane::EngineProcess tester(options, helper);
    std::jthread worker;

    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    heartbeat.setInterval(10);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        const long long now = steady_ns();
        if (!measuring) return;
        if (now - last_tick_ns > max_gap_ns) {
            max_gap_ns = now - last_tick_ns;
            max_gap_at_ns = now;
        }
        last_tick_ns = now;
        if (++ticks % 10 == 0) peak_kb = std::max(peak_kb, resident_kb());
        const bool done = coalescing ? started && !app.test_running() : finished;
        if (done) {
            measuring = false;
            end_ns = now;
            peak_kb = std::max(peak_kb, resident_kb());
            application.quit();
        }
    });
    heartbeat.start();

    // Let the window settle (first paint, icon) before the test starts.
    QTimer::singleShot(300, [&] {
        baseline_kb = peak_kb = resident_kb();
        last_tick_ns = start_ns = steady_ns();
        measuring = true;
        if (coalescing) {
            parts.test_btn->click();
            started = app.test_running();
            if (!started) application.exit(1);
            return;
        }
        worker = std::jthread([&, url](std::stop_token stop) {
            // The window's progress strip updated once per report, as it would
            // be without coalescing.
            auto progress = [&](int value, const std::string& message) {
                QMetaObject::invokeMethod(
                    &context,
                    [parts, value, text = QString::fromStdString(message)] {
                        parts.progress_bar->setValue(value);
                        parts.status_label->setText(text);
                    },
                    Qt::QueuedConnection);
            };
            try {
                auto result = tester.run_test(url, progress, stop);
                QMetaObject::invokeMethod(
                    &context,
                    [&, result = std::move(result)]() mutable {
                        app.accept_result(std::move(result));
                        finished = true;
                    },
                    Qt::QueuedConnection);
            } catch (const std::exception& failure) {
                std::fprintf(stderr, "bench_window: %s\n", failure.what());
                QMetaObject::invokeMethod(&context, [&] { application.exit(1); }, Qt::QueuedConnection);
            }
        });
    });

    const int code = QApplication::exec();
    if (code != 0 || !app.current_result()) {
        std::fprintf(stderr, "bench_window: the test did not complete\n");
        return 1;
    }
    // stall_end_ms and test_ms tell a stall while downloading from the one
    // of building the results view at the end.
    std::printf("max_stall_ms=%.3f rss_growth_kb=%ld page_size_mb=%.6f stall_end_ms=%.1f test_ms=%.1f\n",
                static_cast<double>(max_gap_ns) / 1e6, peak_kb - baseline_kb, app.current_result()->metrics.page_size_mb,
                static_cast<double>(max_gap_at_ns - start_ns) / 1e6, static_cast<double>(end_ns - start_ns) / 1e6);
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "startup") return startup(argc, argv);
    if (mode == "flood" && argc >= 4) {
        const bool coalescing = !(argc > 4 && std::string(argv[4]) == "--no-coalescing");
        return flood(argc, argv, std::atoi(argv[2]), argv[3], coalescing);
    }
    std::fprintf(stderr, "usage: bench_window startup | bench_window flood PORT BYTES [--no-coalescing]\n");
    return 2;
}

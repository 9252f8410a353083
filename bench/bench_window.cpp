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
//   bench_window results [ROUNDS]
//       shows a typical result ROUNDS times (default 50) in the 1100 x 750
//       window and times each from the call to its first painted frame;
//       prints the first (which also opens the history) and the median and
//       longest of the rest, build_first_ms, build_median_ms and build_max_ms.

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
#include <vector>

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

quorvane::TestResult typical_result() {
    quorvane::SpeedMetrics m;
    m.download_speed_mbps = 48.7;
    m.latency_ms = 23.4;
    m.jitter_ms = 1.8;
    m.page_size_mb = 1.37;
    m.ttfb_ms = 182.6;
    m.dns_time_ms = 12.3;
    m.total_time_ms = 412.9;
    quorvane::TestResult result("https://www.example.com/", "2026-01-02 03:04:05", "93.184.216.34", 200, m, "B",
                                "#6366F1", "ECS (dcb/7F84)",
                                {"⚡ Consider upgrading hosting or using a CDN", "🌍 Use a CDN to reduce global latency"});
    result.status_reason = "OK";
    quorvane::TransferDetails& d = result.details;
    d.dns_ms = 12.3;
    d.connect_ms = 23.1;
    d.tls_ms = 41.7;
    d.wait_ms = 104.4;
    d.download_ms = 200.4;
    d.http_version = "HTTP/2";
    d.remote_ip = "93.184.216.34";
    d.remote_port = 443;
    d.network_bytes = 1436549;
    return result;
}

int results(int argc, char* argv[], int rounds) {
    QApplication application(argc, argv);
    quorvane::QuorvaneApp app;
    const quorvane::WindowParts parts = app.parts();
    parts.root->resize(1100, 750);
    parts.root->show();
    const quorvane::TestResult result = typical_result();
    std::vector<double> ms;
    // Let the window settle (first paint, icon) first.
    QTimer::singleShot(300, [&] {
        for (int round = 0; round <= rounds; ++round) {
            const long long start = steady_ns();
            app.display_results(result);
            // The layout the new view asks for, then its frame, as the event
            // loop would run them next.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            parts.root->repaint();
            ms.push_back(static_cast<double>(steady_ns() - start) / 1e6);
            QApplication::processEvents();
        }
        application.quit();
    });
    QApplication::exec();
    if (ms.size() < 2) return 1;
    const double first = ms.front();
    std::vector<double> rest(ms.begin() + 1, ms.end());
    std::sort(rest.begin(), rest.end());
    std::printf("build_first_ms=%.3f build_median_ms=%.3f build_max_ms=%.3f\n", first, rest[rest.size() / 2],
                rest.back());
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "startup") return startup(argc, argv);
    if (mode == "results") return results(argc, argv, argc > 2 ? std::max(1, std::atoi(argv[2])) : 50);
    if (mode == "flood" && argc >= 4) {
        const bool coalescing = !(argc > 4 && std::string(argv[4]) == "--no-coalescing");
        return flood(argc, argv, std::atoi(argv[2]), argv[3], coalescing);
    }
    std::fprintf(stderr,
                 "usage: bench_window startup | bench_window flood PORT BYTES [--no-coalescing] | "
                 "bench_window results [ROUNDS]\n");
    return 2;
}

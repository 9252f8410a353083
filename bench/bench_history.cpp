// The history under load (QT_QPA_PLATFORM=offscreen): storing one test, and
// opening a history of many tests as the window does.
//
//   bench_history [--tests N] [--stores N]
//
// Prints one line per figure, medians where a figure is taken repeatedly:
//   add_call_us        the caller's cost of History::add (the UI thread's share)
//   store_one_ms       add until the writer has stored it (SQLite insert, WAL)
//   fill_s             building the N-test file (not a user-facing figure)
//   writer_open_ms     the writer's first open of the N-test file (integrity check, schema)
//   list_ms            reading the N table rows on the calling thread
//   view_ms            the history view built with those rows and painted once
//   open_history_ms    list_ms + view_ms: a click on "History" until it shows

#include <QApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/config.h"
#include "history/history.h"
#include "ui/history_view.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

quorvane::HistoryEntry sample_entry(int n) {
    quorvane::SpeedMetrics m;
    m.download_speed_mbps = 20.0 + n % 80;
    m.latency_ms = 10.0 + n % 30;
    m.jitter_ms = 1.5;
    m.dns_time_ms = 3.25;
    m.connect_time_ms = 80.0;
    m.ttfb_ms = 40.0 + n % 60;
    m.total_time_ms = 250.0;
    m.page_size_mb = 1.2;
    quorvane::TestResult result("https://site" + std::to_string(n % 40) + ".example/", "2026-12-15 14:02:37",
                                "192.0.2.10", 200, m, "B", std::string(quorvane::Config::color("accent_info")), "nginx",
                                {"⚡ Enable a CDN", "💡 Compress the page", "📦 Reduce the page size"});
    result.status_reason = "OK";
    result.details.http_version = "HTTP/2";
    result.details.remote_ip = "192.0.2.10";
    result.details.remote_port = 443;
    result.details.wait_ms = 35.0;
    result.details.download_ms = 120.0;
    return quorvane::HistoryEntry::completed(std::move(result), 1'765'800'000'000LL + n * 60'000LL);
}

}  // namespace

int main(int argc, char* argv[]) {
    int tests = 10'000;
    int stores = 200;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--tests") tests = std::max(1, std::atoi(argv[i + 1]));
        else if (arg == "--stores") stores = std::max(1, std::atoi(argv[i + 1]));
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid()) return 1;
    const QString path = dir.path() + QStringLiteral("/quorvane/history.sqlite");

    // Storing one test at a time, as after each test in the window.
    std::vector<double> add_call_us, store_ms;
    {
        quorvane::History history(path, {});
        history.wait_until_idle();
        for (int n = 0; n < stores; ++n) {
            auto entry = sample_entry(n);
            const auto start = Clock::now();
            history.add(std::move(entry));
            add_call_us.push_back(ms_since(start) * 1000.0);
            history.wait_until_idle();
            store_ms.push_back(ms_since(start));
        }
    }

    // The rest of the big history, straight through one store.
    const auto fill_start = Clock::now();
    {
        quorvane::HistoryStore store(path);
        store.open();
        for (int n = stores; n < tests; ++n) store.add(sample_entry(n));
    }
    const double fill_s = ms_since(fill_start) / 1000.0;

    const auto open_start = Clock::now();
    quorvane::History history(path, {});
    history.wait_until_idle();
    const double writer_open_ms = ms_since(open_start);

    std::vector<double> list_ms, view_ms;
    std::size_t rows_shown = 0;
    for (int round = 0; round < 5; ++round) {
        const auto list_start = Clock::now();
        auto rows = history.list();
        list_ms.push_back(ms_since(list_start));

        const auto view_start = Clock::now();
        quorvane::HistoryViewActions actions;
        actions.list_rows = [&rows](const QString&) { return std::move(rows); };
        quorvane::HistoryView view(std::move(actions));
        view.resize(1040, 520);
        view.grab();  // lays out and paints the visible rows
        view_ms.push_back(ms_since(view_start));
        rows_shown = view.model()->rows().size();
    }

    std::printf("tests %d\n", tests);
    std::printf("rows_shown %zu\n", rows_shown);
    std::printf("add_call_us %.1f (max %.1f)\n", median(add_call_us),
                *std::max_element(add_call_us.begin(), add_call_us.end()));
    std::printf("store_one_ms %.3f (max %.3f)\n", median(store_ms), *std::max_element(store_ms.begin(), store_ms.end()));
    std::printf("fill_s %.2f\n", fill_s);
    std::printf("writer_open_ms %.1f\n", writer_open_ms);
    std::printf("list_ms %.1f\n", median(list_ms));
    std::printf("view_ms %.1f\n", median(view_ms));
    std::printf("open_history_ms %.1f\n", median(list_ms) + median(view_ms));
    return rows_shown == static_cast<std::size_t>(tests) ? 0 : 1;
}

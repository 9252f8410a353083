// The history at scale (QT_QPA_PLATFORM=offscreen): a file of N tests made by
// the bench itself, then what a user meets with it.
//
//   bench_history [--tests N]... [--stores N]
//
// For each N, one line per figure (medians where a figure is taken repeatedly):
//   fill_s              building the N-test file in one transaction (not a user-facing figure)
//   add_call_us         the caller's cost of History::add (the UI thread's share)
//   store_one_ms        add until the writer has stored it (insert, URL index, WAL)
//   open_history_ms     the History view built until its first page is painted
//   count_ms            ... until the count of tests shown is there too
//   keystroke_<kind>_ms one filter change until its first page is there: a
//                       narrow filter (0.1 % of the tests), the same tests'
//                       whole URL pasted, a broad one (all), a short one (two
//                       characters)
//   first_result_ms     a finished test until its results view is shown
//   comparison_ms       ... until the comparison from the history joins it
//   memory_view_mib     resident memory with the view open and 10 pages read,
//                       above the window idle with its history open
//   clear_all_s         deleting every test until the history is idle again

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/errors.h"
#include "history/history.h"
#include "history/history_schema.h"
#include "ui/history_view.h"
#include "ui/quorvane_app.h"

namespace {

using namespace quorvane;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double resident_mib() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

constexpr int SITES = 1000;

HistoryEntry sample_entry(int n) {
    SpeedMetrics m;
    m.download_speed_mbps = 20.0 + n % 80;
    m.latency_ms = 10.0 + n % 30;
    m.jitter_ms = 1.5;
    m.dns_time_ms = 3.25;
    m.connect_time_ms = 80.0;
    m.ttfb_ms = 40.0 + n % 60;
    m.total_time_ms = 250.0;
    m.page_size_mb = 1.2;
    TestResult result("https://site" + std::to_string(n % SITES) + ".example/page", "2026-12-15 14:02:37",
                      "192.0.2.10", 200, m, "B", std::string(Config::color("accent_info")), "nginx",
                      {"⚡ Enable a CDN", "💡 Compress the page", "📦 Reduce the page size"});
    result.status_reason = "OK";
    result.details.http_version = "HTTP/2";
    result.details.remote_ip = "192.0.2.10";
    result.details.remote_port = 443;
    result.details.wait_ms = 35.0;
    result.details.download_ms = 120.0;
    return HistoryEntry::completed(std::move(result), 1'700'000'000'000LL + n * 60'000LL);
}

// The file, as a long use of the program leaves it, written in one go.
bool fill(const QString& path, int tests) {
    {
        HistoryStore store(path);
        if (store.open().state != OpenState::ready) return false;
    }
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fill"));
        db.setDatabaseName(path);
        ok = db.open() && db.transaction();
        QSqlQuery insert(db);
        ok = ok && prepare_insert(insert);
        for (int n = 0; ok && n < tests; ++n) {
            bind_entry(insert, sample_entry(n));
            ok = insert.exec();
        }
        ok = ok && db.commit();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fill"));
    return ok;
}

// Runs the event loop until `done` or 60 s; the time it took, in ms.
template <typename Done>
double wait_for(Done done) {
    const auto start = Clock::now();
    QElapsedTimer guard;
    guard.start();
    while (!done() && guard.elapsed() < 60'000) QApplication::processEvents(QEventLoop::AllEvents, 5);
    return ms_since(start);
}

struct Figures {
    double fill_s = 0, add_call_us = 0, store_one_ms = 0, open_ms = 0, count_ms = 0;
    double narrow_ms = 0, pasted_ms = 0, broad_ms = 0, short_ms = 0, first_result_ms = 0, comparison_ms = 0, memory_mib = 0;
    double clear_s = 0;
    std::size_t rows_read = 0;
};

void measure_view(QuorvaneApp& app, Figures& f) {
    HistoryView* view = nullptr;
    std::vector<double> open_ms, count_ms;
    for (int round = 0; round < 5; ++round) {
        const auto start = Clock::now();
        app.show_history();
        view = app.parts().history_view;
        wait_for([&] { return !view->model()->rows().empty() || view->model()->complete(); });
        view->grab();  // lays out and paints the visible rows
        open_ms.push_back(ms_since(start));
        wait_for([&] { return view->shown_count().has_value(); });
        count_ms.push_back(ms_since(start));
        if (round < 4) app.parts().url_entry->setFocus();
    }
    f.open_ms = median(open_ms);
    f.count_ms = median(count_ms);

    // Ten pages read, as a user scrolling down does.
    for (int page = 0; page < 10 && view->model()->canFetchMore({}); ++page) {
        view->model()->fetchMore({});
        wait_for([&] { return !view->model()->fetching(); });
    }
    f.rows_read = view->model()->rows().size();

    const auto keystroke = [&](const QString& text) {
        std::vector<double> times;
        for (int round = 0; round < 5; ++round) {
            view->filter_field()->setText(round % 2 ? text : text + QStringLiteral("x"));
            const auto start = Clock::now();
            view->settle_filter();
            wait_for([&] { return !view->model()->fetching(); });
            view->grab();
            times.push_back(ms_since(start));
        }
        return median(times);
    };
    f.narrow_ms = keystroke(QStringLiteral("site123.example"));
    f.pasted_ms = keystroke(QStringLiteral("https://site123.example/page"));
    f.broad_ms = keystroke(QStringLiteral("example/pa"));
    f.short_ms = keystroke(QStringLiteral("e1"));
    view->filter_field()->clear();
    view->settle_filter();
    wait_for([&] { return !view->model()->fetching(); });
}

Figures run(const QString& folder, int tests, int stores) {
    Figures f;
    const QString path = folder + QStringLiteral("/history-%1.sqlite").arg(tests);
    const auto fill_start = Clock::now();
    if (!fill(path, tests)) std::fprintf(stderr, "could not fill %s\n", qPrintable(path));
    f.fill_s = ms_since(fill_start) / 1000.0;

    // A finished test in a new session, against this history.
    const TestEngine no_engine = [](const std::string&, const ProgressCallback&, std::stop_token,
                                    const SampleCallback&) -> TestResult { throw TestCancelled(); };
    QuorvaneApp app(no_engine, path);
    app.parts().root->show();
    QApplication::processEvents();
    TestResult finished = sample_entry(123).result.value();
    const auto result_start = Clock::now();
    app.accept_result(finished);
    f.first_result_ms = ms_since(result_start);
    // An empty history has no test to compare with.
    if (tests > 0)
        f.comparison_ms = wait_for([&] {
            return app.parts().results_frame->findChild<QLabel*>(QStringLiteral("result_comparison")) != nullptr;
        }) + f.first_result_ms;
    app.history().wait_until_idle();  // the integrity check too

    std::vector<double> add_call_us, store_ms;
    for (int n = 0; n < stores; ++n) {
        HistoryEntry entry = sample_entry(tests + n);
        const auto start = Clock::now();
        app.history().add(std::move(entry));
        add_call_us.push_back(ms_since(start) * 1000.0);
        app.history().wait_until_idle();
        store_ms.push_back(ms_since(start));
    }
    f.add_call_us = median(add_call_us);
    f.store_one_ms = median(store_ms);

    QApplication::processEvents();
    const double idle = resident_mib();
    measure_view(app, f);
    f.memory_mib = resident_mib() - idle;

    const auto clear_start = Clock::now();
    app.history().clear();
    app.history().wait_until_idle();
    f.clear_s = ms_since(clear_start) / 1000.0;
    return f;
}

}  // namespace

int main(int argc, char* argv[]) {
    std::vector<int> sizes;
    int stores = 50;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--tests") sizes.push_back(std::max(0, std::atoi(argv[i + 1])));
        else if (arg == "--stores") stores = std::max(1, std::atoi(argv[i + 1]));
    }
    if (sizes.empty()) sizes = {10'000};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid()) return 1;

    bool all_read = true;
    for (int tests : sizes) {
        const Figures f = run(dir.path(), tests, stores);
        std::printf("tests %d\n", tests);
        std::printf("fill_s %.2f\n", f.fill_s);
        std::printf("add_call_us %.1f\n", f.add_call_us);
        std::printf("store_one_ms %.3f\n", f.store_one_ms);
        std::printf("open_history_ms %.1f\n", f.open_ms);
        std::printf("count_ms %.1f\n", f.count_ms);
        std::printf("keystroke_narrow_ms %.1f\n", f.narrow_ms);
        std::printf("keystroke_pasted_ms %.1f\n", f.pasted_ms);
        std::printf("keystroke_broad_ms %.1f\n", f.broad_ms);
        std::printf("keystroke_short_ms %.1f\n", f.short_ms);
        std::printf("first_result_ms %.1f\n", f.first_result_ms);
        std::printf("comparison_ms %.1f\n", f.comparison_ms);
        std::printf("memory_view_mib %.1f\n", f.memory_mib);
        std::printf("rows_read %zu\n", f.rows_read);
        std::printf("clear_all_s %.2f\n", f.clear_s);
        std::fflush(stdout);
        all_read = all_read && f.rows_read == std::min<std::size_t>(tests + stores, 11 * 200);
    }
    return all_read ? 0 : 1;
}

// Renders the window offscreen with a history of fixed tests: the history
// view (history.png), sorted by grade (history_sorted.png) and filtered
// (history_filtered.png), and a result of a site tested many times, with its
// comparison (history_result.png) and its trend card (history_trend.png).
// Usage: quorvane_render_history OUTPUT_FOLDER

#include "core/config.h"
#include "history/history.h"
#include "ui/history_view.h"
#include "ui/quorvane_app.h"
#include "graphics/speedometer_widget.h"
#include "ui/ui_test_support.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QImage>
#include <QTableView>
#include <QTemporaryDir>

#include <cstdio>
#include <string>
#include <string_view>

namespace {

using namespace quorvane;

struct Kept {
    const char* when;  // local time, as shown
    const char* url;
    double download_mbps;  // 0: the test failed
    double ttfb_ms;
    const char* grade;
    std::string_view grade_color;
};

// Oldest first; everything fixed, so two renders match.
const Kept KEPT[] = {
    {"2026-12-08 09:12:04", "https://www.example.com/", 31.4, 240.2, "C", Config::color("accent_warning")},
    {"2026-12-09 09:15:40", "https://www.example.com/", 35.9, 221.7, "C", Config::color("accent_warning")},
    {"2026-12-10 11:02:13", "https://shop.example.org/", 12.8, 410.5, "D", Config::color("accent_warning")},
    {"2026-12-10 16:44:51", "https://www.example.com/", 29.7, 260.9, "C", Config::color("accent_warning")},
    {"2026-12-11 10:03:27", "https://intranet.example/", 0, 0, "", {}},
    {"2026-12-11 14:20:09", "https://www.example.com/", 41.2, 198.4, "B", Config::color("accent_info")},
    {"2026-12-12 08:57:33", "https://shop.example.org/", 18.6, 322.0, "C", Config::color("accent_warning")},
    {"2026-12-13 13:31:18", "https://www.example.com/", 44.8, 187.3, "B", Config::color("accent_info")},
    {"2026-12-14 09:08:45", "https://docs.example.net/guide", 88.1, 95.6, "A", Config::color("accent_success")},
    {"2026-12-14 17:26:02", "https://www.example.com/", 39.5, 205.8, "B", Config::color("accent_info")},
    {"2026-12-15 14:02:37", "https://www.example.com/", 43.5, 190.1, "B", Config::color("accent_info")},
    {"2026-12-16 09:41:12", "https://www.example.com/", 48.7, 182.6, "B", Config::color("accent_info")},
};

HistoryEntry entry_of(const Kept& kept) {
    const QDateTime when = QDateTime::fromString(QString::fromLatin1(kept.when), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (kept.download_mbps == 0)
        return HistoryEntry::failed(kept.url, "Test failed: Could not resolve host: intranet.example", kept.when,
                                    when.toMSecsSinceEpoch());
    SpeedMetrics m;
    m.download_speed_mbps = kept.download_mbps;
    m.ttfb_ms = kept.ttfb_ms;
    m.latency_ms = 23.4;
    m.jitter_ms = 2.1;
    m.dns_time_ms = 12.3;
    m.connect_time_ms = kept.ttfb_ms - 4.0;
    m.total_time_ms = kept.ttfb_ms + 230.3;
    m.page_size_mb = 1.37;
    TestResult result(kept.url, kept.when, "93.184.216.34", 200, m, kept.grade, std::string(kept.grade_color),
                      "ECS (dcb/7F84)");
    result.status_reason = "OK";
    return HistoryEntry::completed(std::move(result), when.toMSecsSinceEpoch());
}

bool save(QWidget* widget, const QString& folder, const char* name) {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    const QString path = QDir(folder).filePath(QString::fromLatin1(name));
    if (!widget->grab().toImage().save(path, "PNG")) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
    QApplication application(argc, argv);
    QApplication::setCursorFlashTime(0);
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QTemporaryDir data;
    if (!data.isValid() || !QDir().mkpath(folder)) return 1;

    QuorvaneApp app({}, data.path() + QStringLiteral("/history.sqlite"));
    for (const Kept& kept : KEPT) app.history().add(entry_of(kept));
    app.history().wait_until_idle();
    QApplication::processEvents();  // the writer's reports
    app.parts().root->show();
    app.show_history();
    HistoryView* view = app.parts().history_view;
    if (!view) return 1;
    // The rows and their count are read on the history's thread.
    const auto settled = [&] {
        return ui_test::wait_until([&] { return !view->model()->fetching() && view->shown_count().has_value(); });
    };
    bool ok = settled();
    view->table()->selectRow(0);
    ok = save(app.parts().root, folder, "history.png") && ok;

    view->table()->horizontalHeader()->setSortIndicator(2, Qt::DescendingOrder);  // Grade, best first
    ok = settled() && save(app.parts().root, folder, "history_sorted.png") && ok;
    view->table()->horizontalHeader()->setSortIndicator(0, Qt::DescendingOrder);
    view->filter_field()->setText(QStringLiteral("example.org"));
    view->settle_filter();
    ok = settled() && save(app.parts().root, folder, "history_filtered.png") && ok;
    view->filter_field()->clear();
    view->settle_filter();
    ok = settled() && ok;
    view->table()->selectRow(0);

    view->open_current();
    ok = ui_test::wait_until([&] { return app.parts().speedometer != nullptr; }) && ok;
    // The comparison and the trend join the result when the history answers.
    ok = ui_test::wait_until([&] {
        return app.parts().root->findChild<QWidget*>(QStringLiteral("trend_card")) != nullptr;
    }) && ok;
    ok = ui_test::wait_until([&] {
        const auto* gauge = app.parts().speedometer;
        return gauge && gauge->target_value() > 0 && !gauge->is_animating();
    }) && ok;
    ok = save(app.parts().root, folder, "history_result.png") && ok;
    QWidget* trend = app.parts().root->findChild<QWidget*>(QStringLiteral("trend_card"));
    ok = trend && save(trend, folder, "history_trend.png") && ok;
    return ok ? 0 : 1;
}

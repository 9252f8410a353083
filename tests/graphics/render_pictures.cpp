// Renders the phase timeline, the live throughput chart and the trend chart
// from fixed sample data into PNGs, for the README and for checking the
// pictures by eye. Usage: graphics_render_pictures OUTPUT_DIR

#include "graphics/phase_timeline_widget.h"
#include "graphics/throughput_chart.h"
#include "graphics/trend_chart.h"
#include "transfer_phases.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QString>

#include <cmath>
#include <cstdio>

namespace {

using namespace quorvane;

constexpr int WIDTH = 560;

bool save(QWidget& widget, int height, const QString& dir, const char* name) {
    widget.resize(WIDTH, height);
    const QString file = dir + QLatin1Char('/') + QLatin1String(name);
    if (widget.grab().toImage().save(file, "PNG")) return true;
    std::fprintf(stderr, "could not write %s\n", qPrintable(file));
    return false;
}

// Twelve seconds of a download that ramps up, dips at six seconds and recovers.
void feed_download(ThroughputChart& chart) {
    double bytes = 0;
    for (int step = 1; step <= 600; ++step) {
        const double seconds = step * 0.02;
        double mbps = 20 + 70 * (1 - std::exp(-seconds / 1.5));
        if (seconds > 6 && seconds < 7) mbps *= 0.35;
        bytes += mbps * 1e6 / 8 * 0.02;
        chart.add_sample(static_cast<std::uint64_t>(bytes), seconds);
    }
}

std::vector<TrendPoint> history() {
    constexpr qint64 DAY = 24 * 3600;
    const qint64 start = 1797000000;  // an afternoon in December 2026
    return {
        {start, 48.2, 182},
        {start + DAY, 51.0, 175},
        {start + 2 * DAY, std::nullopt, 240},  // page too small to time
        {start + 3 * DAY, 63.5, 160},
        {start + 4 * DAY, std::nullopt, std::nullopt},  // failed test
        {start + 5 * DAY, 72.9, 121},
        {start + 6 * DAY, 70.4, 118},
        {start + 7 * DAY, 88.1, 97},
    };
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    const QString dir = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(dir)) return 1;

    PhaseTimelineWidget timeline;
    timeline.set_phases(test::transfer_phases(1, 31, 12.4, 18.7, 42.3, 96.5, 230.2));
    bool ok = save(timeline, timeline.heightForWidth(WIDTH), dir, "phase_timeline.png");
    PhaseTimelineWidget tiny;
    // A loopback server: everything but the download is a sliver.
    tiny.set_phases(test::transfer_phases(0, 0, 0.3, 0.2, 2.1, 1.4, 61));
    ok = save(tiny, tiny.heightForWidth(WIDTH), dir, "phase_timeline_legend.png") && ok;

    ThroughputChart throughput;
    feed_download(throughput);
    ok = save(throughput, throughput.sizeHint().height(), dir, "throughput_chart.png") && ok;

    TrendChart trend;
    trend.set_points(history());
    ok = save(trend, trend.sizeHint().height(), dir, "trend_chart.png") && ok;
    TrendChart empty;
    ok = save(empty, empty.sizeHint().height(), dir, "trend_chart_empty.png") && ok;
    TrendChart single;
    single.set_points({history().back()});
    ok = save(single, single.sizeHint().height(), dir, "trend_chart_single.png") && ok;
    return ok ? 0 : 1;
}

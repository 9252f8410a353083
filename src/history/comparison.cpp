/*
 * Builds the sentence that compares a test with the previous one of the same URL, and formats that
 * earlier test's time for it. compare_with_previous compares by download speed or by time to first
 * byte. It refuses to compare when only one of the two tests reused a connection. A change that
 * rounds to zero, or that lies within the two tests' own timing spread, counts as no change; the
 * spread comes from each test's connect jitter, counted only when latency was measured.
 */
#include "history/comparison.h"

#include <QDateTime>
#include <QLocale>

#include <cmath>

namespace quorvane {

namespace {

// The jitter of a test's connects, when its latency was measured.
double jitter_of(const SpeedMetrics& metrics) { return metrics.latency_measured ? metrics.jitter_ms : 0.0; }

// How far a download's speed may wander by its timing alone: the connects'
// jitter against the time the body took.
double speed_spread(const TestResult& result) {
    // The spread is relative: 20 ms of jitter over a 400 ms body gives 0.05, or 5 %. Without any
    // body time there is no spread.
    const double download_ms = result.details.download_ms;
    return download_ms > 0 ? jitter_of(result.metrics) / download_ms : 0.0;
}

}  // namespace

QString comparison_time(const std::string& timestamp, const std::string& current_timestamp) {
    const QString format = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    const QDateTime when = QDateTime::fromString(QString::fromStdString(timestamp), format);
    // A timestamp that does not parse is shown as stored.
    if (!when.isValid()) return QString::fromStdString(timestamp);
    const QDateTime now = QDateTime::fromString(QString::fromStdString(current_timestamp), format);
    // Month names in English, as every other text of the window.
    const QLocale english(QLocale::English);
    // The year is left out only when both timestamps parse and their years match; an unparsable
    // current timestamp always brings the year in.
    const bool same_year = now.isValid() && now.date().year() == when.date().year();
    return english.toString(when, same_year ? QStringLiteral("d MMM, HH:mm") : QStringLiteral("d MMM yyyy, HH:mm"));
}

std::optional<QString> compare_with_previous(const TestResult& current, const TestResult& previous) {
    const SpeedMetrics& now_m = current.metrics;
    const SpeedMetrics& before_m = previous.metrics;
    const bool by_speed = now_m.download_measured && before_m.download_measured && now_m.download_speed_mbps > 0.0 &&
                          before_m.download_speed_mbps > 0.0;
    const bool by_ttfb = now_m.ttfb_ms > 0.0 && before_m.ttfb_ms > 0.0;
    // The tests can be compared only if both have a positive speed, or else both have a positive
    // first byte time.
    if (!by_speed && !by_ttfb) return std::nullopt;

    const QString test = QStringLiteral("the test of ") + comparison_time(previous.timestamp, current.timestamp);
    // A mismatch in connection reuse ends the comparison here, before any percentage is worked
    // out.
    if (current.details.reused_connection != previous.details.reused_connection) {
        return QStringLiteral("Not compared with ") + test +
               (current.details.reused_connection ? QStringLiteral(": this test reused an open connection, that one did not")
                                                  : QStringLiteral(": that test reused an open connection, this one did not"));
    }

    // Speed is preferred whenever both tests measured it.
    const double now = by_speed ? now_m.download_speed_mbps : now_m.ttfb_ms;
    const double before = by_speed ? before_m.download_speed_mbps : before_m.ttfb_ms;
    const double change = std::fabs(now - before);
    // floor(x + 0.5) rounds halves up, so 12.5 becomes 13. before is positive on either path,
    // given the checks above.
    const long long percent = std::llround(std::floor(100.0 * change / before + 0.5));
    // Speed changes are compared as fractions: a change of 0.04 against spreads of 0.03 + 0.02
    // reads as the same. First byte changes are compared in milliseconds against the summed
    // jitter.
    const bool within_spread = by_speed ? change / before <= speed_spread(current) + speed_spread(previous)
                                        : change <= jitter_of(now_m) + jitter_of(before_m);
    if (percent == 0 || within_spread)
        return (by_speed ? QStringLiteral("Same speed as ") : QStringLiteral("Same first byte time as ")) + test;

    // Faster means a higher speed, or an earlier first byte.
    const bool faster = by_speed ? now > before : now < before;
    const QString arrow = faster ? QStringLiteral("▲ ") : QStringLiteral("▼ ");
    if (by_speed)
        return arrow + QStringLiteral("%1 % %2 than ").arg(percent).arg(faster ? QStringLiteral("faster") : QStringLiteral("slower")) +
               test;
    return arrow + QStringLiteral("First byte %1 % %2 than ").arg(percent).arg(faster ? QStringLiteral("sooner") : QStringLiteral("later")) +
           test;
}

}  // namespace quorvane

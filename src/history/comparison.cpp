#include "history/comparison.h"

#include <cmath>

namespace quorvane {

namespace {
// "yyyy-MM-dd HH:mm"
constexpr int MINUTE_TEXT_LENGTH = 16;
}  // namespace

std::optional<QString> compare_with_previous(const SpeedMetrics& current, const SpeedMetrics& previous,
                                             const QString& previous_when) {
    const bool by_speed = current.download_measured && previous.download_measured &&
                          current.download_speed_mbps > 0.0 && previous.download_speed_mbps > 0.0;
    const bool by_ttfb = current.ttfb_ms > 0.0 && previous.ttfb_ms > 0.0;
    if (!by_speed && !by_ttfb) return std::nullopt;

    const double now = by_speed ? current.download_speed_mbps : current.ttfb_ms;
    const double before = by_speed ? previous.download_speed_mbps : previous.ttfb_ms;
    const long long percent = std::llround(std::floor(100.0 * std::fabs(now - before) / before + 0.5));
    const bool faster = by_speed ? now > before : now < before;
    const QString what = by_speed ? QString() : QStringLiteral(" first byte");

    if (percent == 0)
        return by_speed ? QStringLiteral("= as fast as %1").arg(previous_when)
                        : QStringLiteral("= first byte as fast as %1").arg(previous_when);
    return QStringLiteral("%1 %2 % %3%4 than %5")
        .arg(faster ? QStringLiteral("▲") : QStringLiteral("▼"))
        .arg(percent)
        .arg(faster ? QStringLiteral("faster") : QStringLiteral("slower"), what, previous_when);
}

QString comparison_time(const std::string& timestamp) {
    return QString::fromStdString(timestamp).left(MINUTE_TEXT_LENGTH);
}

}  // namespace quorvane

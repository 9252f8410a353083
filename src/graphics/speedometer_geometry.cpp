#include "graphics/speedometer_geometry.h"

#include "core/config.h"

#include <QtMath>

#include <cmath>

namespace quorvane {

GaugeGeometry::GaugeGeometry(int width, int height)
    : centre_(width / 2, height - 30) {}

QPointF GaugeGeometry::point_at(double angle_deg, double distance) const {
    const double a = qDegreesToRadians(angle_deg);
    return {centre_.x() + distance * std::cos(a), centre_.y() - distance * std::sin(a)};
}

QRectF GaugeGeometry::band_box() const {
    return box_around(centre_, RADIUS);
}

QLineF GaugeGeometry::tick(int step_deg) const {
    const double angle = 180.0 - step_deg;
    return {point_at(angle, TICK_INNER), point_at(angle, RADIUS)};
}

QPointF GaugeGeometry::needle_rest_end() const {
    return {centre_.x(), centre_.y() - NEEDLE_LENGTH};
}

QPointF GaugeGeometry::needle_end(double value, double max_value) const {
    return point_at(needle_angle_deg(value, max_value), NEEDLE_LENGTH);
}

QPointF GaugeGeometry::value_text_anchor() const {
    return {centre_.x(), centre_.y() - VALUE_TEXT_RISE};
}

QPointF GaugeGeometry::min_label_anchor() const {
    return {centre_.x() - END_LABEL_OFFSET_X, centre_.y() + END_LABEL_DROP};
}

QPointF GaugeGeometry::max_label_anchor() const {
    return {centre_.x() + END_LABEL_OFFSET_X, centre_.y() + END_LABEL_DROP};
}

double needle_angle_deg(double value, double max_value) {
    return 180.0 - (value / max_value) * 180.0;
}

ArcSpan band_arc(const GaugeBand& band) {
    return {180.0 - band.start_deg, band.start_deg - band.end_deg};
}

const std::array<GaugeBand, 3>& gauge_bands() {
    static constexpr std::array<GaugeBand, 3> bands{{
        {Config::color("accent_success"), 0, 60},
        {Config::color("accent_info"), 60, 120},
        {Config::color("accent_warning"), 120, 180},
    }};
    return bands;
}

}  // namespace quorvane

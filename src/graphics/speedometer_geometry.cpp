/*
 * Places the gauge's parts around a centre at integer half the width and 30 px above the bottom:
 * points at an angle and distance, the band box, ticks, needle ends and text anchors. It also
 * measures how wide the value text may be inside the bands, and whether a box stays clear of every
 * tick. For that it uses private distance helpers between points, segments and boxes. The free
 * functions turn values and bands into drawing angles.
 */
#include "graphics/speedometer_geometry.h"

#include "core/config.h"

#include <QtMath>

#include <algorithm>
#include <cmath>

namespace quorvane {

namespace {

double distance_to_box(QPointF p, const QRectF& box) {
    // Each axis gap is zero while the point lies within the box's span on that axis, so a point
    // inside the box gives 0.
    const double dx = std::max({box.left() - p.x(), 0.0, p.x() - box.right()});
    const double dy = std::max({box.top() - p.y(), 0.0, p.y() - box.bottom()});
    return std::hypot(dx, dy);
}

double distance_to_segment(QPointF p, const QLineF& segment) {
    const QPointF d = segment.p2() - segment.p1();
    const double length_sq = QPointF::dotProduct(d, d);
    // t is the projection onto the segment, clamped to its ends; a zero-length segment falls back
    // to its first point.
    const double t = length_sq > 0 ? std::clamp(QPointF::dotProduct(p - segment.p1(), d) / length_sq, 0.0, 1.0) : 0.0;
    const QPointF nearest = segment.p1() + t * d;
    return std::hypot(p.x() - nearest.x(), p.y() - nearest.y());
}

// Shortest distance between a segment and a filled box; 0 when they meet.
double distance_between(const QLineF& segment, const QRectF& box) {
    if (box.contains(segment.p1()) || box.contains(segment.p2())) return 0;
    const std::array<QPointF, 4> corners{box.topLeft(), box.topRight(), box.bottomRight(), box.bottomLeft()};
    // The distance is the smallest of the two ends' distances to the box and the four corners'
    // distances to the segment. It is 0 as soon as the segment crosses an edge.
    double nearest = std::min(distance_to_box(segment.p1(), box), distance_to_box(segment.p2(), box));
    for (std::size_t i = 0; i < corners.size(); ++i) {
        const QLineF edge(corners[i], corners[(i + 1) % corners.size()]);
        if (segment.intersects(edge, nullptr) == QLineF::BoundedIntersection) return 0;
        nearest = std::min(nearest, distance_to_segment(corners[i], segment));
    }
    return nearest;
}

}  // namespace

GaugeGeometry::GaugeGeometry(int width, int height)
    : centre_(width / 2, height - 30) {}

QPointF GaugeGeometry::point_at(double angle_deg, double distance) const {
    const double a = qDegreesToRadians(angle_deg);
    // y is subtracted because screen y grows downward, so 90 degrees points straight up.
    return {centre_.x() + distance * std::cos(a), centre_.y() - distance * std::sin(a)};
}

QRectF GaugeGeometry::band_box() const {
    return box_around(centre_, RADIUS);
}

QLineF GaugeGeometry::tick(int step_deg) const {
    // Steps count from the left end: step 0 sits at 180 degrees and step 180 at 0.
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

double GaugeGeometry::value_text_room(double top_y, double bottom_y) const {
    // The text's edge is measured against the bands' inner edge less the clearance: 100 - 7.5 -
    // 0.5 = 92. At a rise of 60 the room is 2 * sqrt(92² - 60²), about 139.5 px. The rise used is
    // the farther of the top and bottom.
    const double clear_radius = RADIUS - BAND_WIDTH / 2 - TEXT_CLEARANCE;
    const double rise = std::max(std::abs(top_y - centre_.y()), std::abs(bottom_y - centre_.y()));
    if (rise >= clear_radius) return 0;
    return 2 * std::sqrt(clear_radius * clear_radius - rise * rise);
}

bool GaugeGeometry::clear_of_ticks(const QRectF& ink) const {
    return std::all_of(TICK_STEPS_DEG.begin(), TICK_STEPS_DEG.end(), [&](int step) {
        return distance_between(tick(step), ink) > TICK_WIDTH / 2 + TEXT_CLEARANCE;
    });
}

double needle_angle_deg(double value, double max_value) {
    // The mapping is linear: 25 of 100 gives 135 degrees. max_value must not be 0.
    return 180.0 - (value / max_value) * 180.0;
}

ArcSpan band_arc(const GaugeBand& band) {
    // Band degrees count from the left end, so a band from 0 to 60 starts at screen angle 180 with
    // extent -60, running clockwise toward the right.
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

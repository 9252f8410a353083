#pragma once

#include "graphics/paint_toolbox.h"

#include <QLineF>
#include <QPointF>
#include <QRectF>

#include <array>
#include <string_view>

namespace quorvane {

// One coloured band of the dial: it covers the fraction [start, end] of the
// half circle, measured in degrees from the left end.
struct GaugeBand {
    std::string_view colour;  // palette text
    double start_deg;
    double end_deg;
};

// Everything about where the dial's parts go, for a surface of a given size.
// Angles count counter-clockwise from 3 o'clock with y growing downward.
class GaugeGeometry {
public:
    static constexpr double RADIUS = 100;
    static constexpr double BAND_WIDTH = 15;
    static constexpr double TICK_INNER = 80;
    static constexpr double TICK_WIDTH = 2;
    // Gap kept between the value text's ink and any tick or band, so that
    // the two never share a pixel's edge.
    static constexpr double TEXT_CLEARANCE = 0.5;
    static constexpr double NEEDLE_LENGTH = 90;
    static constexpr double HUB_RADIUS = 10;
    static constexpr double HUB_CENTRE_RADIUS = 5;
    static constexpr double VALUE_TEXT_RISE = 60;
    static constexpr double END_LABEL_OFFSET_X = 90;
    static constexpr double END_LABEL_DROP = 10;
    static constexpr std::array<int, 7> TICK_STEPS_DEG{0, 30, 60, 90, 120, 150, 180};

    GaugeGeometry(int width, int height);

    QPointF centre() const { return centre_; }
    QPointF point_at(double angle_deg, double distance) const;
    QRectF band_box() const;
    QLineF tick(int step_deg) const;
    QPointF needle_rest_end() const;
    QPointF needle_end(double value, double max_value) const;
    QPointF value_text_anchor() const;
    QPointF min_label_anchor() const;
    QPointF max_label_anchor() const;

    // Widest ink, centred on the value text anchor's x and running from
    // `top_y` to `bottom_y`, that stays TEXT_CLEARANCE inside the bands'
    // inner edge; 0 when even a sliver would reach them.
    double value_text_room(double top_y, double bottom_y) const;

    // True when `ink` keeps TEXT_CLEARANCE away from every tick.
    bool clear_of_ticks(const QRectF& ink) const;

private:
    QPointF centre_;
};

// 0 points left (180 degrees), max_value points right (0 degrees).
double needle_angle_deg(double value, double max_value);

ArcSpan band_arc(const GaugeBand& band);

// The three bands, left to right.
const std::array<GaugeBand, 3>& gauge_bands();

}  // namespace quorvane

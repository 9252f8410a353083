/*
 * Draws a fixed-size speed gauge whose needle eases toward a target. set_value clamps the value
 * and the scale, calls draw, then calls animate. animate moves value_ by a fraction of the
 * remaining gap on each single-shot timer step until it is within SNAP_DISTANCE. Each needle move
 * also sets the value text, whose font is shrunk by a binary search until the text stays inside
 * the bands and clear of the ticks. paintEvent only draws the stored needle end, text and font.
 */
#include "graphics/speedometer_widget.h"

#include "core/config.h"
#include "core/format.h"
#include "graphics/paint_toolbox.h"

#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace quorvane {

namespace {

QString mbps_text(double value) {
    return QString::fromStdString(format_fixed(value, 1) + " Mbps");
}

}  // namespace

SpeedometerWidget::SpeedometerWidget(QWidget* parent, int width, int height)
    : QWidget(parent), geometry_(width, height) {
    setFixedSize(width, height);
    setFocusPolicy(Qt::NoFocus);
    fill_background(this, palette_color(Config::color("bg_card")));

    // The timer is single-shot: animate restarts it only while distance remains, so the stepping
    // stops on its own.
    step_timer_.setSingleShot(true);
    step_timer_.setInterval(STEP_INTERVAL_MS);
    connect(&step_timer_, &QTimer::timeout, this, &SpeedometerWidget::animate);

    draw();
}

void SpeedometerWidget::set_value(double value, double max_value) {
    // A scale that is not a positive number has no needle position; nor has
    // a value that is no number. Below zero the needle stays at the rest.
    max_value_ = std::isfinite(max_value) && max_value > 0 ? max_value : 100;
    // Clamping keeps the needle on the half circle; 150 on a scale of 100 becomes 100.
    target_value_ = std::isnan(value) ? 0 : std::clamp(value, 0.0, max_value_);
    // draw refreshes the max label for the new scale. Its rest needle and zero text are replaced
    // at once by animate, which moves on from the unchanged value_.
    draw();
    animate();
}

void SpeedometerWidget::draw() {
    needle_end_ = geometry_.needle_rest_end();
    show_value_text(mbps_text(0.0));
    max_label_text_ = QString::fromStdString(format_fixed(max_value_, 0));
    update();
}

void SpeedometerWidget::animate() {
    if (std::abs(value_ - target_value_) > SNAP_DISTANCE) {
        // Each step covers EASING of the remaining gap, so the steps shrink. Were EASING 0.5, a
        // move from 0 to 100 would pass 50, 75, 87.5.
        value_ += (target_value_ - value_) * EASING;
        place_needle();
        step_timer_.start();
    } else {
        // Snapping to the exact target ends an approach that easing alone would never finish.
        value_ = target_value_;
        place_needle();
        // A step driven from outside may land here while one is still queued.
        step_timer_.stop();
    }
}

void SpeedometerWidget::place_needle() {
    needle_end_ = geometry_.needle_end(value_, max_value_);
    show_value_text(mbps_text(value_));
    update();
}

void SpeedometerWidget::set_unmeasured() {
    step_timer_.stop();
    value_ = 0;
    target_value_ = 0;
    // The needle goes to the zero position of the current scale, and a placeholder text stands in
    // for a number.
    needle_end_ = geometry_.needle_end(0, max_value_);
    show_value_text(QStringLiteral("\u2013"));
    update();
}

void SpeedometerWidget::show_value_text(const QString& text) {
    // Refitting runs a font search, so an unchanged text keeps its font. The emptiness check still
    // fits the first text even if both are empty.
    if (text == value_text_ && !value_text_.isEmpty()) return;
    value_text_ = text;
    value_font_ = fitted_value_font(text);
}

bool SpeedometerWidget::value_text_fits(const QFont& font, const QString& text) const {
    const QFontMetricsF metrics(font, this);
    const QPointF anchor = geometry_.value_text_anchor();
    const QPointF origin = centred_text_origin(metrics, text, anchor);
    // The whole text must stay inside the bands; each glyph on its own must
    // miss the ticks, whose tips reach down between the glyphs' tops.
    const QRectF ink = metrics.tightBoundingRect(text).translated(origin);
    // The wider side of the ink from the anchor is doubled, because the room is measured
    // symmetrically about the anchor's x.
    const double half_width = std::max(anchor.x() - ink.left(), ink.right() - anchor.x());
    if (2 * half_width > geometry_.value_text_room(ink.top(), ink.bottom())) return false;
    // Each glyph box is placed at the advance of the text before it; empty boxes are skipped.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QRectF glyph = metrics.tightBoundingRect(text.mid(i, 1))
                                 .translated(origin + QPointF(metrics.horizontalAdvance(text.left(i)), 0));
        if (!glyph.isEmpty() && !geometry_.clear_of_ticks(glyph)) return false;
    }
    return true;
}

QFont SpeedometerWidget::fitted_value_font(const QString& text) const {
    QFont font(QStringLiteral("Segoe UI"));
    font.setBold(true);
    auto fits = [&](double points) {
        font.setPointSizeF(points);
        return value_text_fits(font, text);
    };

    // The full size is tried first; the search runs only if it fails.
    double points = VALUE_POINT_SIZE;
    if (!fits(points)) {
        // Sizes in steps of VALUE_POINT_STEP: `low` fits (or is the floor), `high` does not.
        int low = 0;
        // high starts at the step count of the full size, which is known not to fit. low 0, the
        // smallest size, is accepted even if it does not fit. With sizes 24 and 12 and a step of
        // 1, high is 12, and at most four fits are tried.
        int high = static_cast<int>((VALUE_POINT_SIZE - SMALLEST_VALUE_POINT_SIZE) / VALUE_POINT_STEP);
        while (high - low > 1) {
            const int mid = (low + high) / 2;
            (fits(SMALLEST_VALUE_POINT_SIZE + mid * VALUE_POINT_STEP) ? low : high) = mid;
        }
        points = SMALLEST_VALUE_POINT_SIZE + low * VALUE_POINT_STEP;
    }
    font.setPointSizeF(points);
    return font;
}

void SpeedometerWidget::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    smooth_painting(painter);

    const QRectF bands = geometry_.band_box();
    painter.setBrush(Qt::NoBrush);
    for (const GaugeBand& band : gauge_bands()) {
        painter.setPen(flat_pen(palette_color(band.colour), GaugeGeometry::BAND_WIDTH));
        // The pen is centred on the RADIUS circle, so each band straddles it, and its inner edge
        // lies at RADIUS - BAND_WIDTH / 2, as value_text_room assumes.
        draw_arc(painter, bands, band_arc(band));
    }

    const QColor secondary_text = palette_color(Config::color("text_secondary"));
    painter.setPen(flat_pen(secondary_text, 2));
    // The 2 px pen matches the TICK_WIDTH used in the clearance test.
    for (int step : GaugeGeometry::TICK_STEPS_DEG) painter.drawLine(geometry_.tick(step));

    const QColor primary = palette_color(Config::color("accent_primary"));
    const QPointF c = geometry_.centre();
    painter.setPen(flat_pen(primary, 3));
    painter.drawLine(QLineF(c, needle_end_));

    // The hub is drawn after the needle so that it covers the needle's inner end; the white disc
    // goes on top.
    fill_ellipse(painter, box_around(c, GaugeGeometry::HUB_RADIUS), primary);
    fill_ellipse(painter, box_around(c, GaugeGeometry::HUB_CENTRE_RADIUS), Qt::white);

    const QFont label_font(QStringLiteral("Segoe UI"), 9);
    // The value text uses the font fitted when the text was last set, so painting does no
    // measuring.
    draw_centred_text(painter, value_font_, palette_color(Config::color("text_primary")), value_text_,
                      geometry_.value_text_anchor());
    draw_centred_text(painter, label_font, secondary_text, QStringLiteral("0"), geometry_.min_label_anchor());
    draw_centred_text(painter, label_font, secondary_text, max_label_text_, geometry_.max_label_anchor());
}

}  // namespace quorvane

#pragma once

#include "graphics/speedometer_geometry.h"

#include <QFont>
#include <QPointF>
#include <QString>
#include <QTimer>
#include <QWidget>

namespace quorvane {

// Half-circle speed dial in Mbps whose needle eases towards a target value,
// one step every 20 ms.
class SpeedometerWidget : public QWidget {
    Q_OBJECT

public:
    static constexpr int STEP_INTERVAL_MS = 20;
    static constexpr double EASING = 0.15;
    static constexpr double SNAP_DISTANCE = 0.1;
    // The value text starts at "Segoe UI" 18 bold and shrinks only as far as
    // it must to stay clear of the ticks and bands.
    static constexpr double VALUE_POINT_SIZE = 18;
    static constexpr double SMALLEST_VALUE_POINT_SIZE = 4;
    static constexpr double VALUE_POINT_STEP = 0.25;

    explicit SpeedometerWidget(QWidget* parent = nullptr, int width = 300, int height = 200);

    // Aims the needle at min(value, max_value) and starts moving it from where
    // it is now.
    void set_value(double value, double max_value = 100);

    // Resets the dial to its fresh look: needle straight up, "0.0 Mbps".
    void draw();

    // One animation step; schedules the next while the target is not reached.
    void animate();

    // For a speed that could not be measured: "–", the needle resting at 0,
    // and no animation.
    void set_unmeasured();

    QPointF needle_end() const { return needle_end_; }
    QPointF center() const { return geometry_.centre(); }
    QString value_text() const { return value_text_; }
    QFont value_font() const { return value_font_; }
    // Whether `text` in `font`, centred where the value text goes, stays
    // clear of the ticks and bands.
    bool value_text_fits(const QFont& font, const QString& text) const;
    QString max_label_text() const { return max_label_text_; }
    double value() const { return value_; }
    double target_value() const { return target_value_; }
    double max_value() const { return max_value_; }
    bool is_animating() const { return step_timer_.isActive(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void place_needle();
    void show_value_text(const QString& text);
    QFont fitted_value_font(const QString& text) const;

    GaugeGeometry geometry_;
    double value_ = 0;
    double max_value_ = 100;
    double target_value_ = 0;
    QPointF needle_end_;
    QString value_text_;
    QFont value_font_;
    QString max_label_text_;
    // A member, so destroying the widget also cancels a pending step.
    QTimer step_timer_;
};

}  // namespace quorvane

#pragma once

// The one set of painting helpers shared by every picture the program draws
// (gauge, logo marks, icon, timeline, charts): palette colours, flat pens,
// boxes, background fills, arcs in degrees and centred text.

#include <QColor>
#include <QPen>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <string_view>

class QFont;
class QFontMetricsF;
class QPainter;
class QWidget;

namespace quorvane {

// Palette entries are "#RRGGBB" text; pair this with Config::color("key") so
// the key is still checked at compile time.
QColor palette_color(std::string_view hex);

// White or `text_primary`, whichever reads better on `background`.
QColor readable_text_colour(const QColor& background);

// Strokes end exactly where their geometry ends: no caps poking past a tick or
// an arc's end.
QPen flat_pen(const QColor& colour, double width_px);

// The pictures are specified by bounding boxes; both helpers build one.
QRectF box(double x1, double y1, double x2, double y2);  // from two corners
QRectF box_around(QPointF centre, double radius);

// Paints the widget's own background in `colour`; children that do not fill
// their background show it through, as labels do.
void fill_background(QWidget* widget, const QColor& colour);

// Antialiased shapes and text, set once per painter.
void smooth_painting(QPainter& painter);

// An arc in degrees counter-clockwise from 3 o'clock as seen on screen;
// a negative extent runs clockwise.
struct ArcSpan {
    double start_deg;
    double extent_deg;
};

// The same arc for a drawing whose angles count clockwise from 3 o'clock.
ArcSpan arc_from_clockwise(double start_deg, double end_deg);

// Strokes `arc` of the ellipse in `bounds` with the painter's pen.
void draw_arc(QPainter& painter, const QRectF& bounds, ArcSpan arc);

// A filled ellipse without outline; leaves the painter without a brush.
void fill_ellipse(QPainter& painter, const QRectF& bounds, const QColor& colour);

// Baseline origin for drawing `text` so that its line box (advance width by
// ascent + descent) is centred on `anchor`. Centring the line box rather than
// the ink keeps texts of the same font on a common baseline.
QPointF centred_text_origin(const QFontMetricsF& metrics, const QString& text, QPointF anchor);

// Draws `text` with its line box centred on `anchor`.
void draw_centred_text(QPainter& painter, const QFont& font, const QColor& colour, const QString& text,
                       QPointF anchor);

}  // namespace quorvane

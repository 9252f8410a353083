#pragma once

#include <QColor>
#include <QFontMetricsF>
#include <QPointF>
#include <QString>

#include <string_view>

namespace quorvane {

// Palette entries are "#RRGGBB" text; pair this with Config::color("key") so
// the key is still checked at compile time.
QColor palette_color(std::string_view hex);

// Baseline origin for drawing `text` so that its line box (advance width by
// ascent + descent) is centred on `anchor`. Centring the line box rather than
// the ink keeps texts of the same font on a common baseline.
QPointF centred_text_origin(const QFontMetricsF& metrics, const QString& text, QPointF anchor);

}  // namespace quorvane

/*
 * Turns palette hex text into a QColor, and finds the baseline origin that centres a text's line
 * box on an anchor point.
 */
#include "graphics/paint_helpers.h"

namespace quorvane {

QColor palette_color(std::string_view hex) {
    return QColor(QString::fromLatin1(hex.data(), static_cast<qsizetype>(hex.size())));
}

QPointF centred_text_origin(const QFontMetricsF& metrics, const QString& text, QPointF anchor) {
    const double box_height = metrics.ascent() + metrics.descent();
    return {anchor.x() - metrics.horizontalAdvance(text) / 2.0,
            anchor.y() - box_height / 2.0 + metrics.ascent()};
}

}  // namespace quorvane

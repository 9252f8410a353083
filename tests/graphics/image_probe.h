#pragma once

// Pixel sampling helpers shared by the widget and icon tests.
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace quorvane::test {

// Renders `widget` at `scale` times its size so thin strokes cover whole
// sample pixels; sample at logical coordinates times `scale`.
inline QImage render_scaled(QWidget& widget, int scale) {
    QImage image(widget.size() * scale, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.scale(scale, scale);
    widget.render(&painter);
    painter.end();
    return image;
}

inline std::string describe(QColor c) {
    return "rgba(" + std::to_string(c.red()) + "," + std::to_string(c.green()) + "," +
           std::to_string(c.blue()) + "," + std::to_string(c.alpha()) + ")";
}

// True when every channel is within `tolerance` (anti-aliasing leaves a
// little blending even well inside a stroke).
inline ::testing::AssertionResult colour_near(const QImage& image, QPoint at, QColor expected,
                                              int tolerance = 24) {
    const QColor actual = image.pixelColor(at);
    const bool near = std::abs(actual.red() - expected.red()) <= tolerance &&
                      std::abs(actual.green() - expected.green()) <= tolerance &&
                      std::abs(actual.blue() - expected.blue()) <= tolerance &&
                      std::abs(actual.alpha() - expected.alpha()) <= tolerance;
    if (near) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << at.x() << "," << at.y() << ") is "
                                         << describe(actual) << ", expected about " << describe(expected);
}

// Bounding box of the pixels inside `area` that are close to `colour`.
inline QRect pixels_matching(const QImage& image, QRect area, QColor colour, int tolerance = 40) {
    QRect found;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) <= tolerance && std::abs(c.green() - colour.green()) <= tolerance &&
                std::abs(c.blue() - colour.blue()) <= tolerance && c.alpha() >= 255 - tolerance) {
                found |= QRect(x, y, 1, 1);
            }
        }
    }
    return found;
}

}  // namespace quorvane::test

#pragma once

#include <QPoint>
#include <QSize>

namespace quorvane {

// Top-left corner that centres `window` on `screen`: the screen's halves are
// taken first (integer division), so odd sizes round the same way everywhere.
// On a screen smaller than the window the result is negative.
constexpr QPoint window_position(QSize screen, QSize window) {
    return {screen.width() / 2 - window.width() / 2, screen.height() / 2 - window.height() / 2};
}

}  // namespace quorvane

#pragma once

#include <algorithm>

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

namespace quorvane {

// The size the window opens with where the screen has room for it.
inline constexpr QSize WINDOW_SIZE{1100, 750};
// Small enough for a 1366 × 768 screen at scale 1 and a 1920 × 1080 screen at
// scale 2 (960 × 540 in Qt's pixels), each with a panel and a title bar; the
// views scroll rather than squeeze below their own sizes.
inline constexpr QSize MINIMUM_WINDOW_SIZE{640, 420};
// What a window manager typically puts around a window, in device pixels,
// for placing the window before its real frame is known.
inline constexpr QMargins TYPICAL_FRAME_PX{4, 32, 4, 4};

// Top-left corner that centres `window` on `screen`: the screen's halves are
// taken first (integer division), so odd sizes round the same way everywhere.
// On a screen smaller than the window the result is negative.
constexpr QPoint window_position(QSize screen, QSize window) {
    return {screen.width() / 2 - window.width() / 2, screen.height() / 2 - window.height() / 2};
}

struct WindowPlacement {
    QPoint frame_position;  // top-left corner of the frame, as QWidget::move takes it
    QSize size;             // the window without its frame, as QWidget::resize takes it
};

// Where the window opens on a screen (`screen` whole, `available` without
// panels and docks, both in Qt's pixels at the current scale; `frame` the
// window manager's frame in the same pixels): `wanted` where it fits, else as
// much as the available area leaves but at least `minimum`; centred on the
// screen as before, then moved the least needed to bring its whole frame
// onto the available area.
constexpr WindowPlacement place_window(QRect screen, QRect available, QMargins frame, QSize wanted,
                                       QSize minimum) {
    const int room_width = available.width() - frame.left() - frame.right();
    const int room_height = available.height() - frame.top() - frame.bottom();
    const QSize size(std::max(minimum.width(), std::min(wanted.width(), room_width)),
                     std::max(minimum.height(), std::min(wanted.height(), room_height)));
    const QPoint centred = screen.topLeft() + window_position(screen.size(), size);
    // Where the frame starts, moved the least to keep all of it on the area;
    // a frame larger than the area starts at its edge.
    const auto onto = [](int at, int extent, int start, int length) {
        return std::max(start, std::min(at, start + length - extent));
    };
    return {{onto(centred.x(), size.width() + frame.left() + frame.right(), available.x(), available.width()),
             onto(centred.y(), size.height() + frame.top() + frame.bottom(), available.y(), available.height())},
            size};
}

}  // namespace quorvane

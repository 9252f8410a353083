#pragma once

// A window manager's close request, sent over a real X connection.

#include <string>

namespace quorvane::bench {

// True when $DISPLAY names an X server this program can reach.
bool x_display_available();

// Sends WM_DELETE_WINDOW to the top-level X window `window_id`, as a window
// manager does when the user clicks the close button; returns once the
// request has reached the server. Throws std::runtime_error when it cannot.
void send_wm_delete_window(unsigned long window_id);

}  // namespace quorvane::bench

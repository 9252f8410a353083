#include "wm_close.h"

#include <X11/Xlib.h>

#include <stdexcept>

namespace quorvane::bench {

namespace {

struct XConnection {
    Display* display = nullptr;
    Atom protocols = 0;
    Atom delete_window = 0;

    XConnection() : display(XOpenDisplay(nullptr)) {
        if (display == nullptr) return;
        protocols = XInternAtom(display, "WM_PROTOCOLS", False);
        delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);
    }
    ~XConnection() {
        if (display != nullptr) XCloseDisplay(display);
    }
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;
};

// One connection for the whole suite, so connecting is not part of a figure.
XConnection& connection() {
    static XConnection shared;
    return shared;
}

}  // namespace

bool x_display_available() { return connection().display != nullptr; }

void send_wm_delete_window(unsigned long window_id) {
    const XConnection& x = connection();
    if (x.display == nullptr) throw std::runtime_error("no X display");
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window_id;
    event.xclient.message_type = x.protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(x.delete_window);
    event.xclient.data.l[1] = CurrentTime;
    if (XSendEvent(x.display, window_id, False, NoEventMask, &event) == 0) {
        throw std::runtime_error("XSendEvent failed");
    }
    // XSync rather than XFlush: the request has been handled by the server
    // (and so queued for the client) when the clock starts.
    XSync(x.display, False);
}

}  // namespace quorvane::bench

/*
 * Plays a foreign program's window for the tests, over two connections. Requests go out on the
 * window's own display_, as a separate client's would, while the window manager's answers, such as
 * states and frame extents, are read through the session x_, which must outlive this object. XSync
 * waits for the X server and not for the window manager, so tests poll for the outcome of a
 * request.
 */
#include "client_window.hpp"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <stdexcept>

namespace e2e {

ClientWindow::ClientWindow(const XSession& x, const XSession::Geometry& at, uint32_t colour,
                           bool takes_focus)
    : x_(x), display_(XOpenDisplay(x.display_name().c_str())) {
    if (!display_) throw std::runtime_error("cannot connect to " + x.display_name());
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), at.x, at.y,
                                  static_cast<unsigned>(at.width), static_cast<unsigned>(at.height),
                                  0, 0, colour);
    XSizeHints size{};
    // These flags mark place and size as the user's choice, which window managers are expected to
    // respect.
    size.flags = USPosition | USSize;
    size.x = at.x;
    size.y = at.y;
    size.width = at.width;
    size.height = at.height;
    XSetWMNormalHints(display_, window_, &size);
    XWMHints hints{};
    hints.flags = InputHint;
    hints.input = takes_focus;
    XSetWMHints(display_, window_, &hints);
    XStoreName(display_, window_, "client");
    // Without this mask no press would be delivered here, and pressed() would stay false.
    XSelectInput(display_, window_, ButtonPressMask);
    XMapWindow(display_, window_);
    XSync(display_, False);
    const bool managed = wait_for([&] {
        const auto clients =
            x_.cardinal_property(DefaultRootWindow(x_.display()), "_NET_CLIENT_LIST", XA_WINDOW);
        XWindowAttributes attributes;
        return std::find(clients.begin(), clients.end(), static_cast<long>(window_)) !=
                   clients.end() &&
               XGetWindowAttributes(x_.display(), window_, &attributes) &&
               attributes.map_state == IsViewable;
    });
    if (!managed) {
        // The destructor does not run when a constructor throws, so the connection is closed here.
        XCloseDisplay(display_);
        throw std::runtime_error("the window manager did not map the client window");
    }
}

ClientWindow::~ClientWindow() {
    XCloseDisplay(display_);
}

void ClientWindow::move(int x, int y, bool flush) const {
    XMoveWindow(display_, window_, x, y);
    // Without the flush the request waits in Xlib's buffer, so several moves can go out together
    // at the next sync().
    if (flush) XFlush(display_);
}

void ClientWindow::sync() const {
    XSync(display_, False);
}

void ClientWindow::change_state(bool add, const char* first, const char* second) const {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window_;
    event.xclient.message_type = XInternAtom(display_, "_NET_WM_STATE", False);
    event.xclient.format = 32;
    // The layout is that of EWMH: 1 adds and 0 removes, then up to two atoms, then 1 for a request
    // from an ordinary application.
    event.xclient.data.l[0] = add ? 1 : 0;
    event.xclient.data.l[1] = static_cast<long>(XInternAtom(display_, first, False));
    event.xclient.data.l[2] = second ? static_cast<long>(XInternAtom(display_, second, False)) : 0;
    event.xclient.data.l[3] = 1;
    // Sent to the root window with these masks because that is where the window manager listens.
    XSendEvent(display_, DefaultRootWindow(display_), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XSync(display_, False);
}

bool ClientWindow::has_state(const char* name) const {
    const auto states = x_.atom_list_property(window_, "_NET_WM_STATE");
    return std::find(states.begin(), states.end(), name) != states.end();
}

void ClientWindow::minimise() const {
    XIconifyWindow(display_, window_, DefaultScreen(display_));
    XSync(display_, False);
}

void ClientWindow::close() const {
    XDestroyWindow(display_, window_);
    XSync(display_, False);
}

XSession::Geometry ClientWindow::frame() const {
    XSession::Geometry g = x_.geometry(window_);
    // Left, right, top, bottom.
    const auto extents = x_.cardinal_property(window_, "_NET_FRAME_EXTENTS", XA_CARDINAL);
    // A window at 100, 120 of 300x200 with extents 2, 2, 20, 2 gives a frame at 98, 100 of
    // 304x222. Without four extents the bare window is returned.
    if (extents.size() == 4) {
        g.x -= static_cast<int>(extents[0]);
        g.y -= static_cast<int>(extents[2]);
        g.width += static_cast<int>(extents[0] + extents[1]);
        g.height += static_cast<int>(extents[2] + extents[3]);
    }
    return g;
}

bool ClientWindow::pressed() const {
    XEvent event;
    // Brings in events the server has already sent. The check below takes the press off the queue,
    // so each press is reported once.
    XSync(display_, False);
    return XCheckTypedWindowEvent(display_, window_, ButtonPress, &event);
}

}  // namespace e2e

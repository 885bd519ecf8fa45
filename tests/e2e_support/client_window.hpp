#pragma once

// Another application's window on a test X server: one plain window of one
// colour on a connection of its own, placed, maximised, minimised and closed
// through the window manager as a program asks for it.

#include <X11/Xlib.h>

#include <cstdint>

#include "x_session.hpp"

namespace e2e {

class ClientWindow {
  public:
    // Where the window asks to be; the window manager puts it. Returns once
    // the window manager lists it and it is viewable (throws when it does
    // not within a generous time). Without takes_focus it asks never to
    // have the keyboard focus.
    ClientWindow(const XSession& x, const XSession::Geometry& at, uint32_t colour,
                 bool takes_focus = true);
    ~ClientWindow();
    ClientWindow(const ClientWindow&) = delete;
    ClientWindow& operator=(const ClientWindow&) = delete;

    Window id() const { return window_; }

    // Asks for the window at x, y, as a program moving its own window does.
    void move(int x, int y, bool flush = true) const;
    void sync() const;

    // Asks the window manager to add or remove up to two _NET_WM_STATE atoms.
    void change_state(bool add, const char* first, const char* second = nullptr) const;
    bool has_state(const char* name) const;
    void minimise() const;
    void close() const;

    // The window with the frame the window manager put round it, on the
    // screen.
    XSession::Geometry frame() const;

    // Whether a button press reached the window.
    bool pressed() const;

  private:
    const XSession& x_;
    Display* display_;
    Window window_ = 0;
};

}  // namespace e2e

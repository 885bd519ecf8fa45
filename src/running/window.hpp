#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ui/rect.hpp"

namespace running {

// One top-level window of another application, as the window system tells
// it: on X11 a client of the window manager, on Wayland a toplevel of the
// compositor.
struct Window {
    // The window system's name for it: the X11 window, or a number the
    // Wayland tracker gives each toplevel. Never reused while it lives.
    uint64_t id = 0;
    // Wayland's app_id, or the class of X11's WM_CLASS.
    std::string app_id;
    // The instance of X11's WM_CLASS; empty on Wayland.
    std::string instance;
    // The process that shows it, where the window system says (X11's
    // _NET_WM_PID), and that process's parents, nearest first, as far as
    // they could be read.
    std::optional<int> pid;
    std::vector<int> ancestors = {};
    bool active = false;
    // Minimised (X11: hidden or iconic).
    bool minimised = false;
    // Demands attention (X11: the state's attention flag or the urgency hint).
    bool attention = false;
    // How recently the window was on top: higher is more recent. Windows
    // arrive in the order they were opened, oldest first.
    uint32_t recency = 0;

    // Shown as an application's own window (a task bar would list it), which
    // running apps follow. Windows that are not (utility windows, windows
    // that skip the task bar) still count where windows cover the dock.
    bool listed = true;
    // Where the window and its frame are, where the window system says: in
    // the coordinates it gives monitors in (logical pixels on Wayland).
    std::optional<ui::PixelRect> area = std::nullopt;
    bool fullscreen = false;
    // On the desktop (workspace) being shown, or on every desktop.
    bool on_current_desktop = true;

    friend bool operator==(const Window&, const Window&) = default;
};

// What the dock asks of other applications' windows, by their ids.
class WindowRequests {
  public:
    virtual ~WindowRequests() = default;
    // Brings the window forward and gives it the focus, restoring it when
    // minimised. time is the server time of the press that asked for it
    // (X11), 0 when unknown.
    virtual void activate(uint64_t id, uint32_t time) = 0;
    // Minimises the window; a window system without minimised windows
    // ignores it.
    virtual void minimise(uint64_t id) = 0;
    // Asks the window to close, as its own close button does: the
    // application may ask first, or refuse. Never a kill.
    virtual void close(uint64_t id, uint32_t time) = 0;
};

}  // namespace running

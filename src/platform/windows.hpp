#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "running/window.hpp"
#include "running/x11_properties.hpp"

namespace platform {

// The top-level windows of other applications on the display the toolkit
// opened, followed as the window system announces changes (never polled),
// and the requests the dock makes of them (activate, minimise).
class WindowTracker : public running::WindowRequests {
  public:
    // The window's own icon nearest to size, where the window system has
    // one (X11's _NET_WM_ICON).
    virtual std::optional<running::IconPixels> icon(uint64_t /*id*/, uint32_t /*size*/) {
        return std::nullopt;
    }
};

// Gets every application window, in the order they were opened, each time
// any of them changed; at most once per turn of the event loop.
using WindowsChanged = std::function<void(std::vector<running::Window>)>;

// Starts following the windows: changed soon gets the windows open now,
// then every change. Nothing where the display offers no way to follow
// them (no EWMH window manager is not such a case: one may start later).
std::unique_ptr<WindowTracker> track_windows(WindowsChanged changed);

// Whether track_windows gives each window's area (X11).
bool windows_have_areas();

// Where other applications' windows are, where the window tracker does not
// say: on Wayland, from the compositor's own interface (sway's IPC).
// Dropping it stops following them.
class AreaTracker {
  public:
    virtual ~AreaTracker() = default;
};

// Starts following where the windows are: changed soon gets the windows
// open now, each with its area, whether it is fullscreen and whether it is
// on a workspace being shown, then every change, at most once per turn of
// the event loop. Nothing on X11, where track_windows gives the areas, and
// on compositors that tell no window's place.
std::unique_ptr<AreaTracker> track_window_areas(WindowsChanged changed);

}  // namespace platform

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

}  // namespace platform

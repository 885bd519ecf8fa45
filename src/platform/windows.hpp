#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "running/window.hpp"
#include "ui/image.hpp"

namespace platform {

// The top-level windows of other applications on the display the toolkit
// opened, followed as the window system announces changes (never polled),
// and the requests the dock makes of them (activate, minimise).
class WindowTracker : public running::WindowRequests {
  public:
    // The window's own icon nearest to size, where the window system has
    // one (X11's _NET_WM_ICON, else the icon pixmap of WM_HINTS).
    virtual std::optional<ui::Pixels> icon(uint64_t /*id*/, uint32_t /*size*/) {
        return std::nullopt;
    }
    // What the window system said that is not reported yet is reported at
    // once, rather than when the loop is next idle: a press is to act on the
    // windows as they are.
    virtual void report_now() {}
    // The window's title as it is now, cut to kMaxTitleBytes; nothing where
    // the window system gives none.
    virtual std::optional<std::string> title(uint64_t /*id*/) { return std::nullopt; }
};

// Titles are shown on one line in a menu: more of one than this is never
// read.
inline constexpr size_t kMaxTitleBytes = 1024;

// A title as another program gave it, fit to show: valid UTF-8 (each byte
// that is not becomes U+FFFD) cut to kMaxTitleBytes.
std::string shown_title(std::string_view given);

// Gets every application window, in the order they were opened, each time
// any of them changed; at most once per turn of the event loop.
using WindowsChanged = std::function<void(std::vector<running::Window>)>;

// Where other applications' windows are, where the window tracker does not
// say: on Wayland, from the compositor's own interface (sway's IPC). It
// reports the windows open, each with its area, whether it is fullscreen
// and whether it is on a workspace being shown, then every change, at most
// once per turn of the event loop. Dropping it stops following them.
class AreaTracker {
  public:
    virtual ~AreaTracker() = default;
};

}  // namespace platform

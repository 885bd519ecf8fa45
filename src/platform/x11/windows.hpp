#pragma once

#include <gdk/gdk.h>

#include <memory>

#include "platform/windows.hpp"

namespace platform::x11 {

// The windows an EWMH window manager lists as its clients, but for those
// that are not applications' (docks, menus, tooltips and the like, or ones
// that ask to stay off task bars). Without a window manager the list is
// empty until one starts.
std::unique_ptr<WindowTracker> track_windows(GdkDisplay* display, WindowsChanged changed);

}  // namespace platform::x11

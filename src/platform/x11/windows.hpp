#pragma once

#include <gdk/gdk.h>

#include <memory>

#include "platform/windows.hpp"
#include "platform/x11/events.hpp"

namespace platform::x11 {

// The windows an EWMH window manager lists as its clients, but for those
// that are not applications' (docks, menus, tooltips and the like, or ones
// that ask to stay off task bars). Without a window manager the list is
// empty until one starts.
// Its X events come through routes.
std::unique_ptr<WindowTracker> track_windows(GdkDisplay* display, WindowsChanged changed,
                                             EventRoutes& routes);

}  // namespace platform::x11

#pragma once

#include <gdk/gdk.h>

#include <memory>

#include "platform/windows.hpp"

namespace platform::wayland {

// Other clients' toplevels, from wlroots' foreign toplevel management (sway,
// wayfire, labwc, river, Hyprland); nothing where the compositor does not
// offer it. They are followed on a connection of the tracker's own to the
// compositor GDK's display is connected to, dispatched in the main loop: a
// compositor that cannot describe a window to it (an app id too long for
// the wire) closes that connection, not GDK's. While it is closed the
// tracker reports no windows and connects again, waiting longer each time.
std::unique_ptr<WindowTracker> track_toplevels(GdkDisplay* display, WindowsChanged changed);

}  // namespace platform::wayland

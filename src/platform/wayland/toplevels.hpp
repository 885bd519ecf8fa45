#pragma once

#include <gdk/gdk.h>

#include <memory>

#include "platform/windows.hpp"

namespace platform::wayland {

// Other clients' toplevels, from wlroots' foreign toplevel management (sway,
// wayfire, labwc, river, Hyprland); nothing where the compositor does not
// offer it. Its events come through GDK's own dispatch of the display, in
// the main loop.
std::unique_ptr<WindowTracker> track_toplevels(GdkDisplay* display, WindowsChanged changed);

}  // namespace platform::wayland

#pragma once

#include <gdk/gdk.h>

#include <memory>

#include "platform/shell.hpp"
#include "platform/x11/events.hpp"

namespace platform::x11 {

// A dock window on X11: a plain GDK window marked as a dock, whose events
// reach the shell through routes.
std::unique_ptr<Surface> open_window(Shell& shell, const WindowSettings& settings,
                                     EventRoutes& routes);

}  // namespace platform::x11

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

// A menu's window over parent's at rect, relative to parent's top-left
// corner: one the window manager leaves alone, holding the pointer and the
// keyboard once shown.
std::unique_ptr<Surface> open_popup(Shell& shell, Surface& parent, const ui::PixelRect& rect,
                                    EventRoutes& routes);

}  // namespace platform::x11

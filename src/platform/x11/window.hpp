#pragma once

#include <gdk/gdk.h>

#include <memory>

#include "platform/shell.hpp"

namespace platform::x11 {

bool is_display(GdkDisplay* display);

// Readies an X11 display for the dock before any window exists.
void prepare_display(GdkDisplay* display);

// The X screen's height: struts count from its bottom.
int screen_height(GdkDisplay* display);

// The dock window on X11: a plain GDK window marked as a dock, whose events
// go to the shell.
std::unique_ptr<Surface> open_window(Shell& shell, const WindowSettings& settings);

}  // namespace platform::x11

#pragma once

#include <gdk/gdk.h>

#include <memory>

#include "platform/platform.hpp"

namespace platform::x11 {

bool is_display(GdkDisplay* display);

// The backend of an X11 display, readied for the dock. through_xwayland:
// the display is a Wayland compositor's Xwayland, whose window list holds
// only X11 windows.
std::unique_ptr<Backend> make_backend(GdkDisplay* display, bool through_xwayland);

}  // namespace platform::x11

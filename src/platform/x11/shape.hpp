#pragma once

#include <gdk/gdkx.h>

#include "paint/render.hpp"

namespace platform::x11 {

// Sets a window's shape of kind (ShapeBounding or ShapeInput) to region, or
// removes it when there is none. Straight to the X server: through GDK every
// new shape would have the whole window drawn again.
void set_shape(Display* display, ::Window window, int kind, const paint::PixelRegion* region);

}  // namespace platform::x11

#pragma once

#include <gdk/gdk.h>

#include <memory>

#include "platform/platform.hpp"

namespace platform::wayland {

// The backend of a display that is not X11: on Wayland, layer-shell dock
// windows where the compositor offers it, wlroots' foreign toplevels, sway's
// window places and activation tokens; on any other display plain toolkit
// windows and nothing more.
std::unique_ptr<Backend> make_backend(GdkDisplay* display);

}  // namespace platform::wayland

#pragma once

#include <gdk/gdk.h>

#include <memory>

#include "platform/shell.hpp"

namespace platform::wayland {

// A dock window on Wayland: a toolkit window, which layer-shell needs, made
// a layer surface with layer_shell. On any other display that is not X11 it
// is the same plain toolkit window.
std::unique_ptr<Surface> open_window(Shell& shell, const WindowSettings& settings,
                                     bool layer_shell);

// A menu of parent's window at rect, relative to its top-left corner.
std::unique_ptr<Surface> open_popup(Shell& shell, Surface& parent, const ui::PixelRect& rect);

}  // namespace platform::wayland

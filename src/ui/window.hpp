#pragma once

#include <cairo.h>

#include <functional>
#include <string>

#include "ui/event.hpp"

namespace ui {

// Where the window goes and what it is called; whole pixels.
struct WindowSettings {
    std::string title;
    int x;
    int y;
    int width;
    int height;
};

// The program behind the window: every input event goes to update, in the
// order the window system reports them; draw paints a whole frame (the
// window's size in logical pixels) and is called after every update.
struct App {
    std::function<void(const Event&)> update;
    std::function<void(cairo_t*, int width, int height)> draw;
};

// Opens the dock window and runs the event loop until the window is closed.
// Returns false, having shown nothing, when there is no display to open it on.
bool run(const WindowSettings& settings, const App& app);

}  // namespace ui

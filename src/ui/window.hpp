#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/element.hpp"
#include "ui/event.hpp"
#include "startup.hpp"
#include "ui/style.hpp"

namespace ui {

// Where the window goes and what it is called; whole pixels.
struct WindowSettings {
    std::string title;
    int x;
    int y;
    int width;
    int height;
    // On Wayland the output the compositor is asked to show the window on,
    // by connector name; by default it chooses.
    std::optional<std::string> output = std::nullopt;
};

// The program behind the window: every input event goes to update, in the
// order the window system reports them. At most once per frame of the
// display after updates, the window shows view's tree laid out in it over
// background; only the pixels that changed are drawn again.
struct App {
    std::function<void(const Event&)> update;
    std::function<Element()> view;
    Color background;
    // Monitors were added, removed, moved or resized, or another one became
    // the primary one.
    std::function<void()> monitors_changed = [] {};
};

// From now on SIGTERM and SIGINT end the event loop as closing the window
// does; one that comes before the loop runs ends it as soon as it starts.
void quit_on_signals();

// Starts the toolkit on the display of the environment; false when there is
// none to open.
bool start_toolkit();

// The display's monitors; the toolkit has started.
std::vector<Monitor> monitors();

// Opens the dock window and runs the event loop until the window is closed.
// The toolkit has started.
void run(const WindowSettings& settings, const App& app);

// While run runs: moves the window and gives it a new size, and shows the
// app's view in it at that size from the next frame on.
void reshape(const WindowSettings& settings);

}  // namespace ui

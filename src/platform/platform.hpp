#pragma once

#include <glib.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/element.hpp"
#include "ui/event.hpp"
#include "ui/screen.hpp"
#include "ui/style.hpp"

// The window system as the dock uses it: the toolkit, the display's
// monitors, and one window that shows a view and reports input. X11 and
// Wayland each have their own backend; which one runs is chosen here, once,
// from the display the toolkit opened.
namespace platform {

// Where the window goes and what it is called; whole pixels.
struct WindowSettings {
    std::string title;
    int x;
    int y;
    int width;
    int height;
    // On Wayland the monitor (an index into monitors()) the compositor is
    // asked to show the window on; by default it chooses. On X11 the
    // position says where the window goes.
    std::optional<size_t> monitor = std::nullopt;
};

// The program behind the window: every input event goes to update, in the
// order the window system reports them. At most once per frame of the
// display after updates, the window shows view's tree laid out in it over
// background; only the pixels that changed are drawn again.
struct App {
    std::function<void(const ui::Event&)> update;
    std::function<ui::Element()> view;
    ui::Color background;
    // Monitors were added, removed, moved or resized, or another one became
    // the primary one: where the window goes now, or nothing to leave it.
    std::function<std::optional<WindowSettings>()> monitors_changed = [] { return std::nullopt; };
    // Whether the view moves by itself: while it does, tick gets the time
    // of each frame of the display (monotonic, milliseconds) before view.
    std::function<bool()> animating = [] { return false; };
    std::function<void(int64_t)> tick = [](int64_t) {};
};

// The dock's event loop. From its making on, SIGTERM and SIGINT end it as
// closing the window does; one that comes before it runs ends it as soon as
// it starts.
class EventLoop {
  public:
    EventLoop();
    ~EventLoop();
    EventLoop(const EventLoop&) = delete;
    EventLoop& operator=(const EventLoop&) = delete;

    // Runs until quit is called.
    void run();
    void quit();

  private:
    GMainLoop* loop_;
    std::vector<guint> signal_sources_;
};

// Starts the toolkit on the display of the environment; false when there is
// none to open.
bool start_toolkit();

// The display's monitors; the toolkit has started.
std::vector<Monitor> monitors();

struct Shell;

// The dock window, open from construction; the toolkit has started.
// Closing it ends the loop.
class Window {
  public:
    Window(const WindowSettings& settings, const App& app, EventLoop& loop);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Shows the window and runs the event loop until it ends.
    void run();

    // Moves the window and gives it a new size; the app's view is shown in
    // it at that size from the next frame on.
    void reshape(const WindowSettings& settings);

    // The app's state changed other than through the window's input: its
    // view is shown from the next frame on.
    void refresh();

  private:
    std::unique_ptr<Shell> shell_;
};

}  // namespace platform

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
    // Other windows keep clear of the strip this many pixels high along the
    // bottom of the window's monitor, from left to right (screen
    // coordinates, right excluded): X11's struts, Wayland's exclusive zone.
    struct Reserve {
        int height;
        int left;
        int right;
        friend bool operator==(const Reserve&, const Reserve&) = default;
    };
    std::optional<Reserve> reserve = std::nullopt;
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
    // Whether a compositor shows the window: told when the window opens and
    // on every change.
    std::function<void(bool)> composited = [](bool) {};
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

// How the toolkit started, or why it did not.
enum class ToolkitStart {
    // On the display of the environment.
    started,
    // The Wayland compositor has no layer-shell, so cannot be asked to place
    // a dock: the toolkit runs on the X display of DISPLAY, its Xwayland, for
    // this process only. Its window list then holds only X11 windows.
    through_xwayland,
    // No display to open, or the one named cannot be opened.
    no_display,
    // As through_xwayland, but the X display of DISPLAY cannot be opened.
    no_xwayland,
    // The Wayland compositor has no layer-shell and no X server is reachable
    // (DISPLAY unset or empty, or GDK_BACKEND leaves X11 out): nothing started.
    cannot_place,
};

// Starts the toolkit on the display of the environment. Where GDK would
// take Wayland (GDK_BACKEND unset, or naming wayland or "*" first), the
// compositor is asked first whether it offers layer-shell.
ToolkitStart start_toolkit();

// The display's monitors; the toolkit has started.
std::vector<Monitor> monitors();

// Where the screen ends at the bottom, where reserved space counts from it
// (X11's struts); nothing where it counts from each monitor's edge.
std::optional<int> screen_bottom();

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

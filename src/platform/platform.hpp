#pragma once

#include <glib.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/startup.hpp"
#include "platform/windows.hpp"
#include "ui/element.hpp"
#include "ui/event.hpp"
#include "ui/screen.hpp"
#include "ui/style.hpp"

// The window system as the dock uses it: the toolkit, and a backend for the
// display it opened (X11 or Wayland, chosen once, when the toolkit starts)
// that makes dock windows, follows other applications' windows and tells
// the monitors.
namespace platform {

// A stretch of the window's edge, from start to end (end excluded) along it
// in screen coordinates, where the pointer is kept from passing on to the
// monitor beyond: the edge lies between two monitors, and a hidden dock
// shows when the pointer rests on it.
struct PointerStop {
    int start;
    int end;
    friend bool operator==(const PointerStop&, const PointerStop&) = default;
};

// Where the window goes and what it is called.
struct WindowSettings {
    std::string title;
    ui::PixelRect rect;
    // On Wayland the monitor (an index into monitors()) the compositor is
    // asked to show the window on; by default it chooses. On X11 the
    // position says where the window goes.
    std::optional<size_t> monitor = std::nullopt;
    // The edge of the monitor the window stands on.
    ui::Edge edge = ui::Edge::bottom;
    // Other windows keep clear of this strip along that edge of the
    // window's monitor: X11's struts, Wayland's exclusive zone.
    std::optional<ui::Strip> reserve = std::nullopt;
    std::optional<PointerStop> pointer_stop = std::nullopt;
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
    // the primary one, or the compositor showed the window on another one
    // (shown_on, an index into the backend's monitors; nothing where the
    // window goes where it is put, or before the compositor said): where
    // the window goes now, or nothing to leave it.
    std::function<std::optional<WindowSettings>(std::optional<size_t> shown_on)>
        monitors_changed = [](std::optional<size_t>) { return std::nullopt; };
    // Whether the view moves by itself: while it does, tick gets the time
    // of each frame of the display (monotonic, milliseconds) before view.
    std::function<bool()> animating = [] { return false; };
    std::function<void(int64_t)> tick = [](int64_t) {};
    // Whether a compositor shows the window: told when the window opens and
    // on every change.
    std::function<void(bool)> composited = [](bool) {};
    // A popup was taken away by the window system (its hold on the pointer
    // broken, or the compositor dismissed it): it is to be closed.
    std::function<void()> dismissed = [] {};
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

struct Shell;
class Surface;

// What a backend offers besides dock windows.
struct Capabilities {
    // The compositor places the dock at an edge of the monitor asked for
    // (Wayland's layer-shell); elsewhere the window goes where it is put.
    bool layer_shell = false;
    // track_windows can follow every application's window. Not through
    // Xwayland, whose window list holds only X11 windows.
    bool window_list = false;
    // The windows track_windows reports come with their places (X11).
    bool window_areas = false;
    // Launches get an activation token of the compositor (Wayland).
    bool activation = false;
    // Reserved space counts from the screen's bottom (X11's struts), not
    // from the monitor's edge.
    bool struts = false;
    // The pointer can be stopped on an edge between monitors (X11's pointer
    // barriers, XFixes 5).
    bool pointer_stops = false;
    friend bool operator==(const Capabilities&, const Capabilities&) = default;
};

// Everything that differs between window systems, for the display the
// toolkit opened.
class Backend {
  public:
    virtual ~Backend() = default;
    virtual Capabilities capabilities() const = 0;
    // The display's monitors, named by their connectors.
    virtual std::vector<ui::Monitor> monitors() const = 0;
    // The whole screen, where reserved space counts from its edges (X11's
    // struts); else nothing.
    virtual std::optional<ui::PixelRect> screen_area() const { return std::nullopt; }
    // Starts following other applications' windows: changed soon gets the
    // windows open now, then every change. Nothing where the display offers
    // no way to follow them (no EWMH window manager is not such a case: one
    // may start later).
    virtual std::unique_ptr<WindowTracker> track_windows(WindowsChanged changed) = 0;
    // Starts following where the windows are where track_windows does not
    // say (sway's IPC); nothing elsewhere.
    virtual std::unique_ptr<AreaTracker> track_window_areas(WindowsChanged /*changed*/) {
        return nullptr;
    }
    // A startup notification for a launch (see begin_startup), and its end.
    virtual std::optional<Startup> begin_startup(const std::string& name,
                                                 const std::string& command_line,
                                                 uint32_t time) = 0;
    virtual void end_startup(const std::string& id) = 0;
    // The window-system half of a dock window whose other half is shell;
    // nothing from a backend that makes no windows (a stand-in's).
    virtual std::unique_ptr<Surface> open_surface(Shell& shell, const WindowSettings& settings);
    // The same for a popup of the window of parent at rect, relative to
    // that window's top-left corner (see Popup).
    virtual std::unique_ptr<Surface> open_popup(Shell& shell, Surface& parent,
                                                const ui::PixelRect& rect);
};

// Another backend's offer, passed on: what is to differ is overridden.
class ForwardingBackend : public Backend {
  public:
    explicit ForwardingBackend(Backend& to) : to_(to) {}
    Capabilities capabilities() const override { return to_.capabilities(); }
    std::vector<ui::Monitor> monitors() const override { return to_.monitors(); }
    std::optional<ui::PixelRect> screen_area() const override { return to_.screen_area(); }
    std::unique_ptr<WindowTracker> track_windows(WindowsChanged changed) override {
        return to_.track_windows(std::move(changed));
    }
    std::unique_ptr<AreaTracker> track_window_areas(WindowsChanged changed) override {
        return to_.track_window_areas(std::move(changed));
    }
    std::optional<Startup> begin_startup(const std::string& name, const std::string& command_line,
                                         uint32_t time) override {
        return to_.begin_startup(name, command_line, time);
    }
    void end_startup(const std::string& id) override { to_.end_startup(id); }
    std::unique_ptr<Surface> open_surface(Shell& shell, const WindowSettings& settings) override;
    std::unique_ptr<Surface> open_popup(Shell& shell, Surface& parent,
                                        const ui::PixelRect& rect) override;

  protected:
    Backend& forwarded() const { return to_; }

  private:
    Backend& to_;
};

// The toolkit as started: how, and on success the backend of its display.
struct Toolkit {
    ToolkitStart start;
    std::unique_ptr<Backend> backend;
    // The display opened is an X display (DISPLAY's, also through Xwayland).
    bool x11 = false;
};

// The display the toolkit tries first that the environment names
// (WAYLAND_DISPLAY or DISPLAY, in the order GDK_BACKEND gives), for
// messages; nothing when none is named.
std::optional<std::string> display_named();

// Starts the toolkit on the display of the environment. Where GDK would
// take Wayland (GDK_BACKEND unset, or naming wayland or "*" first), the
// compositor is asked first whether it offers layer-shell.
Toolkit start_toolkit();

// Tells changed, from the main loop, each time the display's monitors
// changed (one was added, removed, moved or resized), until dropped.
class MonitorWatch {
  public:
    explicit MonitorWatch(std::function<void()> changed);
    ~MonitorWatch();
    MonitorWatch(const MonitorWatch&) = delete;
    MonitorWatch& operator=(const MonitorWatch&) = delete;

  private:
    std::function<void()> changed_;
    gpointer screen_;
    gulong handler_;
};

// A menu of a dock window: a window of its own above every other, shown
// from its making until it is dropped, that holds the pointer and the
// keyboard meanwhile (X11's grabs; on Wayland a popup of the dock's
// surface, which the compositor dismisses on a press elsewhere). Its app
// gets its input: a press outside it comes with coordinates outside it.
class Popup {
  public:
    virtual ~Popup() = default;
};

// What the program asks of a dock window once it is open.
class DockWindow {
  public:
    virtual ~DockWindow() = default;
    // Moves the window and gives it a new size; the app's view is shown in
    // it at that size from the next frame on.
    virtual void reshape(const WindowSettings& settings) = 0;
    // The app's state changed other than through the window's input: its
    // view is shown from the next frame on.
    virtual void refresh() = 0;
    // A popup at rect, relative to the window's top-left corner, showing
    // app; nothing where none can be made.
    virtual std::unique_ptr<Popup> open_popup(const ui::PixelRect& /*rect*/, const App& /*app*/) {
        return nullptr;
    }
};

// A dock window, open from construction, with input of its own: events
// of other windows never reach it. Closing it ends the loop.
class Window : public DockWindow {
  public:
    Window(Backend& backend, const WindowSettings& settings, const App& app, EventLoop& loop);
    ~Window() override;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Shows the window; from then on it follows its screen and its frame
    // clock while the event loop runs.
    void show();
    // Hides it until it is shown again.
    void hide();

    void reshape(const WindowSettings& settings) override;
    void refresh() override;
    std::unique_ptr<Popup> open_popup(const ui::PixelRect& rect, const App& app) override;

  private:
    Backend& backend_;
    std::unique_ptr<Shell> shell_;
    // The handlers show connected, disconnected with the window.
    std::vector<std::pair<gpointer, gulong>> handlers_;
};

}  // namespace platform

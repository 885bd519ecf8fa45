// The running dock: start-up, the window and its loop, reloads, and the
// effects of update carried out.

#include "app/dock_app.hpp"

#include <glib-unix.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "app/effects.hpp"
#include "app/items.hpp"
#include "base/diag.hpp"
#include "config/config.hpp"
#include "dock/hide.hpp"
#include "dock/state.hpp"
#include "dock/theme.hpp"
#include "dock/view.hpp"
#include "platform/platform.hpp"
#include "platform/startup.hpp"
#include "platform/windows.hpp"
#include "system/instance.hpp"
#include "system/launch.hpp"
#include "system/watch.hpp"
#include "system/xrandr.hpp"

namespace {

// The dock once it runs: what it shows, the configuration it came from and
// where it is.
struct Dock {
    dock::DockState state;
    Config config;
    // The file the configuration came from, if any.
    std::optional<std::string> file;
    // The file the command line named, read instead of the search.
    std::optional<std::string> given;
    // The screen as measured at start; used while it shows one monitor.
    ScreenSize screen;
    std::vector<Monitor> monitors;
    // The window system's backend, from start-up on.
    std::unique_ptr<platform::Backend> backend;
    // Other applications' windows as last told, while running_apps is on.
    std::vector<running::Window> windows = {};
    // The apps shown after the configured items, by app id (show_unpinned).
    std::vector<std::string> unpinned = {};
};

// The window for the dock: on the monitor chosen among several, else on
// the whole screen; nothing when no window system can make one of that size
// (max_scale infinite, not a number or so large that the window would be
// taller than any window, icon_size so large that the same holds). report
// says that output names no monitor. The state and the configuration are
// the dock's, or those it is about to take.
std::optional<platform::WindowSettings> window_settings(const Dock& dock,
                                                        const dock::DockState& state,
                                                        const Config& config, bool report) {
    const MonitorChoice choice = choose_monitor(dock.monitors, config.output);
    if (choice.unknown_output && report) {
        diag("no monitor named \"" + *config.output + "\", using the primary monitor");
    }
    const dock::Geometry geometry = dock::geometry(state);
    std::optional<WindowRect> rect;
    if (choice.index) {
        const Monitor& monitor = dock.monitors[*choice.index];
        const ScreenSize size{static_cast<float>(monitor.width),
                              static_cast<float>(monitor.height)};
        rect = whole_pixels_on(dock::window_geometry(geometry, size), monitor);
    } else {
        rect = whole_pixels(dock::window_geometry(geometry, dock.screen), dock.screen);
    }
    if (!rect) return std::nullopt;
    // Only a monitor named in the configuration is asked of a compositor
    // that places the window itself.
    const bool named = config.output && !choice.unknown_output;
    platform::WindowSettings settings{
        std::string(dock::title(state)),    rect->x, rect->y, rect->width, rect->height,
        named ? choice.index : std::nullopt};
    // Space is kept only for a dock that never hides. X11's struts count
    // from the screen's bottom, which another monitor below would move.
    if (config.reserve_space && config.hide == Hide::never) {
        const auto bottom = dock.backend->screen_bottom();
        if (!bottom || *bottom == rect->y + rect->height) {
            const running::Area panel = dock::panel_on_screen(geometry, *rect);
            settings.reserve = {panel.height, panel.x, panel.x + panel.width};
        } else if (report) {
            diag(
                "the dock's monitor does not reach the bottom of the screen, so no space is "
                "reserved for it");
        }
    }
    return settings;
}

std::optional<platform::WindowSettings> window_settings(const Dock& dock, bool report) {
    return window_settings(dock, dock.state, dock.config, report);
}

// The display the environment names, for messages: WAYLAND_DISPLAY, which
// the toolkit tries first, else DISPLAY; nothing when neither is set.
std::optional<std::string> display_name() {
    for (const char* variable : {"WAYLAND_DISPLAY", "DISPLAY"}) {
        const char* value = std::getenv(variable);
        if (value && *value) return std::string(value);
    }
    return std::nullopt;
}

// The dock ready to show, or the exit status of a dock that will not.
using Started = std::variant<Dock, int>;

// xrandr runs while the configuration is read, the items resolved and the
// toolkit started: each takes tens of milliseconds.
Started start_up(const std::optional<std::string>& given) {
    PendingScreen measurement = start_measuring_screen();
    LoadedConfig loaded = load_config(given);
    Config& config = loaded.config;

    Resolved resolved = resolve_items(loaded);
    if (!resolved.fits || resolved.items.empty()) {
        finish_measuring_screen(measurement);
        if (resolved.fits) diag("no dock items configured, exiting");
        return 0;
    }

    platform::Toolkit started = platform::start_toolkit();
    const platform::ToolkitStart toolkit = started.start;
    const ScreenSize screen = finish_measuring_screen(measurement);
    // Each failure exits with 1, so that a session manager that restarts the
    // dock on failure tries again once the display is there.
    switch (toolkit) {
        case platform::ToolkitStart::started:
            break;
        case platform::ToolkitStart::through_xwayland:
            diag("this Wayland compositor has no layer-shell; running through Xwayland");
            config.running_apps = false;
            break;
        case platform::ToolkitStart::no_display:
        case platform::ToolkitStart::no_xwayland: {
            const char* x_display = std::getenv("DISPLAY");
            const auto name = toolkit == platform::ToolkitStart::no_xwayland && x_display
                                  ? std::optional<std::string>(x_display)
                                  : display_name();
            diag("cannot open the display" + (name ? " \"" + *name + "\"" : std::string()));
            return 1;
        }
        case platform::ToolkitStart::cannot_place:
            diag("this Wayland compositor cannot place a dock and no X server is reachable");
            return 1;
    }
    Dock dock{dock::make_state(std::move(resolved.items), config),
              std::move(config),
              loaded.file,
              given,
              screen,
              started.backend->monitors(),
              std::move(started.backend)};
    return dock;
}

// The files whose changes reload the dock: the one the command line named;
// else the user's dock.toml, and the system's while no user file takes its
// place.
std::vector<std::string> watched_files(const std::optional<std::string>& given,
                                       const std::optional<std::string>& file_in_use) {
    if (given) return {*given};
    std::vector<std::string> files{user_config_file()};
    if (file_in_use == kSystemConfigFile) files.emplace_back(kSystemConfigFile);
    return files;
}

// Reads the configuration again as start-up does and shows the new dock;
// keeps the dock as it is when the file cannot be used or gives no dock.
// What is to be done at once for the new dock's state.
dock::Effects reload(Dock& dock, FileWatch& watch, platform::Window& window) {
    const LoadedConfig loaded = load_config(dock.given);
    watch.watch(watched_files(dock.given, loaded.file));
    if (loaded.file && !loaded.from_file) return {};
    Resolved resolved = resolve_items(loaded);
    if (resolved.fits && resolved.items.empty()) {
        diag("no dock items configured, keeping the dock as it was");
        return {};
    }
    keep_icons(resolved.items, dock.state.items);
    Config config = loaded.config;
    if (!dock.backend->capabilities().window_list) config.running_apps = false;
    dock::Rebuilt rebuilt = dock::rebuild_state(dock.state, std::move(resolved.items), config);
    const auto settings =
        resolved.fits ? window_settings(dock, rebuilt.state, config, true) : std::nullopt;
    if (!settings) return {};
    dock.state = std::move(rebuilt.state);
    dock.config = std::move(config);
    dock.file = loaded.file;
    window.reshape(*settings);
    return std::move(rebuilt.effects);
}

// The monitors changed: the dock's place on them, when it has one.
std::optional<platform::WindowSettings> follow_monitors(Dock& dock) {
    dock.monitors = dock.backend->monitors();
    // One monitor left: the dock goes on it.
    if (dock.monitors.size() == 1) {
        dock.screen = {static_cast<float>(dock.monitors[0].width),
                       static_cast<float>(dock.monitors[0].height)};
    }
    return window_settings(dock, false);
}

// Startup notification as the display gives it.
class DisplayStartup : public StartupNotifier {
  public:
    explicit DisplayStartup(platform::Backend& backend) : backend_(backend) {}
    std::optional<StartupNotice> begin(const std::string& name, const std::string& command_line,
                                       uint32_t time) override {
        auto startup = backend_.begin_startup(name, command_line, time);
        if (!startup) return std::nullopt;
        return StartupNotice{std::move(startup->id), std::move(startup->environment)};
    }
    void end(const std::string& id) override { backend_.end_startup(id); }

  private:
    platform::Backend& backend_;
};

// The windows running apps follow: those shown as applications' own, without
// where they are, which changes far more often and matters only for hiding.
std::vector<running::Window> running_windows(const std::vector<running::Window>& windows) {
    std::vector<running::Window> result;
    for (const running::Window& window : windows) {
        if (!window.listed) continue;
        result.push_back(window);
        result.back().area.reset();
    }
    return result;
}

// The dock between its window and the rest of the system: update hears
// every message, and what it asks for is carried out. Other applications'
// windows are followed where running apps or hiding need them, and on X11
// always, for fullscreen windows; their list is first read once the dock's
// first frame is on its way.
class Program : public Timer {
  public:
    explicit Program(Dock& dock) : dock_(dock), startup_(*dock.backend) {
        launcher_.when_exited([this](pid_t pid) { handle(dock::ProcessEnded{pid}); });
    }
    ~Program() override {
        if (idle_) g_source_remove(idle_);
        stop();
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // The window that shows the dock: changes are shown there from now on.
    void show_in(platform::Window& window) {
        window_ = &window;
        follow();
    }

    // update with the message, then what it asks for carried out, and
    // update told of that in turn.
    void handle(const dock::DockMessage& message) { carry_out(dock::update(dock_.state, message)); }

    // Carries out effects, and what update asks for on hearing of them.
    void carry_out(dock::Effects effects) {
        while (!effects.empty()) {
            const Carriers carriers{launcher_, tracker_.get(), &startup_, monotonic_ms(), this};
            const auto heard = ::carry_out(effects, dock_.state, carriers);
            effects.clear();
            for (const dock::DockMessage& next : heard) {
                const dock::Effects more = dock::update(dock_.state, next);
                effects.insert(effects.end(), more.begin(), more.end());
            }
        }
        if (window_) window_->refresh();
    }

    // Starts or stops following other applications' windows as the
    // configuration now says, and tells a state that is new what it needs
    // to know of the display.
    void follow() {
        const Config& config = dock_.config;
        // Through Xwayland the X11 window list holds only X11 windows.
        const platform::Capabilities offered = dock_.backend->capabilities();
        const bool areas_known = offered.window_areas && offered.window_list;
        if (config.hide == Hide::windows && !areas_known) {
            if (!areas_) {
                areas_ = dock_.backend->track_window_areas(
                    [this](auto windows) { obstruct(std::move(windows)); });
            }
            if (!areas_) {
                if (!said_no_areas_) {
                    diag(
                        "this compositor does not tell where windows are; hide = \"windows\" "
                        "works as hide = \"auto\"");
                    said_no_areas_ = true;
                }
                dock_.state.visibility = dock::initial_visibility(
                    Hide::automatic, config.reveal_delay_ms, config.hide_delay_ms);
            }
        } else {
            areas_.reset();
        }
        handle(dock::Composited{composited_});
        if (!config.running_apps && !offered.window_areas) {
            tracker_.reset();
            dock_.windows.clear();
            return;
        }
        if (tracker_ || idle_) return;
        idle_ = g_idle_add(
            [](gpointer data) -> gboolean {
                auto& self = *static_cast<Program*>(data);
                self.idle_ = 0;
                self.tracker_ = self.dock_.backend->track_windows(
                    [&self](auto windows) { self.windows_changed(std::move(windows)); });
                return G_SOURCE_REMOVE;
            },
            this);
    }

    // The windows now, or after a reload the windows as last told.
    void windows_changed(std::vector<running::Window> windows) {
        if (dock_.backend->capabilities().window_areas) obstruct(windows);
        dock_.windows = std::move(windows);
        std::vector<running::Window> running;
        if (dock_.config.running_apps) running = running_windows(dock_.windows);
        if (running == running_ && !reloaded_) return;
        running_ = running;
        reloaded_ = false;
        show_unpinned();
        handle(dock::WindowsChanged{std::move(running)});
    }

    // The configuration was read again: the state is new, and effects are
    // what it asks for at once.
    void reloaded(dock::Effects effects) {
        carry_out(std::move(effects));
        reloaded_ = true;
        follow();
        panel_moved();
        windows_changed(dock_.windows);
    }

    // The panel has another place on the screen: what covers it there.
    void panel_moved() {
        obstructed_.reset();
        obstruct(std::vector<running::Window>(obstacles_));
    }

    // Whether a compositor shows the dock now.
    void composited(bool composited) {
        composited_ = composited;
        handle(dock::Composited{composited});
    }

    void start(int ms) override {
        stop();
        timer_ = g_timeout_add(
            static_cast<guint>(ms),
            [](gpointer data) -> gboolean {
                auto& self = *static_cast<Program*>(data);
                self.timer_ = 0;
                self.handle(dock::TimerFired{});
                return G_SOURCE_REMOVE;
            },
            this);
    }

    void stop() override {
        if (timer_) g_source_remove(timer_);
        timer_ = 0;
    }

  private:
    static int64_t monotonic_ms() { return g_get_monotonic_time() / 1000; }

    // Tells update when what covers the dock's resting panel changed.
    void obstruct(std::vector<running::Window> windows) {
        obstacles_ = std::move(windows);
        const auto settings = window_settings(dock_, false);
        if (!settings) return;
        const WindowRect rect{settings->x, settings->y, settings->width, settings->height};
        const dock::Obstructed now =
            dock::obstruction(obstacles_, dock::panel_on_screen(dock::geometry(dock_.state), rect));
        if (obstructed_ == now) return;
        obstructed_ = now;
        handle(now);
    }

    // With show_unpinned, the running apps that have no item of their own
    // come after the configured items; the window takes its new size as it
    // does on a reload.
    void show_unpinned() {
        dock::DockState& state = dock_.state;
        const std::span<const DockItem> pinned(state.items.data(), state.pinned);
        std::vector<running::Started> started;
        for (const dock::StartedProcess& p : state.started) started.push_back(p.process);
        std::vector<std::string> apps;
        if (dock_.config.running_apps && dock_.config.show_unpinned) {
            apps = running::unowned_apps(running_windows(dock_.windows), pinned, started);
        }
        if (apps.size() > kMaxUnpinned) apps.resize(kMaxUnpinned);
        if (apps == dock_.unpinned) return;

        std::vector<DockItem> items(pinned.begin(), pinned.end());
        for (const std::string& app : apps) {
            const auto shown = std::find(dock_.unpinned.begin(), dock_.unpinned.end(), app);
            if (shown != dock_.unpinned.end()) {
                items.push_back(state.items[state.pinned + (shown - dock_.unpinned.begin())]);
            } else {
                items.push_back(unpinned_item(app, dock_.config, window_icon(app)));
            }
            if (!dock::row_fits_a_window(dock_.config.icon_size, items.size())) {
                items.pop_back();
                break;
            }
        }
        dock::Rebuilt rebuilt =
            dock::rebuild_state(state, std::move(items), dock_.config, state.pinned);
        const auto settings = window_settings(dock_, rebuilt.state, dock_.config, false);
        if (!settings) return;
        dock_.unpinned.assign(
            apps.begin(),
            apps.begin() + static_cast<std::ptrdiff_t>(rebuilt.state.items.size() - state.pinned));
        dock_.state = std::move(rebuilt.state);
        if (window_) window_->reshape(*settings);
        carry_out(std::move(rebuilt.effects));
        panel_moved();
    }

    // The icon of the app's first window that has one of its own.
    std::optional<ui::Pixels> window_icon(const std::string& app) const {
        if (!tracker_) return std::nullopt;
        for (const running::Window& window : dock_.windows) {
            if (!window.listed || (window.app_id != app && window.instance != app)) continue;
            const auto icon = tracker_->icon(window.id, dock_.config.icon_size);
            if (!icon) continue;
            ui::Pixels pixels{icon->width, icon->height, {}};
            pixels.rgba.reserve(icon->argb.size() * 4);
            for (const uint32_t argb : icon->argb) {
                pixels.rgba.insert(
                    pixels.rgba.end(),
                    {static_cast<uint8_t>(argb >> 16), static_cast<uint8_t>(argb >> 8),
                     static_cast<uint8_t>(argb), static_cast<uint8_t>(argb >> 24)});
            }
            return pixels;
        }
        return std::nullopt;
    }

    // The most running apps shown beside the configured items.
    static constexpr size_t kMaxUnpinned = 32;

    Dock& dock_;
    // Connects to the session bus, if there is one, while the dock starts.
    Launcher launcher_;
    DisplayStartup startup_;
    std::unique_ptr<platform::WindowTracker> tracker_;
    std::unique_ptr<platform::AreaTracker> areas_;
    platform::Window* window_ = nullptr;
    guint idle_ = 0;
    guint timer_ = 0;
    bool composited_ = false;
    // What covers the panel as update was last told; nothing after the
    // state or the panel's place changed.
    std::optional<dock::Obstructed> obstructed_;
    // The windows that may cover the panel, as last told.
    std::vector<running::Window> obstacles_;
    // The windows running apps follow, as update was last told.
    std::vector<running::Window> running_;
    bool said_no_areas_ = false;
    // The next windows_changed tells update even of the same windows.
    bool reloaded_ = false;
};

gboolean on_hangup(gpointer data) {
    static_cast<std::function<void()>*>(data)->operator()();
    return G_SOURCE_CONTINUE;
}

}  // namespace

int run_dock(const std::optional<std::string>& config_file) {
    // Stopping the dock by signal is an orderly end, as closing its window is.
    platform::EventLoop loop;
    if (lock_this_display() == InstanceLock::busy) {
        diag("already running on this display");
        return 0;
    }
    Started started = start_up(config_file);
    if (const int* status = std::get_if<int>(&started)) return *status;
    Dock& dock = std::get<Dock>(started);
    // A window that cannot be made ends the dock as one that cannot be
    // opened does: silently, with exit status 0.
    const auto settings = window_settings(dock, true);
    if (!settings) return 0;

    Program program(dock);
    const platform::App app{
        [&program](const ui::Event& event) { program.handle(dock::Event{event}); },
        [&dock] { return dock::view(dock.state, dock.state.scales); },
        dock::theme(dock.state).palette.background,
        [&dock, &program] {
            auto moved = follow_monitors(dock);
            program.panel_moved();
            return moved;
        },
        [&dock] { return dock::animating(dock.state); },
        [&program](int64_t now_ms) { program.handle(dock::Tick{now_ms}); },
        [&program](bool composited) { program.composited(composited); },
    };
    platform::Window window(*dock.backend, *settings, app, loop);
    program.show_in(window);

    std::function<void()> reload_now;
    FileWatch watch([&] { reload_now(); });
    reload_now = [&] { program.reloaded(reload(dock, watch, window)); };
    watch.watch(watched_files(dock.given, dock.file));
    g_unix_signal_add(SIGHUP, on_hangup, &reload_now);

    window.show();
    loop.run();
    return 0;
}

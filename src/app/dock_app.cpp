// The running dock: start-up, the window and its loop, reloads; the real
// parts the program works through.

#include "app/dock_app.hpp"

#include <glib-unix.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/docks.hpp"
#include "app/items.hpp"
#include "base/diag.hpp"
#include "config/config.hpp"
#include "platform/platform.hpp"
#include "system/instance.hpp"
#include "system/launch.hpp"
#include "system/watch.hpp"
#include "system/xrandr.hpp"

namespace app {

namespace {

// A dock ready to show: the dock, the backend of its display, and where its
// configuration came from.
struct Ready {
    Dock dock;
    std::unique_ptr<platform::Backend> backend;
    // The kind of display the backend is of.
    sys::DisplayKind display;
    // The file the configuration came from, if any.
    std::optional<std::string> file;
};

// The dock ready to show, or the exit status of a dock that will not.
using Started = std::variant<Ready, int>;

// xrandr runs while the configuration is read, the items resolved and the
// toolkit started: each takes tens of milliseconds.
Started start_up(const std::optional<std::string>& given) {
    sys::PendingScreen measurement = sys::start_measuring_screen();
    config::LoadedConfig loaded = config::load_config(given);
    config::Config& config = loaded.config;

    Resolved resolved = resolve_items(loaded);
    if (resolved.items.empty()) {
        sys::finish_measuring_screen(measurement);
        base::diag("no dock items configured, exiting");
        return 0;
    }

    platform::Toolkit started = platform::start_toolkit();
    const platform::ToolkitStart toolkit = started.start;
    const ui::ScreenSize screen = sys::finish_measuring_screen(measurement);
    // Each failure exits with 1, so that a session manager that restarts the
    // dock on failure tries again once the display is there.
    switch (toolkit) {
        case platform::ToolkitStart::started:
            break;
        case platform::ToolkitStart::through_xwayland:
            base::diag("this Wayland compositor has no layer-shell; running through Xwayland");
            config.running_apps = false;
            break;
        case platform::ToolkitStart::no_display:
        case platform::ToolkitStart::no_xwayland: {
            const char* x_display = std::getenv("DISPLAY");
            const auto name = toolkit == platform::ToolkitStart::no_xwayland && x_display
                                  ? std::optional<std::string>(x_display)
                                  : platform::display_named();
            base::diag("cannot open the display" + (name ? " \"" + *name + "\"" : std::string()));
            return 1;
        }
        case platform::ToolkitStart::cannot_place:
            base::diag("this Wayland compositor cannot place a dock and no X server is reachable");
            return 1;
    }
    Screen where{screen, started.backend->monitors()};
    return Ready{{dock::make_state(std::move(resolved.items), config), std::move(config), where,
                  resolved.beyond},
                 std::move(started.backend),
                 started.x11 ? sys::DisplayKind::x11 : sys::DisplayKind::wayland,
                 loaded.file};
}

// The files whose changes reload the dock: the one the command line named;
// else the user's dock.toml, and the system's while no user file takes its
// place.
std::vector<std::string> watched_files(const std::optional<std::string>& given,
                                       const std::optional<std::string>& file_in_use) {
    if (given) return {*given};
    std::vector<std::string> files{config::user_config_file()};
    if (file_in_use == config::kSystemConfigFile) files.emplace_back(config::kSystemConfigFile);
    return files;
}

// Reads the configuration again as start-up does and has the program show
// it; keeps the dock as it is when the file cannot be used or gives no dock.
void reload(Docks& docks, const std::optional<std::string>& given, sys::FileWatch& watch) {
    const config::LoadedConfig loaded = config::load_config(given);
    watch.watch(watched_files(given, loaded.file));
    if (loaded.file && !loaded.from_file) return;
    Resolved resolved = resolve_items(loaded);
    if (resolved.items.empty()) {
        base::diag("no dock items configured, keeping the dock as it was");
        return;
    }
    docks.reload(std::move(resolved.items), loaded.config, resolved.beyond);
}

gboolean on_hangup(gpointer data) {
    static_cast<std::function<void()>*>(data)->operator()();
    return G_SOURCE_CONTINUE;
}

}  // namespace

int run_dock(const std::optional<std::string>& config_file) {
    // Stopping the dock by signal is an orderly end, as closing its window is.
    platform::EventLoop loop;
    Started started = start_up(config_file);
    if (const int* status = std::get_if<int>(&started)) return *status;
    Ready& ready = std::get<Ready>(started);
    platform::Backend& backend = *ready.backend;
    // Locked only once the display is open, so that one that cannot be opened
    // leaves no lock file behind.
    if (sys::lock_this_display(ready.display) == sys::InstanceLock::busy) {
        base::diag("already running on this display");
        return 0;
    }

    // Connects to the session bus, if there is one, while the dock starts.
    sys::ScopeLauncher launcher;
    // A window that cannot be made ends the dock as a display that cannot be
    // opened does.
    Docks docks(std::move(ready.dock), backend, launcher, loop);
    if (!docks.opened()) return 1;

    std::function<void()> reload_now;
    sys::FileWatch watch([&] { reload_now(); });
    reload_now = [&] { reload(docks, config_file, watch); };
    watch.watch(watched_files(config_file, ready.file));
    g_unix_signal_add(SIGHUP, on_hangup, &reload_now);

    docks.show();
    loop.run();
    return 0;
}

}  // namespace app

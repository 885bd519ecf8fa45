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
#include "app/item_changes.hpp"
#include "app/items.hpp"
#include "base/diag.hpp"
#include "base/files.hpp"
#include "config/config.hpp"
#include "config/save.hpp"
#include "platform/platform.hpp"
#include "system/instance.hpp"
#include "system/launch.hpp"
#include "system/watch.hpp"
#include "system/xrandr.hpp"

namespace app {

namespace {

// Where the dock's items came from, so that changes the user makes in the
// dock are written back there.
struct ItemsSource {
    // The file the command line named, if any.
    std::optional<std::string> given;
    // The file the configuration was chosen from, and whether it was read
    // from it (else it is the built-in one).
    std::optional<std::string> file;
    bool from_file = false;
    // The entries as the dock read them (those of the built-in
    // configuration under the names installed), and the one each configured
    // item came from.
    std::vector<config::AppEntry> read;
    std::vector<size_t> entries;
    // What the dock last wrote into the file, which its watch reports next.
    std::optional<std::string> written;

    // The entries are taken out of loaded: once resolved, the docks need
    // only the items (and a dock.toml may hold hundreds of thousands).
    void take(config::LoadedConfig& loaded, const Resolved& resolved) {
        file = loaded.file;
        from_file = loaded.from_file;
        read = std::move(loaded.config.app);
        loaded.config.app.clear();
        if (!from_file) {
            for (config::AppEntry& entry : read) entry = with_installed_name(entry);
        }
        entries = resolved.entries;
    }
};

// A dock ready to show: the dock, the backend of its display, and where its
// configuration came from.
struct Ready {
    Dock dock;
    std::unique_ptr<platform::Backend> backend;
    // The kind of display the backend is of.
    sys::DisplayKind display;
    ItemsSource source;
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
    ItemsSource source{given};
    source.take(loaded, resolved);
    return Ready{{dock::make_state(std::move(resolved.items), config), std::move(config), where,
                  resolved.beyond},
                 std::move(started.backend),
                 started.x11 ? sys::DisplayKind::x11 : sys::DisplayKind::wayland,
                 std::move(source)};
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

// The docks show the configuration loaded, as start-up would; they stay as
// they are when it gives no dock.
void show(Docks& docks, ItemsSource& source, config::LoadedConfig loaded) {
    Resolved resolved = resolve_items(loaded);
    if (resolved.items.empty()) {
        base::diag("no dock items configured, keeping the dock as it was");
        return;
    }
    source.take(loaded, resolved);
    docks.reload(std::move(resolved.items), loaded.config, resolved.beyond);
}

// Reads the configuration again as start-up does and has the program show
// it; keeps the dock as it is when the file cannot be used or gives no dock.
void reload(Docks& docks, ItemsSource& source, sys::FileWatch& watch) {
    config::LoadedConfig loaded = config::load_config(source.given);
    watch.watch(watched_files(source.given, loaded.file));
    if (loaded.file && !loaded.from_file) return;
    show(docks, source, std::move(loaded));
}

// Whether the configuration file holds what the dock wrote into it last:
// its watch then reports the dock's own write, which the dock shows already.
bool holds_own_write(const ItemsSource& source) {
    if (!source.written || !source.file) return false;
    const auto text = base::read_utf8_file(*source.file);
    const auto* read = std::get_if<std::string>(&text);
    return read && *read == *source.written;
}

// Writes a change of the items into the configuration file, and shows the
// file as written. The user's file, or the one the command line named; the
// first change with neither made yet starts the user's file from the system
// file or the built-in configuration.
void save(Docks& docks, ItemsSource& source, sys::FileWatch& watch, const ItemsChange& change) {
    const char* home = std::getenv("HOME");
    const auto path =
        config::save_path(source.given, home ? std::optional<std::string>(home) : std::nullopt);
    auto refused = [](const config::SaveRefusal& refusal) {
        base::diag("cannot save the dock's items: " + refusal.reason);
    };
    if (const auto* refusal = std::get_if<config::SaveRefusal>(&path)) return refused(*refusal);
    const std::string& file = std::get<std::string>(path);
    // A file that is not the one read, or one given that did not exist, is
    // made from what the dock shows; the one read is written as it is now.
    std::optional<config::SourceFile> when_new;
    if (source.file != file || !base::path_exists(file)) {
        when_new = config::SourceFile{source.from_file ? source.file : std::nullopt};
    }
    const auto saved = config::save_entries(
        file, when_new, source.read, changed_entries(source.read.size(), source.entries, change));
    if (const auto* refusal = std::get_if<config::SaveRefusal>(&saved)) return refused(*refusal);
    const std::string& text = std::get<std::string>(saved);
    auto parsed = config::parse_config(text);
    if (!std::holds_alternative<config::Config>(parsed)) return;
    source.written = text;
    watch.watch(watched_files(source.given, file));
    show(docks, source, {std::get<config::Config>(std::move(parsed)), file, true});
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

    ItemsSource& source = ready.source;
    std::function<void()> reload_now;
    sys::FileWatch watch([&] {
        if (!holds_own_write(source)) reload_now();
    });
    reload_now = [&] { reload(docks, source, watch); };
    watch.watch(watched_files(config_file, source.file));
    docks.change_items([&](const ItemsChange& change) { save(docks, source, watch, change); });
    g_unix_signal_add(SIGHUP, on_hangup, &reload_now);

    docks.show();
    loop.run();
    return 0;
}

}  // namespace app

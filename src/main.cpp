// The dock's start-up: configuration, screen, items, window, loop.

#include <fcntl.h>
#include <glib-unix.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <functional>
#include <string_view>
#include <vector>

#include "command_line.hpp"
#include "config.hpp"
#include "desktop.hpp"
#include "diag.hpp"
#include "dock/state.hpp"
#include "dock/theme.hpp"
#include "dock/view.hpp"
#include "instance.hpp"
#include "startup.hpp"
#include "ui/window.hpp"
#include "watch.hpp"

namespace {

// Standard streams that are not open get /dev/null, so that no file the dock
// opens later lands on descriptor 0, 1 or 2. A write to a pipe without a
// reader fails with an error instead of ending the dock.
void prepare_process() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) open("/dev/null", O_RDWR);
    }
    std::signal(SIGPIPE, SIG_IGN);
}

void write_out(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

// The configured entries as dock items, in order. Resolution stops early,
// with fits false, once the row fits no window: start-up cannot open one
// then, and a dock.toml of many thousands of entries would otherwise make an
// icon image for each of them first.
struct Resolved {
    std::vector<DockItem> items;
    bool fits = true;
};

Resolved resolve_items(const Config& config) {
    Resolved resolved;
    const IconQuery query{config.icon_size, config.max_scale, config.icon_theme};
    IconFileCache cache;
    for (const AppEntry& entry : config.app) {
        if (auto item = resolve_dock_item(entry, query, cache)) {
            resolved.items.push_back(std::move(*item));
            if (!row_fits_a_window(config.icon_size, resolved.items.size())) {
                resolved.fits = false;
                break;
            }
        }
    }
    return resolved;
}

dock::DockState make_state(std::vector<DockItem> items, const Config& config) {
    return dock::initial_state(std::move(items), config.icon_size, config.max_scale,
                               config.magnification);
}

// The window for the state on that screen; nothing when no window system can
// make one of that size (max_scale infinite, not a number or so large that
// the window would be taller than any window, icon_size so large that the
// same holds).
std::optional<WindowRect> window_for(const dock::DockState& state, const Config& config,
                                     ScreenSize screen) {
    const WindowGeometry geometry = window_geometry(config.icon_size, config.max_scale,
                                                    state.items.size(), screen, state.margin);
    return whole_pixels(geometry, screen);
}

// The dock once it runs: what it shows, the configuration it came from and
// where it is.
struct Dock {
    dock::DockState state;
    Config config;
    // The file the configuration came from, if any.
    std::optional<std::string> file;
    // The screen as measured at start; used while it shows one monitor.
    ScreenSize screen;
    std::vector<Monitor> monitors;
};

// The window for the dock: on the monitor chosen among several, else on
// the whole screen. report says that output names no monitor.
std::optional<ui::WindowSettings> window_settings(const Dock& dock, bool report) {
    const MonitorChoice choice = choose_monitor(dock.monitors, dock.config.output);
    if (choice.unknown_output && report) {
        diag("no monitor named \"" + *dock.config.output + "\", using the primary monitor");
    }
    std::optional<WindowRect> rect;
    if (choice.index) {
        const Monitor& monitor = dock.monitors[*choice.index];
        rect = whole_pixels_on(
            window_geometry(dock.config.icon_size, dock.config.max_scale, dock.state.items.size(),
                            {static_cast<float>(monitor.width), static_cast<float>(monitor.height)},
                            dock.state.margin),
            monitor);
    } else {
        rect = window_for(dock.state, dock.config, dock.screen);
    }
    if (!rect) return std::nullopt;
    return ui::WindowSettings{std::string(dock::title(dock.state)),
                              rect->x,
                              rect->y,
                              rect->width,
                              rect->height,
                              dock.config.output};
}

// xrandr runs while the configuration is read, the items resolved and the
// toolkit started: each takes tens of milliseconds.
std::optional<Dock> start_up() {
    PendingScreen measurement = start_measuring_screen();
    LoadedConfig loaded = load_config();
    Config& config = loaded.config;

    Resolved resolved = resolve_items(config);
    if (!resolved.fits || resolved.items.empty()) {
        finish_measuring_screen(measurement);
        if (resolved.fits) diag("no dock items configured, exiting");
        return std::nullopt;
    }

    dock::DockState state = make_state(std::move(resolved.items), config);
    const bool toolkit_started = ui::start_toolkit();
    const ScreenSize screen = finish_measuring_screen(measurement);
    if (!toolkit_started) return std::nullopt;
    return Dock{std::move(state), std::move(config), loaded.file, screen, ui::monitors()};
}

// The decoded icons of the items shown are kept for the items of a new
// configuration that show the same files.
void keep_icons(std::vector<DockItem>& items, const std::vector<DockItem>& shown) {
    for (DockItem& item : items) {
        const std::string* path = item.icon.path();
        if (!path) continue;
        for (const DockItem& old : shown) {
            if (old.icon.path() && *old.icon.path() == *path) {
                item.icon = old.icon;
                break;
            }
        }
    }
}

// The files whose changes reload the dock: the user's dock.toml, and the
// system's while no user file takes its place.
std::vector<std::string> watched_files(const std::optional<std::string>& file_in_use) {
    std::vector<std::string> files{user_config_file()};
    if (file_in_use == kSystemConfigFile) files.emplace_back(kSystemConfigFile);
    return files;
}

// Reads the configuration again as start-up does and shows the new dock;
// keeps the dock as it is when the file cannot be used or gives no dock.
void reload(Dock& dock, FileWatch& watch) {
    const LoadedConfig loaded = load_config();
    watch.watch(watched_files(loaded.file));
    if (loaded.file && !loaded.from_file) return;
    Resolved resolved = resolve_items(loaded.config);
    if (resolved.fits && resolved.items.empty()) {
        diag("no dock items configured, keeping the dock as it was");
        return;
    }
    keep_icons(resolved.items, dock.state.items);
    Dock next{make_state(std::move(resolved.items), loaded.config), loaded.config, loaded.file,
              dock.screen, dock.monitors};
    const auto settings = resolved.fits ? window_settings(next, true) : std::nullopt;
    if (!settings) return;
    dock = std::move(next);
    ui::reshape(*settings);
}

gboolean on_hangup(gpointer data) {
    static_cast<std::function<void()>*>(data)->operator()();
    return G_SOURCE_CONTINUE;
}

int run_dock() {
    // Stopping the dock by signal is an orderly end, as closing its window is.
    ui::quit_on_signals();
    if (lock_this_display() == InstanceLock::busy) {
        diag("already running on this display");
        return 0;
    }
    std::optional<Dock> started = start_up();
    if (!started) return 0;
    Dock& dock = *started;
    // A window that cannot be made ends the dock as one that cannot be
    // opened does: silently, with exit status 0.
    const auto settings = window_settings(dock, true);
    if (!settings) return 0;

    std::function<void()> reload_now;
    FileWatch watch([&] { reload_now(); });
    reload_now = [&] { reload(dock, watch); };
    watch.watch(watched_files(dock.file));
    g_unix_signal_add(SIGHUP, on_hangup, &reload_now);

    const ui::App app{
        [&dock](const ui::Event& event) { dock::update(dock.state, dock::Event{event}); },
        [&dock] { return dock::view(dock.state); },
        dock::theme(dock.state).palette.background,
        [&dock] {
            dock.monitors = ui::monitors();
            // One monitor left: the dock goes on it.
            if (dock.monitors.size() == 1) {
                dock.screen = {static_cast<float>(dock.monitors[0].width),
                               static_cast<float>(dock.monitors[0].height)};
            }
            if (const auto moved = window_settings(dock, false)) ui::reshape(*moved);
        },
    };
    ui::run(*settings, app);
    return 0;
}

// --check: the configuration and its items as start-up would make them, on
// standard output; 0 when the file (if any) was used and gives a dock.
int check() {
    const LoadedConfig loaded = load_config();
    Resolved resolved = resolve_items(loaded.config);
    if (resolved.fits && resolved.items.empty()) diag("no dock items configured, exiting");
    const dock::DockState state = make_state(std::move(resolved.items), loaded.config);
    const bool window_possible =
        resolved.fits && window_for(state, loaded.config, kFallbackScreen).has_value();
    write_out(check_report(loaded, state.items, window_possible));
    const bool config_failed = loaded.file && !loaded.from_file;
    return !config_failed && !state.items.empty() && window_possible ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    prepare_process();
    std::vector<std::string_view> arguments;
    for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);

    const CommandLine command = parse_command_line(arguments);
    switch (command.action) {
        case Action::run:
            return run_dock();
        case Action::check:
            return check();
        case Action::help:
            write_out(usage_text());
            return 0;
        case Action::version:
            write_out(version_text());
            return 0;
        case Action::unknown_option:
            diag("unknown option '" + command.unknown + "'");
            diag("try 'quorvel --help'");
            return 2;
    }
    return 2;
}

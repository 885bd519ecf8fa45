// The dock's start-up: configuration, screen, items, window, loop.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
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
    for (const AppEntry& entry : config.app) {
        if (auto item =
                resolve_dock_item(entry, config.icon_size, config.max_scale, config.icon_theme)) {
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

// Everything start-up hands to the interface loop.
struct Start {
    dock::DockState state;
    ui::WindowSettings window;
};

// xrandr runs while the configuration is read, the items resolved and the
// toolkit started: each takes tens of milliseconds.
std::optional<Start> start_up() {
    PendingScreen measurement = start_measuring_screen();
    const Config config = load_config().config;

    Resolved resolved = resolve_items(config);
    if (!resolved.fits || resolved.items.empty()) {
        finish_measuring_screen(measurement);
        if (resolved.fits) diag("no dock items configured, exiting");
        return std::nullopt;
    }

    dock::DockState state = make_state(std::move(resolved.items), config);
    const bool toolkit_started = ui::start_toolkit();
    const ScreenSize screen = finish_measuring_screen(measurement);
    // A window that cannot be made ends the dock as one that cannot be
    // opened does: silently, with exit status 0.
    const auto rect = window_for(state, config, screen);
    if (!toolkit_started || !rect) return std::nullopt;
    ui::WindowSettings window{std::string(dock::title(state)), rect->x, rect->y, rect->width,
                              rect->height};
    return Start{std::move(state), std::move(window)};
}

int run_dock() {
    // Stopping the dock by signal is an orderly end, as closing its window is.
    ui::quit_on_signals();
    if (lock_this_display() == InstanceLock::busy) {
        diag("already running on this display");
        return 0;
    }
    std::optional<Start> start = start_up();
    if (!start) return 0;

    dock::DockState& state = start->state;
    const ui::App app{
        [&state](const ui::Event& event) { dock::update(state, dock::Event{event}); },
        [&state] { return dock::view(state); },
        dock::theme(state).palette.background,
    };
    ui::run(start->window, app);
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

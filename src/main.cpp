// The dock's start-up: configuration, screen, items, window, loop.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "config.hpp"
#include "desktop.hpp"
#include "diag.hpp"
#include "dock/state.hpp"
#include "dock/theme.hpp"
#include "dock/view.hpp"
#include "startup.hpp"
#include "ui/render.hpp"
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

// Everything start-up hands to the interface loop.
struct Start {
    dock::DockState state;
    ui::WindowSettings window;
};

std::optional<Start> start_up() {
    Config config = load_config();
    const ScreenSize screen = measure_screen();

    std::vector<DockItem> items;
    for (const AppEntry& entry : config.app) {
        if (auto item = resolve_dock_item(entry, config.icon_size)) {
            items.push_back(std::move(*item));
            // Too many items for any window: start-up ends without one below
            // whatever follows, so the rest is not resolved. A dock.toml of
            // many thousands of entries would otherwise make an icon image
            // for each of them first.
            if (!row_fits_a_window(config.icon_size, items.size())) return std::nullopt;
        }
    }
    if (items.empty()) {
        diag("no dock items configured, exiting");
        return std::nullopt;
    }

    dock::DockState state = dock::initial_state(std::move(items), config.icon_size,
                                                config.max_scale, config.magnification);
    const WindowGeometry geometry = window_geometry(config.icon_size, config.max_scale,
                                                    state.items.size(), screen, state.margin);
    // A size no window system can make (max_scale infinite, not a number or
    // so large that the window would be taller than any window, icon_size so
    // large that the same holds) ends the dock as a window that cannot be
    // opened does: silently, with exit status 0.
    const auto rect = whole_pixels(geometry, screen);
    if (!rect) return std::nullopt;
    ui::WindowSettings window{std::string(dock::title(state)), rect->x, rect->y, rect->width,
                              rect->height};
    return Start{std::move(state), std::move(window)};
}

}  // namespace

int main() {
    prepare_process();
    std::optional<Start> start = start_up();
    if (!start) return 0;

    dock::DockState& state = start->state;
    const ui::App app{
        [&state](const ui::Event& event) { dock::update(state, dock::Event{event}); },
        [&state](cairo_t* cr, int width, int height) {
            ui::render(cr, dock::view(state), static_cast<float>(width), static_cast<float>(height),
                       dock::theme(state).palette.background);
        },
    };
    // Whether the window opened or not, every orderly end exits with 0.
    ui::run(start->window, app);
    return 0;
}

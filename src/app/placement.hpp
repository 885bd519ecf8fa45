#pragma once

#include <optional>
#include <string>
#include <vector>

#include "config/config.hpp"
#include "dock/geometry.hpp"
#include "dock/state.hpp"
#include "platform/platform.hpp"
#include "ui/screen.hpp"

namespace app {

// Where the dock can go: the screen as measured at start, used while it
// shows one monitor, and the monitors.
struct Screen {
    ui::ScreenSize size;
    std::vector<ui::Monitor> monitors;
    // The monitor a compositor that places the window itself showed it on,
    // once it said.
    std::optional<size_t> shown_on = std::nullopt;
};

// Where the dock goes on screen: on the monitor the compositor showed it on,
// else on the one output names, else on the primary one among several, else
// on the whole screen; and the monitor asked of a compositor that places the
// window itself, one the configuration names. report: says when output
// names no monitor.
struct Where {
    dock::Placement placement;
    std::optional<size_t> named_monitor;
};
Where where_on(const Screen& screen, const config::Config& config, bool report);

// The window for the dock with state and config; nothing when no window
// system can make one of that size (max_scale infinite, not a number or so
// large that the window would be taller than any window, icon_size so large
// that the same holds). Space is reserved only for a dock that never hides,
// and with struts (counted from the edges of screen_area) only when its
// monitor reaches the screen's edge the dock stands on. A dock that hides
// on an edge another monitor lies beyond asks for the pointer to be stopped
// there. report: says when output names no monitor, and when no space can
// be reserved.
std::optional<platform::WindowSettings> window_settings(
    const Screen& screen, const dock::DockState& state, const config::Config& config,
    const std::optional<ui::PixelRect>& screen_area, bool report);

// Why window_settings gives no window for config, for a line of its own:
// only a max_scale can make the window too large (or inverted) whatever
// the icons shrink to.
std::string no_window_for(const config::Config& config);

}  // namespace app

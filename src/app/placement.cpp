/*
 * Works out where the dock's window goes and what the platform is told along with it.
 * window_settings takes the edge and monitor area from where_on, lets the placement fit the window
 * and the panel into them, and then tests the result against the other monitors and the whole
 * screen. Monitor, window and panel rectangles are compared directly, so they have to share one
 * coordinate system. Nothing is kept between calls; report only decides whether problems are said.
 */
#include "app/placement.hpp"

#include <cmath>
#include <cstdio>

#include "base/diag.hpp"

namespace app {

Where where_on(const Screen& screen, const config::Config& config, bool report) {
    const ui::MonitorChoice choice = ui::choose_monitor(screen.monitors, config.output);
    if (choice.unknown_output && report) {
        base::diag("no monitor named \"" + *config.output + "\", using the primary monitor");
    }
    Where where;
    where.placement.edge = config.edge;
    // A valid shown_on wins over the configured choice for the area. An index past the monitors is
    // ignored, and without any monitor to use the whole screen serves as the area.
    if (screen.shown_on && *screen.shown_on < screen.monitors.size()) {
        where.placement.area = screen.monitors[*screen.shown_on].area();
    } else if (choice.index) {
        where.placement.area = screen.monitors[*choice.index].area();
    } else {
        where.placement.area = {0, 0, static_cast<int>(screen.size.width),
                                static_cast<int>(screen.size.height)};
    }
    // Set only when the configuration names an output that was found, and independent of shown_on:
    // the area may then be that of another monitor.
    if (config.output && !choice.unknown_output) where.named_monitor = choice.index;
    return where;
}

namespace {

// Whether the window, flush with its monitor's edge, is flush with that edge
// of area too.
bool reaches(ui::Edge edge, const ui::PixelRect& window, const ui::PixelRect& area) {
    switch (edge) {
        case ui::Edge::top:
            return window.y == area.y;
        case ui::Edge::left:
            return window.x == area.x;
        case ui::Edge::right:
            // Right edges are compared as sums: a window at x = 1800, 120 wide, reaches the right
            // of an area at 0, 1920 wide.
            return window.x + window.width == area.x + area.width;
        case ui::Edge::bottom:
            break;
    }
    return window.y + window.height == area.y + area.height;
}

// The stretch of the panel's edge past which the pointer would go on to
// another monitor: the panel's extent where one touches area beyond edge.
std::optional<platform::PointerStop> passage(const std::vector<ui::Monitor>& monitors,
                                             const ui::PixelRect& area, ui::Edge edge,
                                             const ui::PixelRect& panel) {
    // A dock on the left or right edge runs along y, one on the top or bottom along x; start, end,
    // from and to are all measured on that axis.
    const bool vertical = ui::is_vertical(edge);
    const int start = vertical ? panel.y : panel.x;
    const int end = start + (vertical ? panel.height : panel.width);
    for (const ui::Monitor& other : monitors) {
        const ui::PixelRect m = other.area();
        const bool touches = [&] {
            switch (edge) {
                case ui::Edge::top:
                    return m.y + m.height == area.y;
                case ui::Edge::left:
                    return m.x + m.width == area.x;
                case ui::Edge::right:
                    return m.x == area.x + area.width;
                case ui::Edge::bottom:
                    break;
            }
            return m.y == area.y + area.height;
        }();
        const int from = vertical ? m.y : m.x;
        const int to = from + (vertical ? m.height : m.width);
        // Ranges are half-open, so meeting at a corner is no passage: a panel from 600 to 1320 and
        // a monitor starting at 1320 do not overlap. On an overlap the stop covers the whole
        // panel, not just the shared part.
        if (touches && from < end && start < to) return platform::PointerStop{start, end};
    }
    return std::nullopt;
}

const char* edge_name(ui::Edge edge) {
    switch (edge) {
        case ui::Edge::top:
            return "top";
        case ui::Edge::left:
            return "left";
        case ui::Edge::right:
            return "right";
        case ui::Edge::bottom:
            break;
    }
    return "bottom";
}

}  // namespace

std::optional<platform::WindowSettings> window_settings(
    const Screen& screen, const dock::DockState& state, const config::Config& config,
    const std::optional<ui::PixelRect>& screen_area, bool report) {
    const Where where = where_on(screen, config, report);
    const dock::Geometry geometry = dock::geometry(state);
    const auto rect = where.placement.window(geometry);
    if (!rect) return std::nullopt;
    platform::WindowSettings settings{std::string(dock::title(state)), *rect, where.named_monitor,
                                      where.placement.edge};
    const ui::PixelRect panel = where.placement.panel(geometry, *rect);
    // A pointer stop is set only for a dock that hides and a reserve only for one that never does,
    // so the settings never hold both.
    if (config.hide != config::Hide::never) {
        settings.pointer_stop =
            passage(screen.monitors, where.placement.area, where.placement.edge, panel);
    }
    // X11's struts count from the screen's edge, which another monitor
    // beyond would move.
    if (config.reserve_space && config.hide == config::Hide::never) {
        // An unknown screen area counts as reached. With two monitors 1080 high, one above the
        // other, a bottom dock on the upper one ends at 1080 while the screen ends at 2160, so
        // nothing is reserved.
        if (!screen_area || reaches(where.placement.edge, *rect, *screen_area)) {
            settings.reserve = where.placement.reserve(panel);
        } else if (report) {
            base::diag(std::string("the dock's monitor does not reach the ") +
                       edge_name(where.placement.edge) +
                       " of the screen, so no space is reserved for it");
        }
    }
    return settings;
}

std::string no_window_for(const config::Config& config) {
    // NaN keeps this fixed text, because printf may write it with a sign.
    char scale[32] = "nan";
    if (!std::isnan(config.max_scale)) {
        std::snprintf(scale, sizeof scale, "%g", static_cast<double>(config.max_scale));
    }
    return std::string("no window can hold the dock with max_scale = ") + scale;
}

}  // namespace app

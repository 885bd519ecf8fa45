#include "app/placement.hpp"

#include "base/diag.hpp"
#include "dock/hide.hpp"

std::optional<platform::WindowSettings> window_settings(const Screen& screen,
                                                        const dock::DockState& state,
                                                        const Config& config,
                                                        std::optional<int> screen_bottom,
                                                        bool report) {
    const MonitorChoice choice = choose_monitor(screen.monitors, config.output);
    if (choice.unknown_output && report) {
        diag("no monitor named \"" + *config.output + "\", using the primary monitor");
    }
    const dock::Geometry geometry = dock::geometry(state);
    std::optional<WindowRect> rect;
    if (choice.index) {
        const Monitor& monitor = screen.monitors[*choice.index];
        const ScreenSize size{static_cast<float>(monitor.width),
                              static_cast<float>(monitor.height)};
        rect = whole_pixels_on(dock::window_geometry(geometry, size), monitor);
    } else {
        rect = whole_pixels(dock::window_geometry(geometry, screen.size), screen.size);
    }
    if (!rect) return std::nullopt;
    // Only a monitor named in the configuration is asked of a compositor
    // that places the window itself.
    const bool named = config.output && !choice.unknown_output;
    platform::WindowSettings settings{
        std::string(dock::title(state)),    rect->x, rect->y, rect->width, rect->height,
        named ? choice.index : std::nullopt};
    // X11's struts count from the screen's bottom, which another monitor
    // below would move.
    if (config.reserve_space && config.hide == Hide::never) {
        if (!screen_bottom || *screen_bottom == rect->y + rect->height) {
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

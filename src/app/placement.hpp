#pragma once

#include <optional>
#include <vector>

#include "config/config.hpp"
#include "dock/state.hpp"
#include "platform/platform.hpp"
#include "ui/screen.hpp"

// Where the dock can go: the screen as measured at start, used while it
// shows one monitor, and the monitors.
struct Screen {
    ScreenSize size;
    std::vector<Monitor> monitors;
};

// The window for the dock with state and config: on the monitor chosen
// among several, else on the whole screen; nothing when no window system
// can make one of that size (max_scale infinite, not a number or so large
// that the window would be taller than any window, icon_size so large that
// the same holds). Space is reserved only for a dock that never hides, and
// with struts (screen_bottom, where they count from) only when its monitor
// reaches the screen's bottom. report: says that output names no monitor,
// and that no space can be reserved.
std::optional<platform::WindowSettings> window_settings(const Screen& screen,
                                                        const dock::DockState& state,
                                                        const Config& config,
                                                        std::optional<int> screen_bottom,
                                                        bool report);

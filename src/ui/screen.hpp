#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// Where a window goes on the display: the screen, its monitors and the
// window's rectangle in whole pixels. Plain records, independent of any
// window system.

// Screen size in pixels of the X screen (all monitors together).
struct ScreenSize {
    float width;
    float height;
};

// Size used when the screen cannot be measured.
inline constexpr ScreenSize kFallbackScreen{1024.0f, 768.0f};

// The dock window in logical pixels, bottom centre of the screen.
struct WindowGeometry {
    float x;
    float y;
    float width;
    float height;
};

// X11 window sizes and positions are 16-bit: no window system makes a
// larger window.
inline constexpr int kLargestWindowSide = 32767;

// The window in whole pixels: the size rounded up so nothing drawn is cut,
// centred, and the bottom edge exactly on the screen's bottom edge; nothing
// when it is a window no window system can make (not finite, empty, inverted
// or beyond kLargestWindowSide).
struct WindowRect {
    int x;
    int y;
    int width;
    int height;
};
std::optional<WindowRect> whole_pixels(const WindowGeometry& geometry, ScreenSize screen);

// One monitor of the display, in screen pixels; name is its connector, such
// as "HDMI-1".
struct Monitor {
    std::string name;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool primary = false;
};

// The monitor the dock goes on: the one named output; else, with several
// monitors, the primary one (the first when none is). Nothing with one
// monitor or none: the dock then goes on the whole screen.
struct MonitorChoice {
    std::optional<size_t> index;
    // output names no monitor.
    bool unknown_output = false;
};
MonitorChoice choose_monitor(const std::vector<Monitor>& monitors,
                             const std::optional<std::string>& output);

// The window on a monitor: whole_pixels on a screen of the monitor's size,
// moved to where the monitor is.
std::optional<WindowRect> whole_pixels_on(const WindowGeometry& geometry, const Monitor& monitor);

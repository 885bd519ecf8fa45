#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Screen size in pixels of the X screen (all monitors together).
struct ScreenSize {
    float width;
    float height;
};

// Size used when the screen cannot be measured.
inline constexpr ScreenSize kFallbackScreen{1024.0f, 768.0f};

// xrandr's real output is a few KiB and comes within tens of milliseconds;
// one that hangs or writes without end must not hold up or flood the dock.
inline constexpr size_t kXrandrOutputLimit = 64 * 1024;
inline constexpr int kXrandrTimeoutMs = 2000;

// A measurement under way: xrandr started and not yet read, so that
// start-up can go on while it runs. No process when it could not start.
struct PendingScreen {
    int pid = -1;
    int output = -1;  // read end of its standard output
    int64_t deadline_ms = 0;  // on the monotonic clock
};

// Starts "program --current", found through PATH, with standard input empty
// and standard error discarded.
PendingScreen start_measuring_screen(const char* program = "xrandr",
                                     int timeout_ms = kXrandrTimeoutMs);

// Reads at most kXrandrOutputLimit bytes of its output until it ends or the
// deadline passes, and reaps it, killing it when it is not done by then or
// has written up to the limit. The screen size from what was read; the
// fallback when it could not run, said nothing usable or ran out of time.
ScreenSize finish_measuring_screen(PendingScreen& pending);

// The screen size from xrandr's output: the first line that starts with
// "Screen", contains "current" and has an "x" after it decides; nothing when
// no line decides or its numbers do not parse.
std::optional<ScreenSize> parse_xrandr_output(std::string_view output);

// The dock window in logical pixels, bottom centre of the screen.
struct WindowGeometry {
    float x;
    float y;
    float width;
    float height;
};

// The window holds the resting row (icons, 6 between them, 14 on each side)
// with margin on both sides for magnified icons and, above the row at full
// magnification with 8 above and below it, a band of 50 for the hover label.
// Nothing is clamped.
WindowGeometry window_geometry(uint16_t icon_size, float max_scale, size_t item_count,
                               ScreenSize screen, float margin);

// X11 window sizes and positions are 16-bit: no window system makes a
// larger window.
inline constexpr int kLargestWindowSide = 32767;

// Whether the resting row of item_count icons fits into the widest window
// there can be. The row only grows with each further item, so once it does
// not fit no window can be made, whatever else is configured.
bool row_fits_a_window(uint16_t icon_size, size_t item_count);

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

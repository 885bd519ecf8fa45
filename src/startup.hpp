#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

// Screen size in pixels of the X screen (all monitors together).
struct ScreenSize {
    float width;
    float height;
};

// Size used when the screen cannot be measured.
inline constexpr ScreenSize kFallbackScreen{1024.0f, 768.0f};

// Runs "xrandr --current" and reads the screen size from its output; the
// fallback when it cannot be run or says nothing usable.
ScreenSize measure_screen();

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

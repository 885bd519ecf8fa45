#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "ui/rect.hpp"

namespace ui {

// The display a window goes on: the screen and its monitors. Plain records,
// independent of any window system.

// Screen size in pixels of the X screen (all monitors together).
struct ScreenSize {
    float width;
    float height;
};

// Size used when the screen cannot be measured.
inline constexpr ScreenSize kFallbackScreen{1024.0f, 768.0f};

// X11 window sizes and positions are 16-bit: no window system makes a
// larger window.
inline constexpr int kLargestWindowSide = 32767;

// An edge of a monitor or of the screen.
enum class Edge { bottom, top, left, right };

// Whether the edge runs from top to bottom.
constexpr bool is_vertical(Edge edge) {
    return edge == Edge::left || edge == Edge::right;
}

// A strip along a screen edge that other windows keep clear of: this thick
// from the edge, from start to end along it (end excluded), in screen
// coordinates.
struct Strip {
    int thickness;
    int start;
    int end;
    friend bool operator==(const Strip&, const Strip&) = default;
};

// One monitor of the display, in screen pixels; name is its connector, such
// as "HDMI-1".
struct Monitor {
    std::string name;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool primary = false;

    ui::PixelRect area() const { return {x, y, width, height}; }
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

}  // namespace ui

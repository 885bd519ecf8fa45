#pragma once

#include <cstdint>
#include <variant>

namespace ui {

// Input events of the dock window, independent of the window system.
// Positions are logical pixels relative to the window's top-left corner.

struct PointerMoved {
    float x;
    float y;
};

struct PointerLeft {};

enum class Button { primary, middle, secondary, other };

struct ButtonPressed {
    Button button;
    // The window system's time of the press (X11 server time), 0 when it
    // gives none; requests made for the press carry it.
    uint32_t time = 0;
};

// Everything else the window reports: entering, releases, wheel, keys.
struct OtherEvent {};

using Event = std::variant<PointerMoved, PointerLeft, ButtonPressed, OtherEvent>;

}  // namespace ui

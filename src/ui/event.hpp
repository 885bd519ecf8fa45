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

// The pointer came into the window, here. A hidden dock's edge line takes
// it as the start of a rest, since a pointer pushed straight onto the edge
// may move no further; elsewhere it does nothing by itself.
struct PointerEntered {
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

// Everything else the window reports: releases, wheel, keys.
struct OtherEvent {};

using Event = std::variant<PointerMoved, PointerEntered, PointerLeft, ButtonPressed, OtherEvent>;

}  // namespace ui

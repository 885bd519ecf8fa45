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

struct ButtonReleased {
    Button button;
    uint32_t time = 0;
};

// The keys a menu is worked with; every other key is other.
enum class Key { up, down, home, end, enter, escape, other };

struct KeyPressed {
    Key key;
    uint32_t time = 0;
};

// Everything else the window reports: the wheel, a double click's second
// press.
struct OtherEvent {};

using Event = std::variant<PointerMoved, PointerEntered, PointerLeft, ButtonPressed, ButtonReleased,
                           KeyPressed, OtherEvent>;

}  // namespace ui

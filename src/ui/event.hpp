#pragma once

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
};

// Everything else the window reports: entering, releases, wheel, keys.
struct OtherEvent {};

using Event = std::variant<PointerMoved, PointerLeft, ButtonPressed, OtherEvent>;

}  // namespace ui

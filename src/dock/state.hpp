#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "item.hpp"
#include "ui/event.hpp"

namespace dock {

// Everything the dock window shows. items, the settings and the margin never
// change once the state is built; pointer_x means something only while
// pointer_inside is true; hovered, when set, indexes items.
struct DockState {
    std::optional<size_t> hovered;
    std::vector<DockItem> items;
    float pointer_x = -1000.0f;
    float icon_size = 48.0f;
    float max_scale = 1.67f;
    bool pointer_inside = false;
    bool magnification = true;
    // Room between the window's left edge and the resting panel, left free
    // (as on the right) for the panel to grow into when icons magnify.
    float margin = 0.0f;
};

// The dock's single message: one input event of its window.
struct Event {
    ui::Event event;
};
using DockMessage = std::variant<Event>;

// The state at start: no pointer seen yet, and the margin that the items'
// magnification needs.
DockState initial_state(std::vector<DockItem> items, uint16_t icon_size, float max_scale,
                        bool magnification);

// The window title, whatever the state.
std::string_view title(const DockState& state);

// Starts an item's application; update calls it for a primary press over an
// icon. Tests pass their own to observe launches without starting programs.
using Launcher = std::function<void(const DockItem&)>;

// Applies one message: pointer movement tracks the hover, leaving clears it,
// a primary press over an icon launches it. Everything else changes nothing.
void update(DockState& state, const DockMessage& message, const Launcher& launcher);
void update(DockState& state, const DockMessage& message);

}  // namespace dock

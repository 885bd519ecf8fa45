#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "catalogue/item.hpp"
#include "dock/geometry.hpp"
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
    // Each item's scale for the pointer as update last saw it (item_scales),
    // kept so that a movement computes them once for the hit test and the
    // view. Empty or short: the items not covered rest at 1.0.
    std::vector<float> scales;
};

// The dock's single message: one input event of its window.
struct Event {
    ui::Event event;
};
using DockMessage = std::variant<Event>;

// What update asks the program to do beyond changing the state; update
// itself starts nothing and touches no window.
struct Launch {
    size_t item;  // index into the state's items
    friend bool operator==(const Launch&, const Launch&) = default;
};
using Effect = std::variant<Launch>;
using Effects = std::vector<Effect>;

// The state at start: no pointer seen yet, and the margin that the items'
// magnification needs.
DockState initial_state(std::vector<DockItem> items, uint16_t icon_size, float max_scale,
                        bool magnification);

// The measures of the dock the state shows.
Geometry geometry(const DockState& state);

// The window title, whatever the state.
std::string_view title(const DockState& state);

// Applies one message: pointer movement tracks the hover and the scales,
// leaving clears them, a primary press over an icon asks for its
// application to be launched. Everything else changes nothing.
Effects update(DockState& state, const DockMessage& message);

}  // namespace dock

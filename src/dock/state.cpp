#include "dock/state.hpp"

#include <cmath>

#include "dock/magnify.hpp"

namespace dock {

namespace {

// The first item whose hit range holds the pointer. Ranges are measured from
// the resting centres and widen with each icon's scale, so neighbours overlap
// under magnification and the lower index wins.
std::optional<size_t> hit_test(const DockState& state) {
    const Geometry measures = geometry(state);
    for (size_t i = 0; i < state.items.size(); ++i) {
        const float scale = i < state.scales.size() ? state.scales[i] : 1.0f;
        if (std::fabs(state.pointer_x - measures.resting_center(i)) <
            measures.hit_half_width(scale)) {
            return i;
        }
    }
    return std::nullopt;
}

Effects on_event(DockState& state, const ui::Event& event) {
    if (const auto* moved = std::get_if<ui::PointerMoved>(&event)) {
        state.pointer_x = moved->x;
        state.pointer_inside = geometry(state).in_zone(moved->x, moved->y);
        state.scales = item_scales(state);
        state.hovered = state.pointer_inside ? hit_test(state) : std::nullopt;
    } else if (std::holds_alternative<ui::PointerLeft>(event)) {
        state.pointer_inside = false;
        state.scales = item_scales(state);
        state.hovered.reset();
    } else if (const auto* pressed = std::get_if<ui::ButtonPressed>(&event)) {
        if (pressed->button == ui::Button::primary && state.hovered &&
            *state.hovered < state.items.size()) {
            return {Launch{*state.hovered}};
        }
    }
    return {};
}

}  // namespace

DockState initial_state(std::vector<DockItem> items, uint16_t icon_size, float max_scale,
                        bool magnification) {
    DockState state;
    state.items = std::move(items);
    state.icon_size = static_cast<float>(icon_size);
    state.max_scale = max_scale;
    state.magnification = magnification;
    state.margin =
        magnification_margin(state.items.size(), state.icon_size, max_scale, magnification);
    state.scales = item_scales(state);
    return state;
}

Geometry geometry(const DockState& state) {
    return {state.icon_size, state.max_scale, state.items.size(), state.margin};
}

std::string_view title(const DockState&) {
    return "Quorvel";
}

Effects update(DockState& state, const DockMessage& message) {
    return on_event(state, std::get<Event>(message).event);
}

}  // namespace dock

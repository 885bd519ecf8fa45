#include "dock/state.hpp"

#include <cmath>

#include "dock/magnify.hpp"
#include "launch.hpp"

namespace dock {

namespace {

// The first item whose hit range holds the pointer. Ranges are measured from
// the resting centres and widen with each icon's scale, so neighbours overlap
// under magnification and the lower index wins.
std::optional<size_t> hit_test(const DockState& state) {
    const std::vector<float> centers = item_centers(state);
    const std::vector<float> scales = item_scales(state);
    const size_t n = std::min(centers.size(), scales.size());
    for (size_t i = 0; i < n; ++i) {
        const float half_width = scales[i] * state.icon_size * 0.5f + 3.0f;
        if (std::fabs(state.pointer_x - centers[i]) < half_width) return i;
    }
    return std::nullopt;
}

void on_event(DockState& state, const ui::Event& event, const Launcher& launcher) {
    if (const auto* moved = std::get_if<ui::PointerMoved>(&event)) {
        state.pointer_x = moved->x;
        const float zone_bottom = state.icon_size * state.max_scale + 16.0f + 50.0f;
        // Every comparison with NaN is false: such a position is outside.
        state.pointer_inside = moved->x >= 0.0f && moved->y >= 0.0f && moved->y <= zone_bottom;
        state.hovered = state.pointer_inside ? hit_test(state) : std::nullopt;
    } else if (std::holds_alternative<ui::PointerLeft>(event)) {
        state.pointer_inside = false;
        state.hovered.reset();
    } else if (const auto* pressed = std::get_if<ui::ButtonPressed>(&event)) {
        if (pressed->button == ui::Button::primary && state.hovered &&
            *state.hovered < state.items.size()) {
            launcher(state.items[*state.hovered]);
        }
    }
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
    return state;
}

std::string_view title(const DockState&) {
    return "Quorvel";
}

void update(DockState& state, const DockMessage& message, const Launcher& launcher) {
    on_event(state, std::get<Event>(message).event, launcher);
}

void update(DockState& state, const DockMessage& message) {
    static const Launcher real_launch = [](const DockItem& item) { launch(item); };
    update(state, message, real_launch);
}

}  // namespace dock

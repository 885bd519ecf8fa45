#include "dock/magnify.hpp"

#include <bit>
#include <cmath>
#include <cstdint>

namespace dock {

namespace {

constexpr float kLeadingGap = 14.0f;
constexpr float kSpacing = 6.0f;
constexpr float kInfluenceRadius = 150.0f;
// pi/2 rounded to single precision.
constexpr float kQuarterTurn = std::bit_cast<float>(uint32_t{0x3FC90FDB});

}  // namespace

std::vector<float> item_centers(const DockState& state) {
    const float first = state.icon_size * 0.5f + kLeadingGap;
    const float step = state.icon_size + kSpacing;
    std::vector<float> centers(state.items.size());
    for (size_t j = 0; j < centers.size(); ++j) {
        centers[j] = first + step * static_cast<float>(j);
    }
    return centers;
}

std::vector<float> item_scales(const DockState& state) {
    if (!state.magnification || !state.pointer_inside) {
        return std::vector<float>(state.items.size(), 1.0f);
    }
    std::vector<float> scales = item_centers(state);
    for (float& value : scales) {
        const float d = std::fabs(state.pointer_x - value);
        // A NaN distance fails the comparison and rests at 1.0.
        value = d < kInfluenceRadius
                    ? std::cos(d / kInfluenceRadius * kQuarterTurn) * (state.max_scale - 1.0f) + 1.0f
                    : 1.0f;
    }
    return scales;
}

}  // namespace dock

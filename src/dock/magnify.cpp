/*
 * Turns the pointer's position into icon scales, using distances to the resting centres, not to
 * where grown icons are drawn, so that magnification does not feed back into its own input.
 */
#include "dock/magnify.hpp"

#include <bit>
#include <cmath>
#include <cstdint>

namespace dock {

namespace {

// pi/2 rounded to single precision.
constexpr float kQuarterTurn = std::bit_cast<float>(uint32_t{0x3FC90FDB});

}  // namespace

float scale_at(float distance, float max_scale) {
    // With max_scale 2, distance 75 is half the radius: cos(pi/4) is 0.707, giving 1.707.
    return distance < kInfluenceRadius
               ? std::cos(distance / kInfluenceRadius * kQuarterTurn) * (max_scale - 1.0f) + 1.0f
               : 1.0f;
}

std::vector<float> item_centers(const DockState& state) {
    const Geometry measures = geometry(state);
    std::vector<float> centers(state.items.size());
    for (size_t j = 0; j < centers.size(); ++j) centers[j] = measures.resting_center(j);
    return centers;
}

std::vector<float> item_scales(const DockState& state) {
    if (!state.magnification || !state.pointer_inside) {
        return std::vector<float>(state.items.size(), 1.0f);
    }
    // Holds the centres first; the loop overwrites each with its scale.
    std::vector<float> scales = item_centers(state);
    for (float& value : scales)
        value = scale_at(std::fabs(state.pointer_x - value), state.max_scale);
    return scales;
}

}  // namespace dock

#pragma once

#include <vector>

#include "dock/geometry.hpp"
#include "dock/state.hpp"

namespace dock {

// Icons within this distance of the pointer grow.
inline constexpr float kInfluenceRadius = 150.0f;

// The scale of an icon whose centre is distance from the pointer: max_scale
// right under it, falling back to 1.0 along a quarter cosine within
// kInfluenceRadius. A NaN distance rests at 1.0.
float scale_at(float distance, float max_scale);

// The x centre of every icon in the resting row, in window coordinates:
// the margin, then 14 before the first icon, icon_size per icon, 6 between
// icons.
std::vector<float> item_centers(const DockState& state);

// Every icon's scale for the state's pointer: max_scale under the pointer,
// falling back to 1.0 along a quarter cosine within 150 pixels; all 1.0 while
// magnification is off or the pointer is outside.
std::vector<float> item_scales(const DockState& state);

}  // namespace dock

#pragma once

#include <vector>

#include "dock/state.hpp"

namespace dock {

// The x centre of every icon in the resting row, in window coordinates:
// 14 before the first icon, icon_size per icon, 6 between icons.
std::vector<float> item_centers(const DockState& state);

// Every icon's scale: max_scale under the pointer, falling back to 1.0 along
// a quarter cosine within 150 pixels; all 1.0 while magnification is off or
// the pointer is outside.
std::vector<float> item_scales(const DockState& state);

}  // namespace dock

#pragma once

#include <vector>

#include "dock/state.hpp"

namespace dock {

// The x centre of every icon in the resting row, in window coordinates:
// the margin, then 14 before the first icon, icon_size per icon, 6 between
// icons.
std::vector<float> item_centers(const DockState& state);

// Every icon's scale: max_scale under the pointer, falling back to 1.0 along
// a quarter cosine within 150 pixels; all 1.0 while magnification is off or
// the pointer is outside.
std::vector<float> item_scales(const DockState& state);

// The room the window leaves on each side of the resting panel so that
// magnified icons never outgrow it: half the largest widening of the row
// over every pointer position, rounded up to whole pixels. 0 when icons do
// not grow.
float magnification_margin(size_t item_count, float icon_size, float max_scale, bool magnification);

}  // namespace dock

#pragma once

#include <span>

#include "dock/state.hpp"
#include "ui/element.hpp"

namespace dock {

// The dock window's contents: the panel of icons at the bottom centre, each
// icon icon_size * its scale square on a common bottom line, and the hovered
// item's name in a label centred above the panel, on one line shortened in
// the middle when wider than the window. During a drag the row stands as
// shown_order and shown_separator say, and an item a release would remove
// (leaving) is drawn at half its size in its place. Builds a fresh tree on
// every call; reads no file and decodes no image.
ui::Element view(const DockState& state);

// The same tree for the given scales, one per item in item order; items
// beyond the end of the list stand at scale 1.0. The running dock passes the
// scales update keeps in the state, so that a movement computes them once.
ui::Element view(const DockState& state, std::span<const float> scales);

}  // namespace dock

#pragma once

#include "dock/state.hpp"

// Carries out what update asked for, in order: a launch starts the item's
// command line as a detached process.
void carry_out(const dock::Effects& effects, const dock::DockState& state);

#pragma once

#include "dock/state.hpp"
#include "system/launch.hpp"

// Carries out what update asked for, in order: a launch starts the item's
// command line as a detached process, in a scope of its own where the
// launcher can give it one.
void carry_out(const dock::Effects& effects, const dock::DockState& state, Launcher& launcher);

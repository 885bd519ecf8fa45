#pragma once

#include "dock/state.hpp"
#include "system/launch.hpp"

// Carries out what update asked for, in order: a launch starts the item's
// command line as a detached process, in a scope of its own where the
// launcher can give it one, and in a terminal (terminal_prefix) when the
// item's desktop entry asks for one; without a terminal it says so and
// starts nothing.
void carry_out(const dock::Effects& effects, const dock::DockState& state, Launcher& launcher);

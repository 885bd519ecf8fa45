#pragma once

#include <cstdint>
#include <vector>

#include "dock/state.hpp"
#include "running/window.hpp"
#include "system/launch.hpp"

// Carries out what update asked for, in order: a launch starts the item's
// command line as a detached process, in a scope of its own where the
// launcher can give it one, and in a terminal (terminal_prefix) when the
// item's desktop entry asks for one; without a terminal it says so and
// starts nothing. Requests for windows go to windows, when the dock follows
// any. Returns what update is to hear of it: a Launched, at now_ms, for each
// process started.
std::vector<dock::DockMessage> carry_out(const dock::Effects& effects, const dock::DockState& state,
                                         Launcher& launcher,
                                         running::WindowRequests* windows = nullptr,
                                         int64_t now_ms = 0);

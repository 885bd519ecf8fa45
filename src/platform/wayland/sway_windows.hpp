#pragma once

#include <memory>

#include "platform/windows.hpp"

namespace platform::wayland {

// Where sway's windows are, from its IPC: the socket named by SWAYSOCK,
// followed in the default main context through its window and workspace
// events (never polled). Nothing when SWAYSOCK is unset or its socket cannot
// be connected. When sway goes, or says something that is not its protocol,
// the tracker stops quietly and reports nothing more.
std::unique_ptr<AreaTracker> track_sway_windows(WindowsChanged changed);

}  // namespace platform::wayland

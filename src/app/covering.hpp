#pragma once

#include <optional>
#include <vector>

#include "dock/state.hpp"
#include "running/window.hpp"

namespace app {

// What covers the dock's resting panel, for update to hear only when it
// changed.
class Covering {
  public:
    // The windows that may cover the panel now, with the panel where it is
    // (nothing while the dock has no place); what covers it, when that
    // changed since last told.
    std::optional<dock::Obstructed> windows_changed(std::vector<running::Window> windows,
                                                    const std::optional<ui::PixelRect>& panel);
    // The panel is somewhere else, or the state is new: what covers it
    // there, told even when it is the same.
    std::optional<dock::Obstructed> panel_moved(const std::optional<ui::PixelRect>& panel);

  private:
    // As update was last told; nothing after the panel moved.
    std::optional<dock::Obstructed> told_;
    // The windows that may cover the panel, as last told.
    std::vector<running::Window> windows_;
};

}  // namespace app

/*
 * Works out what obstructs the panel from the windows kept, and returns it only when it differs
 * from what was last told.
 */
#include "app/covering.hpp"

#include "dock/hide.hpp"

namespace app {

std::optional<dock::Obstructed> Covering::windows_changed(
    std::vector<running::Window> windows, const std::optional<ui::PixelRect>& panel) {
    windows_ = std::move(windows);
    // The windows are stored before this return, so panel_moved can use them once a panel exists.
    if (!panel) return std::nullopt;
    const dock::Obstructed now = dock::obstruction(windows_, *panel);
    if (told_ == now) return std::nullopt;
    told_ = now;
    return now;
}

std::optional<dock::Obstructed> Covering::panel_moved(const std::optional<ui::PixelRect>& panel) {
    told_.reset();
    return windows_changed(std::move(windows_), panel);
}

}  // namespace app

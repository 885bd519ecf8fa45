#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "catalogue/item.hpp"
#include "config/config.hpp"
#include "dock/state.hpp"
#include "running/window.hpp"

namespace app {

// Running apps without an item of their own, shown after the configured
// items (show_unpinned).

// The most running apps shown beside the configured items.
inline constexpr size_t kMaxUnpinned = 32;

// The apps of windows (those running apps follow) that belong to none of
// the configured items nor to a process started for one, in order, at most
// kMaxUnpinned; none unless the configuration shows them.
std::vector<std::string> unpinned_apps(std::span<const catalogue::DockItem> configured,
                                       std::span<const dock::StartedProcess> started,
                                       const config::Config& config,
                                       std::span<const running::Window> windows);

// The window's own icon of an app, where it has one.
using WindowIcon = std::function<std::optional<ui::Pixels>(const std::string& app)>;

// An item for each of apps: an app among before keeps the item made for it
// (made, in the order of before), a new one gets unpinned_item with its
// window's icon.
std::vector<catalogue::DockItem> unpinned_items(const std::vector<std::string>& apps,
                                                const std::vector<std::string>& before,
                                                std::span<const catalogue::DockItem> made,
                                                const config::Config& config,
                                                const WindowIcon& window_icon);

}  // namespace app

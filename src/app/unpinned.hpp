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
// the configured items, in order, at most kMaxUnpinned; none unless the
// configuration shows them.
std::vector<std::string> unpinned_apps(const dock::DockState& state, const config::Config& config,
                                       std::span<const running::Window> windows);

// The window's own icon of an app, where it has one.
using WindowIcon = std::function<std::optional<ui::Pixels>(const std::string& app)>;

// The configured items followed by one for each of apps: an app already
// shown (shown, in the order of the state's items after the configured
// ones) keeps its item, a new one gets unpinned_item with its window's
// icon. The row stops before it would outgrow any window.
std::vector<catalogue::DockItem> with_unpinned(const dock::DockState& state,
                                               const config::Config& config,
                                               const std::vector<std::string>& apps,
                                               const std::vector<std::string>& shown,
                                               const WindowIcon& window_icon);

}  // namespace app

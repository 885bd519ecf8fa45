/*
 * Finds the running apps that no dock item covers and gives each an item. unpinned_apps yields the
 * names, and unpinned_items turns a list of names into items, taking over those already made for
 * names in the earlier list. before and made are parallel: the item at an index in made belongs to
 * the name at that index in before.
 */
#include "app/unpinned.hpp"

#include <algorithm>

#include "app/items.hpp"
#include "running/match.hpp"

namespace app {

std::vector<std::string> unpinned_apps(std::span<const catalogue::DockItem> configured,
                                       std::span<const dock::StartedProcess> started,
                                       const config::Config& config,
                                       std::span<const running::Window> windows) {
    if (!config.running_apps || !config.show_unpinned) return {};
    std::vector<running::Started> processes;
    for (const dock::StartedProcess& p : started) processes.push_back(p.process);
    std::vector<std::string> apps = running::unowned_apps(windows, configured, processes);
    // Cutting from the end keeps the apps that come first in the order unowned_apps gives.
    if (apps.size() > kMaxUnpinned) apps.resize(kMaxUnpinned);
    return apps;
}

std::vector<catalogue::DockItem> unpinned_items(const std::vector<std::string>& apps,
                                                const std::vector<std::string>& before,
                                                std::span<const catalogue::DockItem> made,
                                                const config::Config& config,
                                                const WindowIcon& window_icon) {
    std::vector<catalogue::DockItem> items;
    items.reserve(apps.size());
    for (const std::string& app : apps) {
        const auto was = std::find(before.begin(), before.end(), app);
        // A name missing from before gives before.size(), an index past the end of made, so
        // window_icon is asked for new apps only.
        const auto index = static_cast<size_t>(was - before.begin());
        items.push_back(index < made.size() ? made[index]
                                            : unpinned_item(app, config, window_icon(app)));
    }
    return items;
}

}  // namespace app

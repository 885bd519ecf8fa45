#include "app/unpinned.hpp"

#include <algorithm>

#include "app/items.hpp"
#include "dock/geometry.hpp"
#include "running/match.hpp"

namespace app {

std::vector<std::string> unpinned_apps(const dock::DockState& state, const config::Config& config,
                                       std::span<const running::Window> windows) {
    if (!config.running_apps || !config.show_unpinned) return {};
    const std::span<const catalogue::DockItem> pinned(state.items.data(), state.pinned);
    std::vector<running::Started> started;
    for (const dock::StartedProcess& p : state.started) started.push_back(p.process);
    std::vector<std::string> apps = running::unowned_apps(windows, pinned, started);
    if (apps.size() > kMaxUnpinned) apps.resize(kMaxUnpinned);
    return apps;
}

std::vector<catalogue::DockItem> with_unpinned(const dock::DockState& state,
                                               const config::Config& config,
                                               const std::vector<std::string>& apps,
                                               const std::vector<std::string>& shown,
                                               const WindowIcon& window_icon) {
    std::vector<catalogue::DockItem> items(
        state.items.begin(), state.items.begin() + static_cast<std::ptrdiff_t>(state.pinned));
    for (const std::string& app : apps) {
        const auto was = std::find(shown.begin(), shown.end(), app);
        if (was != shown.end()) {
            items.push_back(state.items[state.pinned + static_cast<size_t>(was - shown.begin())]);
        } else {
            items.push_back(unpinned_item(app, config, window_icon(app)));
        }
        if (!dock::row_fits_a_window(config.icon_size, items.size())) {
            items.pop_back();
            break;
        }
    }
    return items;
}

}  // namespace app

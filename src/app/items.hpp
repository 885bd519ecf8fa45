#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/item.hpp"
#include "config/config.hpp"
#include "dock/state.hpp"

namespace app {

// The configured entries as dock items, in order. Resolution stops after
// the most items a dock can show on any monitor (dock::most_items), so that
// a dock.toml of many thousands of entries does not make an icon image for
// each of them first.
struct Resolved {
    std::vector<catalogue::DockItem> items;
    // The entry each item came from, by its place in the configuration.
    std::vector<size_t> entries;
    // The entries after the last one resolved.
    size_t beyond = 0;
    // The entries that gave no item, by their place in the configuration
    // (from 0), with the reason.
    std::vector<std::pair<size_t, std::string>> left_out;
};
// built_in says that config is the built-in configuration, whose desktop
// entries are also looked for by the names distributions give them.
Resolved resolve_items(const config::Config& config, bool built_in);
// For a configuration as loaded.
Resolved resolve_items(const config::LoadedConfig& loaded);

// The entry, or where its desktop entry is not found, the same entry naming
// the first of the names distributions give it that is (see
// distribution_names).
config::AppEntry with_installed_name(const config::AppEntry& entry);

// The decoded icons of the items shown are kept for the items of a new
// configuration that show the same files.
void keep_icons(std::vector<catalogue::DockItem>& items,
                const std::vector<catalogue::DockItem>& shown);

// The item for a running app that has none of its own, by the app id of its
// windows: the desktop entry "<app id>.desktop" (as written, then in lower
// case), else an item named after the app id that starts nothing, with the
// window's own icon when there is one, else a generated one. Its windows
// are its own, whatever its entry says. Its id is "app:" and the app id in
// lower case.
catalogue::DockItem unpinned_item(const std::string& app_id, const config::Config& config,
                                  const std::optional<ui::Pixels>& window_icon);

}  // namespace app

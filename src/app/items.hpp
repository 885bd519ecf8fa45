#pragma once

#include <string>
#include <utility>
#include <vector>

#include "catalogue/item.hpp"
#include "config/config.hpp"
#include "dock/state.hpp"

// The configured entries as dock items, in order. Resolution stops early,
// with fits false, once the row fits no window: start-up cannot open one
// then, and a dock.toml of many thousands of entries would otherwise make an
// icon image for each of them first.
struct Resolved {
    std::vector<DockItem> items;
    bool fits = true;
    // The entries that gave no item, by their place in the configuration
    // (from 0), with the reason.
    std::vector<std::pair<size_t, std::string>> left_out;
};
// built_in says that config is the built-in configuration, whose desktop
// entries are also looked for by the names distributions give them.
Resolved resolve_items(const Config& config, bool built_in);
// For a configuration as loaded.
Resolved resolve_items(const LoadedConfig& loaded);

// The decoded icons of the items shown are kept for the items of a new
// configuration that show the same files.
void keep_icons(std::vector<DockItem>& items, const std::vector<DockItem>& shown);

// The dock's state at start for the items and the configuration.
dock::DockState make_state(std::vector<DockItem> items, const Config& config);

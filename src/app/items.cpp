/*
 * Makes dock items out of configured entries and out of the app ids of running windows. Both ways
 * go through catalogue::resolve_entry with an icon query built from the configuration, and one
 * icon file cache serves all lookups of a call. resolve_items records for each item the entry it
 * came from, so items and entries always grow together. keep_icons then lets a new list of items
 * take over icons from the list shown before.
 */
#include "app/items.hpp"

#include <algorithm>
#include <cctype>

#include "catalogue/desktop.hpp"
#include "dock/geometry.hpp"
#include "running/match.hpp"

namespace app {

namespace {

// The languages names are read in.
std::vector<std::string> languages_for(const config::Config& config) {
    return config.localized_names ? catalogue::user_languages() : std::vector<std::string>{};
}

}  // namespace

config::AppEntry with_installed_name(const config::AppEntry& entry) {
    // An entry without a desktop name, or whose file is found as written, comes back unchanged; so
    // does one for which no other name is found either.
    if (!entry.desktop || catalogue::find_desktop_file(*entry.desktop)) return entry;
    for (const std::string& name : config::distribution_names(*entry.desktop)) {
        if (!catalogue::find_desktop_file(name)) continue;
        config::AppEntry found = entry;
        found.desktop = name;
        return found;
    }
    return entry;
}

Resolved resolve_items(const config::LoadedConfig& loaded) {
    return resolve_items(loaded.config, !loaded.from_file);
}

Resolved resolve_items(const config::Config& config, bool built_in) {
    Resolved resolved;
    const size_t most = dock::most_items(config.icon_size);
    const catalogue::IconQuery query{config.icon_size, config.max_scale, config.icon_theme};
    const std::vector<std::string> languages = languages_for(config);
    catalogue::IconFileCache cache;
    for (size_t i = 0; i < config.app.size(); ++i) {
        catalogue::Resolution resolution = catalogue::resolve_entry(
            built_in ? with_installed_name(config.app[i]) : config.app[i], query, cache, languages);
        if (auto* left_out = std::get_if<catalogue::LeftOut>(&resolution)) {
            // An entry left out does not count towards the most items, so later entries can still
            // fill the dock.
            resolved.left_out.emplace_back(i, std::move(left_out->reason));
            continue;
        }
        resolved.items.push_back(std::move(std::get<catalogue::DockItem>(resolution)));
        resolved.entries.push_back(i);
        if (resolved.items.size() == most) {
            // With ten entries, room for four and none left out, the loop stops at i = 3 and
            // beyond is 10 - 3 - 1 = 6.
            resolved.beyond = config.app.size() - i - 1;
            break;
        }
    }
    return resolved;
}

void keep_icons(std::vector<catalogue::DockItem>& items,
                const std::vector<catalogue::DockItem>& shown) {
    for (catalogue::DockItem& item : items) {
        const std::string* path = item.icon.path();
        if (!path) continue;
        for (const catalogue::DockItem& old : shown) {
            // Icons are matched by path alone, and the first match is taken. Icons without a path,
            // on either side, are passed over.
            if (old.icon.path() && *old.icon.path() == *path) {
                item.icon = old.icon;
                break;
            }
        }
    }
}

catalogue::DockItem unpinned_item(const std::string& app_id, const config::Config& config,
                                  const std::optional<ui::Pixels>& window_icon) {
    const catalogue::IconQuery query{config.icon_size, config.max_scale, config.icon_theme};
    catalogue::IconFileCache cache;
    std::optional<catalogue::DockItem> item;
    std::string lower = app_id;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const std::string& id : {app_id, lower}) {
        // A name with a directory in it names no desktop file ID.
        if (id.empty() || id.find('/') != std::string::npos) break;
        catalogue::Resolution found = catalogue::resolve_entry(
            config::AppEntry{.desktop = id + ".desktop"}, query, cache, languages_for(config));
        if (auto* resolved = std::get_if<catalogue::DockItem>(&found)) {
            item = std::move(*resolved);
            break;
        }
    }
    if (!item) {
        const ui::IconImage icon = window_icon
                                       ? ui::IconImage::from_pixels(*window_icon)
                                       : catalogue::placeholder_icon(app_id, config.icon_size);
        // The empty command line is what makes a launch of this item return early in carry_out.
        item = catalogue::DockItem{app_id, "", icon};
    }
    const running::Window window{.app_id = app_id};
    const catalogue::DockItem& made = *item;
    // Asks the matching code itself whether a window with this app id would go to the item, and
    // sets the class only if not, so a class from the desktop entry that already matches is kept.
    if (!running::owning_item(window, std::span(&made, 1), {})) item->startup_wm_class = app_id;
    // Taken from the lower-case form whichever spelling was found, so "Foo" and "foo" both give
    // "app:foo".
    item->id = {"app:" + lower, 0};
    return std::move(*item);
}

}  // namespace app

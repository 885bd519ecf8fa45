/*
 * Follows the path of a start-up without opening a window: the configuration is loaded, its items
 * are resolved and a dock state is made from them, and the outcome becomes a text and an exit
 * status. check gathers the facts, undecodable_icons and window_line work on the finished state,
 * and check_report only formats what it is handed. Indices in undecodable count the state's items,
 * while those in left_out count the entries of the loaded configuration, so the two must not be
 * mixed.
 */
#include "app/check.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/items.hpp"
#include "app/placement.hpp"
#include "base/diag.hpp"
#include "dock/geometry.hpp"
#include "paint/image_decode.hpp"
#include "system/launch.hpp"

namespace app {

std::string check_report(const config::LoadedConfig& loaded,
                         const std::vector<catalogue::DockItem>& items, const std::string& window,
                         const std::vector<std::pair<size_t, std::string>>& left_out,
                         const std::optional<std::string>& terminal,
                         const std::vector<size_t>& undecodable, size_t beyond) {
    std::string report = "configuration: ";
    // A file can be named and still not be used, so from_file is asked first; it must imply that
    // file holds a path, which is dereferenced here and for each unknown key.
    if (loaded.from_file) {
        report += *loaded.file;
    } else if (loaded.file) {
        report += "built-in (" + *loaded.file + " could not be used)";
    } else {
        report += "built-in";
    }
    report += '\n';
    if (loaded.from_file) {
        for (const config::UnknownKey& unknown : loaded.unknown_keys) {
            report += *loaded.file + ":" + std::to_string(unknown.line) + ": unknown " +
                      (unknown.table ? "table " : "key ") + config::quoted(unknown.key);
            if (unknown.app) report += " in app " + std::to_string(*unknown.app + 1);
            if (unknown.suggestion) {
                report += "; did you mean " + config::quoted(*unknown.suggestion) + "?";
            }
            report += '\n';
        }
    }
    for (size_t i = 0; i < items.size(); ++i) {
        const catalogue::DockItem& item = items[i];
        // The icon file chosen for the item goes before the path the icon itself draws from; with
        // neither, the pointer is null.
        const std::string* path = item.icon_file ? &*item.icon_file : item.icon.path();
        report += "item " + std::to_string(i + 1) + ": " + item.name + "\n";
        report += "  command: " + item.exec + "\n";
        report += "  icon: " + (path ? *path : std::string("placeholder"));
        if (std::find(undecodable.begin(), undecodable.end(), i) != undecodable.end()) {
            // The file drawn may be a larger copy of the one chosen.
            const std::string* drawn = item.icon.path();
            // With a.png chosen and b.png drawn the line ends "a.png (drawn from b.png, which
            // cannot be decoded, ...)"; with both the same it ends "a.png (cannot be decoded,
            // ...)".
            const bool copy = drawn && path && *drawn != *path;
            report += copy ? " (drawn from " + *drawn + ", which " : std::string(" (");
            report += "cannot be decoded, so the placeholder is shown)";
        }
        report += "\n";
        if (item.terminal) {
            report +=
                "  in a terminal: " + terminal.value_or("none found, so it would not start") + "\n";
        }
    }
    for (const auto& [index, reason] : left_out) {
        // The entry by its desktop value, else its name, where it has one.
        std::string shown;
        // An index past the loaded entries still gets its line, with the number and the reason but
        // no name.
        if (index < loaded.config.app.size()) {
            const config::AppEntry& entry = loaded.config.app[index];
            if (entry.desktop) {
                shown = " (" + *entry.desktop + ")";
            } else if (entry.name) {
                shown = " (" + *entry.name + ")";
            }
        }
        report += "left out: app " + std::to_string(index + 1) + shown + ": " + reason + "\n";
    }
    if (beyond > 0) {
        report += "not looked at: " + std::to_string(beyond) +
                  (beyond == 1 ? " entry" : " entries") + " after the " +
                  std::to_string(items.size()) + " items, more than any monitor can show\n";
    }
    if (!items.empty() && !window.empty()) report += "window: " + window + "\n";
    return report;
}

namespace {

// The items whose icon file the dock could not draw: each is decoded as at
// its first drawing, at the largest size it is drawn at, and let go again.
std::vector<size_t> undecodable_icons(const dock::DockState& state) {
    const float largest = std::max(dock::geometry(state).slot_height(), state.icon_size);
    // Rounded up, so that 63.2 is decoded at 64, and capped while still a float, so that a huge
    // size cannot overflow the cast to int.
    const int size = static_cast<int>(std::min(std::ceil(largest), float{paint::kMaxDecodedSize}));
    std::vector<size_t> undecodable;
    for (size_t i = 0; i < state.items.size(); ++i) {
        const ui::IconImage& icon = state.items[i].icon;
        if (!icon.path()) continue;
        if (!paint::decode(icon, size).surface) undecodable.push_back(i);
        icon.decoded().reset();
    }
    return undecodable;
}

// The window of the dock at its configured size, and where no window can
// be that large, what the dock makes of the row; nothing when no window can
// hold the dock at all.
std::optional<std::string> window_line(const dock::DockState& state, const config::Config& config) {
    const dock::Geometry geometry = dock::geometry(state);
    const auto width = std::ceil(geometry.window_size().width);
    const auto height = std::ceil(geometry.window_size().height);
    constexpr int kLargest = ui::kLargestWindowSide;
    // The roomiest monitor there could be: when even here the fitted row gets no window, no real
    // monitor can give it one.
    const dock::Placement largest{dock::Edge::bottom, {0, 0, kLargest, kLargest}};
    const dock::RowFit row =
        dock::fit_row({float{kLargest}, float{kLargest}}, config.icon_size, config.max_scale,
                      config.magnification, state.items.size());
    // Only the first row.shown items, at the fitted icon size, decide whether there is a window;
    // the size printed below is still that of all items at the configured size.
    const dock::DockState fitted = dock::initial_state(
        {state.items.begin(), state.items.begin() + static_cast<std::ptrdiff_t>(row.shown)},
        row.icon_size, config.max_scale, config.magnification);
    if (!largest.window(dock::geometry(fitted))) return std::nullopt;
    char size[64];
    std::snprintf(size, sizeof size, "%.0f x %.0f px", static_cast<double>(width),
                  static_cast<double>(height));
    std::string line = size;
    if (width > kLargest || height > kLargest) {
        line += ", larger than any window: the icons shrink to fit the monitor, down to " +
                std::to_string(dock::kSmallestFittedIcon) +
                " px, and the last items that still do not fit are left out";
    }
    return line;
}

}  // namespace

CheckResult check(const std::optional<std::string>& config_file) {
    const config::LoadedConfig loaded = config::load_config(config_file);
    Resolved resolved = resolve_items(loaded);
    // --check starts nothing, so it does not say that it is exiting.
    if (resolved.items.empty()) base::diag("no dock items configured");
    // The items are moved into the state here, so from now on they are read from state.items;
    // left_out and beyond are still taken from resolved.
    const dock::DockState state = dock::make_state(std::move(resolved.items), loaded.config);
    const auto window = window_line(state, loaded.config);
    // Having no file at all is no failure, as the built-in configuration is then the one meant.
    const bool config_failed = loaded.file && !loaded.from_file;
    return {
        check_report(loaded, state.items,
                     window.value_or(no_window_for(loaded.config) + "; the dock would not start"),
                     resolved.left_out, sys::terminal_prefix(), undecodable_icons(state),
                     resolved.beyond),
        !config_failed && !state.items.empty() && window ? 0 : 1};
}

}  // namespace app

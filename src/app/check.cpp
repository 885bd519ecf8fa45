#include "app/check.hpp"

#include "app/items.hpp"
#include "app/placement.hpp"
#include "base/diag.hpp"
#include "dock/geometry.hpp"
#include "system/launch.hpp"

namespace app {

std::string check_report(const config::LoadedConfig& loaded,
                         const std::vector<catalogue::DockItem>& items, bool window_possible,
                         const std::vector<std::pair<size_t, std::string>>& left_out,
                         const std::optional<std::string>& terminal) {
    std::string report = "configuration: ";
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
        const std::string* path = item.icon_file ? &*item.icon_file : item.icon.path();
        report += "item " + std::to_string(i + 1) + ": " + item.name + "\n";
        report += "  command: " + item.exec + "\n";
        report += "  icon: " + (path ? *path : std::string("placeholder")) + "\n";
        if (item.terminal) {
            report +=
                "  in a terminal: " + terminal.value_or("none found, so it would not start") + "\n";
        }
    }
    for (const auto& [index, reason] : left_out) {
        // The entry by its desktop value, else its name, where it has one.
        std::string shown;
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
    if (!items.empty() && !window_possible) {
        report += "window: too large for any display; the dock would not start\n";
    }
    return report;
}

CheckResult check(const std::optional<std::string>& config_file) {
    const config::LoadedConfig loaded = config::load_config(config_file);
    Resolved resolved = resolve_items(loaded);
    // --check starts nothing, so it does not say that it is exiting.
    if (resolved.fits && resolved.items.empty()) base::diag("no dock items configured");
    const dock::DockState state = dock::make_state(std::move(resolved.items), loaded.config);
    const bool window_possible =
        resolved.fits && where_on({ui::kFallbackScreen, {}}, loaded.config, false)
                             .placement.window(dock::geometry(state))
                             .has_value();
    const bool config_failed = loaded.file && !loaded.from_file;
    return {check_report(loaded, state.items, window_possible, resolved.left_out,
                         sys::terminal_prefix()),
            !config_failed && !state.items.empty() && window_possible ? 0 : 1};
}

}  // namespace app

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config.hpp"
#include "icons.hpp"
#include "item.hpp"

// Turns configured applications into dock items, from freedesktop desktop
// entry files or from the command line given in the configuration.

// What one desktop file says in its "[Desktop Entry]" group; each field is
// empty until its key has been read.
struct DesktopEntry {
    std::optional<std::string> name;
    std::optional<std::string> exec;  // field codes already removed
    std::optional<std::string> icon;

    bool operator==(const DesktopEntry&) const = default;
};

// Where desktop files and icons are looked for.
struct CatalogueRoots {
    std::vector<std::string> applications = {"/usr/share/applications",
                                             "/usr/local/share/applications"};
    IconRoots icons;
};

// The first existing path among each application directory joined with the
// configured value, used exactly as written (no suffix added; an absolute
// value stands for itself).
std::optional<std::string> find_desktop_file(std::string_view desktop);
std::optional<std::string> find_desktop_file(std::string_view desktop,
                                             const std::vector<std::string>& directories);

// Reads Name, Exec and Icon from the "[Desktop Entry]" group of a desktop
// file's text. The first occurrence of each key wins; localised keys,
// comments and other groups are passed over.
DesktopEntry parse_desktop_entry(std::string_view text);

// Removes the field codes of an Exec value: every "%" together with the
// character after it. The result is trimmed of white space at both ends.
std::string strip_field_codes(std::string_view exec);

// The dock item for a configured entry, or nothing when the entry cannot be
// resolved. An entry with neither desktop nor exec is reported on standard
// error; every other entry that drops out does so silently.
std::optional<DockItem> resolve_dock_item(const AppEntry& entry, uint16_t icon_size);
std::optional<DockItem> resolve_dock_item(const AppEntry& entry, uint16_t icon_size,
                                          const CatalogueRoots& roots);

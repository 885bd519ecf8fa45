#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/data_dirs.hpp"
#include "catalogue/icons.hpp"
#include "catalogue/item.hpp"
#include "config/config.hpp"

namespace catalogue {

// Turns configured applications into dock items, from freedesktop desktop
// entry files or from the command line given in the configuration.

// What one desktop file says in its "[Desktop Entry]" group; each field is
// empty until its key has been read.
struct DesktopEntry {
    std::optional<std::string> name;
    std::optional<std::string> exec;  // field codes already removed
    std::optional<std::string> icon;
    std::optional<std::string> startup_wm_class;
    // Terminal: the first one is "true" exactly (a desktop-entry boolean).
    bool terminal = false;
    // StartupNotify, read the same way.
    bool startup_notify = false;
    // The actions Actions= lists that have a group with a Name and an Exec,
    // in the order listed, each once; at most kMaxDesktopActions.
    std::vector<DesktopAction> actions;

    bool operator==(const DesktopEntry&) const = default;
};

// The most actions read from one desktop entry. Each one becomes a line of
// the item's menu, and a menu taller than a screen helps nobody; a file
// listing thousands would also have every group header compared with them.
inline constexpr size_t kMaxDesktopActions = 32;

// Where desktop files and icons are looked for: the system's directories,
// to which with_data_dirs adds those of the XDG base directory rules.
struct CatalogueRoots {
    std::vector<std::string> applications = {"/usr/share/applications",
                                             "/usr/local/share/applications"};
    IconRoots icons;
};

// The roots with the data directories of the environment added after their
// own: "applications" under the user's data directory and then under each
// system data directory, skipping directories already listed (so Flatpak's
// and Snap's exported entries are found when XDG_DATA_DIRS names their
// export folders); and as icon data roots "icons" under the user's data
// directory, HOME/.icons (when HOME is an absolute path) and "icons" under
// each system data directory, each once.
CatalogueRoots with_data_dirs(CatalogueRoots roots, const base::DataEnvironment& environment);

// The first existing path among each application directory joined with the
// configured value, used exactly as written (no suffix added; an absolute
// value stands for itself). Without directories: the system's, with the
// process's data directories added.
std::optional<std::string> find_desktop_file(std::string_view desktop);
std::optional<std::string> find_desktop_file(std::string_view desktop,
                                             const std::vector<std::string>& directories);

// Reads Name, Exec, Icon, StartupWMClass, Terminal and StartupNotify from the
// "[Desktop Entry]" group of a desktop file's text. The first occurrence of each key wins;
// comments and other groups are passed over. Localised keys are too, but for
// Name[<language>] of one of languages (most wanted first, see
// user_languages), which takes the place of Name: the one earliest in
// languages. Without languages, only Name.
//
// Actions: the ids Actions= lists (";" between them, blanks around each
// trimmed), each read from the first "[Desktop Action <id>]" group after the
// main one: its Name, localised as the entry's is, and its Exec with field
// codes removed. An action without a Name or an Exec, or with an empty one,
// is left out; groups Actions= does not list are passed over.
DesktopEntry parse_desktop_entry(std::string_view text,
                                 const std::vector<std::string>& languages = {});

// The user's languages for localised names, most wanted first, as GLib (and
// with it every GTK application) orders them: from LANGUAGE, LC_ALL,
// LC_MESSAGES and LANG, each with its variants (lang_COUNTRY@MODIFIER,
// lang_COUNTRY, lang@MODIFIER, lang). LANGUAGE counts even under the C
// locale, as GLib has it.
std::vector<std::string> user_languages();

// The desktop file ID of the file at path: where it lies under one of the
// application directories (the first that holds it), its path below that
// directory with each "/" turned into "-" ("kde/org.kde.Kate.desktop" gives
// "kde-org.kde.Kate.desktop"); elsewhere its file name.
std::string desktop_file_id(std::string_view path, const std::vector<std::string>& directories);

// The program a command line runs: its first word without the directories
// before it ("/usr/bin/env" gives "env"); empty when it has no word.
std::string program_name(std::string_view command_line);

// The item's application id, as systemd's unit names for applications
// take it: its desktop file ID without ".desktop", else its program name.
std::string app_id(const DockItem& item);

// Removes the field codes of an Exec value: every "%" together with the
// character after it. The result is trimmed of white space at both ends.
std::string strip_field_codes(std::string_view exec);

// The dock item for a configured entry, or nothing when the entry cannot be
// resolved. An entry with neither desktop nor exec is reported on standard
// error; every other entry that drops out does so silently. The icon is
// found by find_icon; the item's image is made from the file to draw, with
// the placeholder of the item's name drawn instead should the file not
// decode, and its icon_file is the file chosen. An item whose icon is not
// found gets that placeholder.
//
// This one searches the system's directories and the process's data
// directories, for icons as the query asks. What it reads of the icon
// directories is kept in cache: the items of one start or reload share one,
// so that each listing and theme index is read once.
std::optional<DockItem> resolve_dock_item(const config::AppEntry& entry, const IconQuery& query,
                                          IconFileCache& cache);
// The same for one entry on its own, icons drawn at the icon size.
std::optional<DockItem> resolve_dock_item(const config::AppEntry& entry, uint16_t icon_size);
// In the given directories, for icons drawn at the icon size, no theme.
std::optional<DockItem> resolve_dock_item(const config::AppEntry& entry, uint16_t icon_size,
                                          const CatalogueRoots& roots);
std::optional<DockItem> resolve_dock_item(const config::AppEntry& entry, const IconQuery& query,
                                          const CatalogueRoots& roots, IconFileCache& cache);

// Why an entry gives no dock item, in a few words.
struct LeftOut {
    std::string reason;
};
using Resolution = std::variant<DockItem, LeftOut>;

// resolve_dock_item, saying why an entry that gives no item was left out:
// no desktop and no exec, a desktop entry that is not found, cannot be read,
// has no "[Desktop Entry]" group or no Exec in it.
// languages: for the name of a desktop entry (see parse_desktop_entry).
Resolution resolve_entry(const config::AppEntry& entry, const IconQuery& query,
                         const CatalogueRoots& roots, IconFileCache& cache,
                         const std::vector<std::string>& languages = {});
// In the system's directories and the process's data directories.
Resolution resolve_entry(const config::AppEntry& entry, const IconQuery& query,
                         IconFileCache& cache, const std::vector<std::string>& languages = {});

}  // namespace catalogue

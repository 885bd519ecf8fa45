/*
 * Turns a configured app entry into a dock item, or into the reason why it is left out. An entry
 * that names a desktop file has the file found, read and parsed, and its own values laid over the
 * file's; an entry with only a command line goes straight to the icon search. Both ways end in
 * make_item. The resolve_dock_item overloads supply what the caller did not give, pass on to
 * resolve_entry and drop the reason. The state shared between calls is the icon cache, which
 * callers can pass in to reuse.
 */
#include "catalogue/desktop.hpp"

#include <glib.h>

#include <algorithm>
#include <limits>

#include "base/diag.hpp"
#include "base/files.hpp"
#include "base/text.hpp"

namespace catalogue {

namespace {

// The last path component up to its last ".", or the whole component when it
// has no "." or only a leading one: "org.example.Viewer.desktop" gives
// "org.example.Viewer", ".hidden" stays ".hidden".
std::string file_stem(std::string_view path) {
    const size_t slash = path.rfind('/');
    std::string_view component = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const size_t dot = component.rfind('.');
    // A dot at position 0 is not taken as the start of an extension.
    if (dot != std::string_view::npos && dot != 0) component = component.substr(0, dot);
    return std::string(component);
}

// How the icon search's answer becomes the item's icon: the image drawn,
// and the file chosen.
struct ItemIcon {
    ui::IconImage image;
    std::optional<std::string> file;
};

// The icon a name finds, or the placeholder of the display name. A file is
// decoded only when first drawn; should it not decode then, the same
// placeholder stands in for it.
ItemIcon icon_or_placeholder(std::optional<std::string_view> icon_name,
                             std::string_view display_name, const IconQuery& query,
                             const IconRoots& roots, IconFileCache& cache) {
    if (icon_name) {
        if (auto found = find_icon(*icon_name, query, roots, cache)) {
            // Braces evaluate their values in order, so drawn() is called before path is moved out
            // of found.
            return {ui::IconImage::from_path(found->drawn(),
                                             placeholder_icon(display_name, query.icon_size)),
                    std::move(found->path)};
        }
    }
    return {placeholder_icon(display_name, query.icon_size), std::nullopt};
}

DockItem make_item(std::string name, std::string exec, ItemIcon icon) {
    DockItem item{std::move(name), std::move(exec), std::move(icon.image), std::move(icon.file)};
    // Taken from item.exec because the parameter exec has been moved from by now.
    item.program = program_name(item.exec);
    return item;
}

// Whether a path below a directory names the file itself: no empty, "."
// or ".." component that would make it lie elsewhere.
bool plain_relative_path(std::string_view path) {
    while (!path.empty()) {
        const size_t slash = path.find('/');
        const std::string_view component = path.substr(0, slash);
        if (component.empty() || component == "." || component == "..") return false;
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
        // A slash at the end leaves an empty last component, which the loop's condition would let
        // through: "kde/" is refused, "kde/viewer.desktop" is not.
        if (path.empty()) return false;
    }
    return true;
}

// Whether the text has the line that opens the main group.
bool has_desktop_entry_group(std::string_view text) {
    while (!text.empty()) {
        const size_t newline = text.find('\n');
        // Trimmed as in parse_desktop_entry, so both recognise a header that is indented or ends
        // in a carriage return.
        if (base::trim_white_space(text.substr(0, newline)) == "[Desktop Entry]") return true;
        if (newline == std::string_view::npos) break;
        text.remove_prefix(newline + 1);
    }
    return false;
}

// An entry that gives its command line itself.
Resolution resolve_from_exec(const config::AppEntry& entry, const IconQuery& query,
                             const IconRoots& roots, IconFileCache& cache) {
    // Taken exactly as configured: field codes are a desktop file's business.
    std::string exec = *entry.exec;
    std::string name = entry.name ? *entry.name : exec;
    // Must come before the next line, which moves name away; the placeholder is made from the name
    // shown.
    ItemIcon icon = icon_or_placeholder(entry.icon, name, query, roots, cache);
    return make_item(std::move(name), std::move(exec), std::move(icon));
}

// An entry that names a desktop file; the entry's own values override the
// file's, but the file must give an Exec line all the same.
Resolution resolve_from_desktop_file(const config::AppEntry& entry, const IconQuery& query,
                                     const CatalogueRoots& roots, IconFileCache& cache,
                                     const std::vector<std::string>& languages) {
    // The path found serves three times: to read the file, as the last resort for a name, and to
    // derive the desktop id.
    const auto path = find_desktop_file(*entry.desktop, roots.applications);
    if (!path) return LeftOut{"desktop entry not found in the directories searched"};
    const auto text = base::read_utf8_file(*path);
    if (const auto* error = std::get_if<base::ReadError>(&text)) {
        return LeftOut{"desktop entry cannot be read: " + error->text};
    }
    DesktopEntry file = parse_desktop_entry(std::get<std::string>(text), languages);
    if (!file.exec) {
        // A missing group and a missing key both leave exec unset, so the text is searched again
        // to tell which reason to give.
        return LeftOut{has_desktop_entry_group(std::get<std::string>(text))
                           ? "no Exec in its [Desktop Entry] group"
                           : "no [Desktop Entry] group"};
    }

    // The entry's name comes first, then the file's, then the file's stem. Exec needs no third
    // choice, since a file without one has been turned away above.
    std::string name = entry.name ? *entry.name : file.name ? *file.name : file_stem(*path);
    std::string exec = entry.exec ? *entry.exec : *file.exec;
    const std::string icon_name = entry.icon ? *entry.icon : file.icon.value_or("");
    ItemIcon icon = icon_or_placeholder(icon_name, name, query, roots.icons, cache);
    DockItem item = make_item(std::move(name), std::move(exec), std::move(icon));
    item.desktop_id = desktop_file_id(*path, roots.applications);
    // Also with the command line dock.toml gives: it starts the same program.
    item.terminal = file.terminal;
    item.startup_notify = file.startup_notify;
    // An empty StartupWMClass is treated like an absent one, leaving the item's field as make_item
    // left it.
    if (file.startup_wm_class && !file.startup_wm_class->empty()) {
        item.startup_wm_class = std::move(file.startup_wm_class);
    }
    item.actions = std::move(file.actions);
    return item;
}

}  // namespace

// Appends to the roots given, so directories already there are searched first, then the user's,
// then the system's. The order matters because find_desktop_file takes the first match. roots is a
// copy, and the caller's own lists do not change.
CatalogueRoots with_data_dirs(CatalogueRoots roots, const base::DataEnvironment& environment) {
    const std::optional<std::string> user = base::user_data_dir(environment);
    const std::vector<std::string> system = base::system_data_dirs(environment);
    if (user) base::append_unique(roots.applications, base::join_path(*user, "applications"));
    for (const std::string& directory : system) {
        base::append_unique(roots.applications, base::join_path(directory, "applications"));
    }
    std::vector<std::string>& icons = roots.icons.data_roots;
    if (user) base::append_unique(icons, base::join_path(*user, "icons"));
    // The .icons directory hangs off HOME itself, so it needs its own check for an absolute path
    // even when XDG_DATA_HOME supplied the user's directory. It ranks after the user's icons and
    // before the system's.
    if (environment.home && environment.home->starts_with('/')) {
        base::append_unique(icons, base::join_path(*environment.home, ".icons"));
    }
    for (const std::string& directory : system)
        base::append_unique(icons, base::join_path(directory, "icons"));
    return roots;
}

// Reads the environment afresh on each call, so a changed XDG_DATA_DIRS takes effect at the next
// lookup.
std::optional<std::string> find_desktop_file(std::string_view desktop) {
    return find_desktop_file(
        desktop, with_data_dirs(CatalogueRoots{}, base::data_environment()).applications);
}

std::optional<std::string> find_desktop_file(std::string_view desktop,
                                             const std::vector<std::string>& directories) {
    for (const std::string& directory : directories) {
        // An absolute name replaces the directory in join_path, so "/opt/viewer.desktop" is tried
        // as it stands. With an empty list of directories even such a name is not found.
        std::string path = base::join_path(directory, desktop);
        if (base::path_exists(path)) return path;
    }
    return std::nullopt;
}

std::vector<std::string> user_languages() {
    std::vector<std::string> languages;
    // GLib owns this null-terminated list, most wanted language first, so the names are copied.
    // Their order becomes the rank that read_name compares.
    for (const gchar* const* name = g_get_language_names(); *name; ++name) {
        // The C locale's names are the unlocalised ones.
        if (std::string_view(*name) != "C") languages.emplace_back(*name);
    }
    return languages;
}

namespace {

// The language of a localised key "Name[<language>]=", or nothing.
std::optional<std::string_view> name_language(std::string_view line) {
    constexpr std::string_view kName = "Name[";
    if (!line.starts_with(kName)) return std::nullopt;
    const size_t close = line.find("]=");
    // In "Name[de]=" the bracket closes at 7 and the prefix is 5 long, which leaves "de".
    // "Name[]=" closes at 5 and is refused as having no language.
    if (close == std::string_view::npos || close <= kName.size()) return std::nullopt;
    return line.substr(kName.size(), close - kName.size());
}

// The Name of one group as its lines come: the first plain one, and the
// localised one of the language earliest in the languages.
struct NameReading {
    std::optional<std::string> plain;
    std::optional<std::string> localised;
    // The position of the language in the user's list, lower being better. The starting value
    // loses to any listed language.
    size_t rank = std::numeric_limits<size_t>::max();

    // Moves the text out, so it is to be called once, when the group has been read; hence the &&
    // that makes callers write std::move.
    std::optional<std::string> name() && {
        return localised ? std::move(localised) : std::move(plain);
    }
};

// Takes the line into reading when it is a Name key, localised or not.
bool read_name(NameReading& reading, std::string_view line,
               const std::vector<std::string>& languages) {
    if (const auto language = name_language(line)) {
        const auto found = std::find(languages.begin(), languages.end(), *language);
        const auto rank = static_cast<size_t>(found - languages.begin());
        // With the languages "de_DE" and "de", a Name[de] line is taken at rank 1 and a later
        // Name[de_DE] replaces it at rank 0. The strict comparison keeps the first of two lines in
        // the same language.
        if (found != languages.end() && rank < reading.rank) {
            reading.rank = rank;
            reading.localised = std::string(line.substr(line.find("]=") + 2));
        }
        // Also true for a language the user does not want: the line was a Name key, and the caller
        // need not try it as another.
        return true;
    }
    constexpr std::string_view kName = "Name=";
    if (!line.starts_with(kName)) return false;
    if (!reading.plain) reading.plain = std::string(line.substr(kName.size()));
    return true;
}

// The ids an Actions= value lists, each once, up to kMaxDesktopActions.
std::vector<std::string> action_ids(std::string_view list) {
    std::vector<std::string> ids;
    // The limit counts ids kept, not entries seen: empty entries and repeats in "new;;edit;new"
    // use up none of it, and the result is "new" and "edit".
    while (!list.empty() && ids.size() < kMaxDesktopActions) {
        const size_t semicolon = list.find(';');
        const std::string_view id = base::trim_white_space(list.substr(0, semicolon));
        if (!id.empty()) base::append_unique(ids, std::string(id));
        if (semicolon == std::string_view::npos) break;
        list.remove_prefix(semicolon + 1);
    }
    return ids;
}

// One listed action as its group is read.
struct ActionReading {
    std::string id;
    // Set at the action's first group header, so a second group with the same id is passed over.
    bool found = false;
    NameReading name;
    std::optional<std::string> exec;
};

// The id of an action's group header "[Desktop Action <id>]", or nothing.
std::optional<std::string_view> action_group(std::string_view line) {
    constexpr std::string_view kHeader = "[Desktop Action ";
    if (!line.starts_with(kHeader) || !line.ends_with(']')) return std::nullopt;
    // The prefix ends in a space and the line in "]", so the line is at least one longer and the
    // length cannot wrap. "[Desktop Action edit]" has 21 bytes, 16 of them prefix, which leaves 4
    // for "edit".
    return line.substr(kHeader.size(), line.size() - kHeader.size() - 1);
}

}  // namespace

// Makes one pass over the text, and the first line of a key wins, save for localised names, which
// go by rank. Actions= in the main group decides which later groups are read, so action groups
// ahead of the main one are not seen. Keys must be followed directly by "=": "Exec =viewer" is not
// recognised.
DesktopEntry parse_desktop_entry(std::string_view text, const std::vector<std::string>& languages) {
    constexpr std::string_view kStartupWMClass = "StartupWMClass=";
    constexpr std::string_view kTerminal = "Terminal=";
    constexpr std::string_view kStartupNotify = "StartupNotify=";
    constexpr std::string_view kActions = "Actions=";
    DesktopEntry entry;
    // These flags record that a key was seen whatever its value: after Terminal=false a later
    // Terminal=true changes nothing, and an empty Actions= also shuts out a second one.
    bool terminal_read = false;
    bool startup_notify_read = false;
    bool actions_read = false;
    enum class Group { before, main, after };
    Group group = Group::before;
    NameReading name;
    std::vector<ActionReading> actions;
    // The listed action whose group is being read, if any.
    ActionReading* action = nullptr;
    while (!text.empty()) {
        const size_t newline = text.find('\n');
        std::string_view line = base::trim_white_space(text.substr(0, newline));
        // Without a newline this is the last line, and taking all that remains ends the loop.
        text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);

        if (line.empty()) continue;
        if (line.front() == '[') {
            // Groups before the main one are passed over, and so is the main
            // one's header again while it is open. After it only the groups
            // of listed actions are read, each the first time it comes.
            if (group == Group::before && line == "[Desktop Entry]") {
                group = Group::main;
            } else if (group == Group::main && line != "[Desktop Entry]") {
                group = Group::after;
            }
            if (group != Group::after) continue;
            // With no actions listed, nothing after the main group can matter, and the rest of the
            // text is left unread.
            if (actions.empty()) break;
            // Ends the previous action first, so that the lines of an unlisted or repeated group
            // are not credited to it.
            action = nullptr;
            if (const auto id = action_group(line)) {
                const auto listed = std::find_if(actions.begin(), actions.end(),
                                                 [&](const auto& a) { return a.id == *id; });
                if (listed != actions.end() && !listed->found) {
                    listed->found = true;
                    // The pointer stays valid because actions grows only while the main group is
                    // open, and that group is never entered again once left.
                    action = &*listed;
                }
            }
            continue;
        }

        if (action) {
            if (read_name(action->name, line, languages)) continue;
            if (line.starts_with("Exec=") && !action->exec) {
                action->exec = strip_field_codes(line.substr(5));
            }
            // Other keys of an action, such as its Icon, are dropped here and must not reach the
            // main group's keys below.
            continue;
        }
        // The length test protects substr(5) below, which throws on a shorter line. "Exec=" alone
        // passes and counts as an empty value.
        if (group != Group::main || line.size() < 5) continue;

        if (read_name(name, line, languages)) continue;
        const std::string_view key = line.substr(0, 5);
        const std::string_view value = line.substr(5);
        if (key == "Exec=" && !entry.exec) {
            entry.exec = strip_field_codes(value);
        } else if (key == "Icon=" && !entry.icon) {
            entry.icon = std::string(value);
        } else if (line.starts_with(kStartupWMClass) && !entry.startup_wm_class) {
            entry.startup_wm_class = std::string(line.substr(kStartupWMClass.size()));
        } else if (line.starts_with(kTerminal) && !terminal_read) {
            terminal_read = true;
            entry.terminal = line.substr(kTerminal.size()) == "true";
        } else if (line.starts_with(kStartupNotify) && !startup_notify_read) {
            startup_notify_read = true;
            entry.startup_notify = line.substr(kStartupNotify.size()) == "true";
        } else if (line.starts_with(kActions) && !actions_read) {
            actions_read = true;
            for (std::string& id : action_ids(line.substr(kActions.size()))) {
                actions.push_back({.id = std::move(id)});
            }
        }
    }
    entry.name = std::move(name).name();
    // Runs in the order of Actions=, not that of the groups in the file. An action whose group
    // never came, or that lacks a name or a command, is left out, so an item's actions all have
    // both.
    for (ActionReading& read : actions) {
        std::optional<std::string> action_name = std::move(read.name).name();
        if (!action_name || action_name->empty() || !read.exec || read.exec->empty()) continue;
        entry.actions.push_back(
            {std::move(read.id), std::move(*action_name), std::move(*read.exec)});
    }
    return entry;
}

// Builds the id from the path below the first directory that holds it, with slashes turned into
// dashes: "/usr/share/applications/kde/viewer.desktop" below "/usr/share/applications" gives
// "kde-viewer.desktop".
std::string desktop_file_id(std::string_view path, const std::vector<std::string>& directories) {
    for (const std::string& directory : directories) {
        std::string_view below = path;
        std::string_view prefix = directory;
        while (prefix.ends_with('/')) prefix.remove_suffix(1);
        // Asking for a slash right after the prefix keeps "/usr/share/app" from matching
        // "/usr/share/applications/a.desktop". The size test comes before it because it makes the
        // index valid.
        if (prefix.empty() || !below.starts_with(prefix) || below.size() <= prefix.size() ||
            below[prefix.size()] != '/') {
            continue;
        }
        below.remove_prefix(prefix.size() + 1);
        // A path such as "/usr/share/applications/../a.desktop" begins with the directory but lies
        // outside it, so the next directory is tried.
        if (!plain_relative_path(below)) continue;
        std::string id(below);
        std::replace(id.begin(), id.end(), '/', '-');
        return id;
    }
    // Below none of the directories, as with an absolute path from the configuration, the file
    // name alone serves as the id.
    const size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string program_name(std::string_view command_line) {
    const std::vector<std::string_view> words = base::split_white_space(command_line);
    // A command line that is empty or all white space has no first word, so the program name is
    // empty and words[0] must not be read.
    if (words.empty()) return {};
    const size_t slash = words[0].rfind('/');
    return std::string(slash == std::string_view::npos ? words[0] : words[0].substr(slash + 1));
}

std::string app_id(const DockItem& item) {
    // Without a desktop file the program stands in: an item started by "/usr/bin/viewer --new"
    // gets "viewer", while one from "org.example.Viewer.desktop" gets "org.example.Viewer".
    if (!item.desktop_id) return item.program;
    std::string_view id = *item.desktop_id;
    if (id.ends_with(".desktop")) id.remove_suffix(std::string_view(".desktop").size());
    return std::string(id);
}

std::string strip_field_codes(std::string_view exec) {
    std::string out;
    out.reserve(exec.size());
    for (size_t pos = 0; pos < exec.size();) {
        // Walking by whole characters means that a "%" is dropped together with all bytes of what
        // follows it, so the result is not left with half a character.
        const size_t length = base::utf8_char_length(exec, pos);
        if (exec[pos] == '%') {
            // The code's letter, whatever character it is, goes with the "%".
            pos += length;
            // A "%" at the very end has no letter after it and is dropped alone.
            if (pos < exec.size()) pos += base::utf8_char_length(exec, pos);
            continue;
        }
        out.append(exec, pos, length);
        pos += length;
    }
    // Removes the space a code at the end leaves behind: "viewer %U" becomes "viewer". Spaces
    // around a code in the middle both stay.
    return std::string(base::trim_white_space(out));
}

std::optional<DockItem> resolve_dock_item(const config::AppEntry& entry, const IconQuery& query,
                                          IconFileCache& cache) {
    return resolve_dock_item(entry, query,
                             with_data_dirs(CatalogueRoots{}, base::data_environment()), cache);
}

std::optional<DockItem> resolve_dock_item(const config::AppEntry& entry, uint16_t icon_size) {
    // The cache lives for this one call, so nothing found here speeds up the next item; callers
    // with many entries can pass their own.
    IconFileCache cache;
    return resolve_dock_item(entry, IconQuery{icon_size}, cache);
}

std::optional<DockItem> resolve_dock_item(const config::AppEntry& entry, uint16_t icon_size,
                                          const CatalogueRoots& roots) {
    IconFileCache cache;
    return resolve_dock_item(entry, IconQuery{icon_size}, roots, cache);
}

std::optional<DockItem> resolve_dock_item(const config::AppEntry& entry, const IconQuery& query,
                                          const CatalogueRoots& roots, IconFileCache& cache) {
    Resolution resolved = resolve_entry(entry, query, roots, cache);
    // Moved out, since resolved is a local about to go; the reason in a LeftOut ends here, and a
    // caller that wants it calls resolve_entry.
    if (auto* item = std::get_if<DockItem>(&resolved)) return std::move(*item);
    return std::nullopt;
}

Resolution resolve_entry(const config::AppEntry& entry, const IconQuery& query,
                         const CatalogueRoots& roots, IconFileCache& cache,
                         const std::vector<std::string>& languages) {
    // desktop is tested first, so an entry with both goes through the file and its exec only
    // replaces the command line. If the file is missing, the entry is left out even though it
    // gives an exec.
    if (entry.desktop) return resolve_from_desktop_file(entry, query, roots, cache, languages);
    if (entry.exec) return resolve_from_exec(entry, query, roots.icons, cache);
    base::diag("app entry without desktop or exec, skipping");
    return LeftOut{"neither desktop nor exec given"};
}

Resolution resolve_entry(const config::AppEntry& entry, const IconQuery& query,
                         IconFileCache& cache, const std::vector<std::string>& languages) {
    return resolve_entry(entry, query, with_data_dirs(CatalogueRoots{}, base::data_environment()),
                         cache, languages);
}

}  // namespace catalogue

#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/icon_theme.hpp"
#include "config/config.hpp"
#include "ui/image.hpp"

namespace catalogue {

// Finds icon files by name in the installed icon themes and draws the
// generated placeholder for items without one.

// The directories icons are looked for in: the root of the icon themes and
// the pixmap directory probed last; then, only by find_icon, the roots that
// the XDG base directory rules add ($XDG_DATA_HOME/icons, ~/.icons, each
// $XDG_DATA_DIRS/icons), which are empty unless filled in from the
// environment (see with_data_dirs in desktop.hpp).
struct IconRoots {
    std::string themes = "/usr/share/icons";
    std::string pixmaps = "/usr/share/pixmaps";
    std::vector<std::string> data_roots = {};
};

// Decides whether a candidate path names an icon file.
using CandidateTest = std::function<bool(const std::string& path)>;

// The file system's answer: something exists at the path, following symbolic
// links, and it is not a directory. Nothing is opened.
bool is_acceptable_candidate(const std::string& path);

// The first acceptable of directory/name.png, .xpm, .svg and directory/name;
// a name that begins with "/" stands for itself instead of directory/name.
std::optional<std::string> find_icon_in_dir(std::string_view directory, std::string_view name);
std::optional<std::string> find_icon_in_dir(std::string_view directory, std::string_view name,
                                            const CandidateTest& acceptable);

// Lists the names of a directory's entries, in no particular order.
using DirectoryListing = std::function<std::vector<std::string>(const std::string& directory)>;

// The file system's answer: the entry names, or none when the directory
// cannot be read.
std::vector<std::string> list_directory(const std::string& directory);

// The size folders among a theme directory's entries that the fixed search
// has not already probed, largest first. A size folder is named N "x" N, N a
// decimal number from 1 without leading zeros, the same on both sides, so
// "48x48@2", "scalable-up-to-32", "symbolic" and "016x016" are not ones. The
// preferred folder (icon_size x icon_size) and the six fixed sizes are left
// out.
std::vector<std::string> remaining_size_folders(const std::vector<std::string>& entries,
                                                uint16_t icon_size);

// The path of the icon file for a name. First the fixed search: an absolute
// name that exists as it is, else the themes "hicolor" then "Adwaita", each
// at the preferred size (icon_size x icon_size) and then at 256, 128, 96, 64,
// 48 and 32, in the contexts apps, categories, mimetypes and places, and
// last the pixmap directory; it lists no directory. Only when it finds
// nothing, the last resort: for each theme, the "scalable" folder of each
// context (name.svg, name.svgz), then the theme's remaining size folders,
// largest first, in the same contexts (name.png, name.svg). An empty name
// finds nothing; an absolute name has no last resort.
std::optional<std::string> find_icon_path(std::string_view name, uint16_t icon_size,
                                          const IconRoots& roots,
                                          const CandidateTest& acceptable = is_acceptable_candidate,
                                          const DirectoryListing& list = list_directory);

// find_icon_path in the system's directories, as an image of that file.
std::optional<ui::IconImage> resolve_icon(std::string_view name, uint16_t icon_size);

// What one start reads of the icon directories: each directory's listing and
// each theme's index.theme, read on first use and kept for the rest of the
// start, so that many items cost one reading of each.
class IconFileCache {
  public:
    explicit IconFileCache(DirectoryListing list = list_directory);

    // The names of a directory's entries, none when it cannot be read.
    const std::vector<std::string>& entries(const std::string& directory);
    // A DirectoryListing that answers from this cache; valid while it lives.
    DirectoryListing listing();
    // The index.theme file at a path, parsed; nothing when it cannot be read
    // as UTF-8 text or is no theme index.
    const std::optional<ThemeIndex>& theme_index(const std::string& path);

  private:
    DirectoryListing list_;
    std::map<std::string, std::vector<std::string>> entries_;
    std::map<std::string, std::optional<ThemeIndex>> indexes_;
};

// What an item asks of the icon search.
struct IconQuery {
    uint16_t icon_size = config::kDefaultIconSize;
    // The icon is drawn at most icon_size x max_scale pixels square.
    float max_scale = 1.0f;
    // The user's icon theme (the configuration's icon_theme), searched first.
    std::optional<std::string> theme = std::nullopt;
};

// The icon file chosen for a name, and the file to draw it from when that
// differs: a larger copy of a raster icon that would otherwise be drawn
// magnified beyond its pixels.
struct FoundIcon {
    std::string path;
    std::optional<std::string> sharper = std::nullopt;

    // The file the image is made from.
    const std::string& drawn() const { return sharper ? *sharper : path; }

    bool operator==(const FoundIcon&) const = default;
};

// The whole icon search for a name. An empty name finds nothing; an absolute
// name is searched by find_icon_path alone. For any other name:
//  1. with query.theme set, that theme and then the themes it inherits,
//     depth first, each once: in each, its index.theme's folders that match
//     icon_size, else the folder nearest to it, under every root that holds
//     the theme (roots.themes first, then roots.data_roots); the folders
//     are those of the first readable index.theme in root order, and a
//     theme without one is passed over, its parents with it;
//  2. find_icon_path, unchanged;
//  3. the "hicolor" theme under each of roots.data_roots that holds one, as
//     find_icon_path searches it (roots.themes itself is not searched again);
//  4. the "legacy" context of "Adwaita" under roots.themes, in the same
//     folders as step 2 searches in the other contexts.
// When the file chosen is a PNG or XPM file in a folder N "x" N of a theme
// and N is less than icon_size x max_scale rounded up, sharper names the same
// file in a larger size folder of that theme and context: the smallest one
// of at least the drawn size, else the largest one above N. The sizes tried
// are those of find_icon_path's fixed search and the size folders the theme
// holds.
std::optional<FoundIcon> find_icon(std::string_view name, const IconQuery& query,
                                   const IconRoots& roots, IconFileCache& cache,
                                   const CandidateTest& acceptable = is_acceptable_candidate);

// Placeholders larger than this are drawn at this size: the view scales every
// image to its box, so the icon looks the same, while a full-size image of a
// huge icon size would take gigabytes (65535 x 65535 x 4 bytes is 16 GiB).
inline constexpr uint16_t kPlaceholderMaxSize = 1024;

// A rounded square in a colour derived from the name, with a translucent
// white bar in its middle, icon_size pixels square (at most
// kPlaceholderMaxSize).
ui::IconImage placeholder_icon(std::string_view name, uint16_t icon_size);

}  // namespace catalogue

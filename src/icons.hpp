#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/image.hpp"

// Finds icon files by name in the installed icon themes and draws the
// generated placeholder for items without one.

// The directories icons are looked for in: the root of the icon themes and
// the pixmap directory probed last.
struct IconRoots {
    std::string themes = "/usr/share/icons";
    std::string pixmaps = "/usr/share/pixmaps";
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

// Placeholders larger than this are drawn at this size: the view scales every
// image to its box, so the icon looks the same, while a full-size image of a
// huge icon size would take gigabytes (65535 x 65535 x 4 bytes is 16 GiB).
inline constexpr uint16_t kPlaceholderMaxSize = 1024;

// A rounded square in a colour derived from the name, with a translucent
// white bar in its middle, icon_size pixels square (at most
// kPlaceholderMaxSize).
ui::IconImage placeholder_icon(std::string_view name, uint16_t icon_size);

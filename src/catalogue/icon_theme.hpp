#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace catalogue {

// Icon themes as their index.theme files describe them: the themes they
// inherit from, and the size of the icons in each of their folders.

enum class ThemeDirectoryType { fixed, scalable, threshold };

// One folder of a theme, from its group in index.theme.
struct ThemeDirectory {
    std::string path;  // relative to the theme's folder, e.g. "48x48/apps"
    int64_t size = 0;
    int64_t scale = 1;
    ThemeDirectoryType type = ThemeDirectoryType::threshold;
    int64_t min_size = 0;  // Scalable folders: the range of sizes they serve
    int64_t max_size = 0;
    int64_t threshold = 2;  // Threshold folders: they serve size ± threshold

    bool operator==(const ThemeDirectory&) const = default;
};

struct ThemeIndex {
    // Inherits=, in order.
    std::vector<std::string> inherits;
    // Directories=, in order; folders whose group is missing or has no
    // positive Size and Scale are left out. ScaledDirectories= is not read.
    std::vector<ThemeDirectory> directories;

    bool operator==(const ThemeIndex&) const = default;
};

// Reads the text of an index.theme file (a GLib key file whose lists are
// separated by commas). Nothing when it is not a key file or has no
// "[Icon Theme]" group. Type defaults to Threshold (as does an unknown
// type), MinSize and MaxSize to Size, Threshold to 2 and Scale to 1.
std::optional<ThemeIndex> parse_theme_index(std::string_view text);

// Whether a folder is meant for icons of that size: exactly its size when
// Fixed, within MinSize to MaxSize when Scalable, within Size ± Threshold
// otherwise; never for a folder of another Scale than 1.
bool directory_matches_size(const ThemeDirectory& directory, int64_t size);

// How far a folder's icons are from that size, 0 when it serves it: the
// lookup of the freedesktop icon theme rules takes the nearest folder when
// none matches. For Threshold folders the distance is measured from
// Size - Threshold and Size + Threshold.
int64_t directory_size_distance(const ThemeDirectory& directory, int64_t size);

}  // namespace catalogue

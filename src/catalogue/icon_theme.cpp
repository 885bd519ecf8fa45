/*
 * Turns the text of an index.theme file into a ThemeIndex and judges how well each listed folder
 * suits a wanted icon size. Parsing goes through a GLib key file that lives only for the call; the
 * result holds copies. Sizes are stored as read, so the two size functions clamp them before doing
 * arithmetic. A lookup tries matching folders first and ranks the rest by distance.
 */
#include "catalogue/icon_theme.hpp"

#include <glib.h>

#include <memory>

#include "base/text.hpp"

namespace catalogue {

namespace {

constexpr const char* kThemeGroup = "Icon Theme";

struct KeyFileUnref {
    void operator()(GKeyFile* file) const { g_key_file_unref(file); }
};
using KeyFile = std::unique_ptr<GKeyFile, KeyFileUnref>;

// A list value, each element trimmed; empty elements (a trailing comma, as
// index.theme files often have) are dropped.
std::vector<std::string> string_list(GKeyFile* file, const char* group, const char* key) {
    std::vector<std::string> values;
    // Stays 0 when the key is missing, so the loop is skipped and an empty list comes back.
    gsize length = 0;
    gchar** list = g_key_file_get_string_list(file, group, key, &length, nullptr);
    for (gsize i = 0; i < length; ++i) {
        const std::string_view value = base::trim_white_space(list[i]);
        if (!value.empty()) values.emplace_back(value);
    }
    g_strfreev(list);
    return values;
}

// A missing key and a value that is not a number both give nothing, so callers fall back to their
// default. The error is what tells failure from a real 0, as GLib returns 0 for both.
std::optional<int64_t> integer(GKeyFile* file, const char* group, const char* key) {
    GError* error = nullptr;
    const gint64 value = g_key_file_get_int64(file, group, key, &error);
    if (error) {
        g_error_free(error);
        return std::nullopt;
    }
    return value;
}

ThemeDirectoryType directory_type(GKeyFile* file, const char* group) {
    gchar* type = g_key_file_get_string(file, group, "Type", nullptr);
    const std::string_view name = type ? type : "";
    ThemeDirectoryType result = ThemeDirectoryType::threshold;
    if (name == "Fixed") {
        result = ThemeDirectoryType::fixed;
    } else if (name == "Scalable") {
        result = ThemeDirectoryType::scalable;
    }
    // Freed only after the comparisons, because name points into this string.
    g_free(type);
    return result;
}

std::optional<ThemeDirectory> read_directory(GKeyFile* file, const std::string& path) {
    const char* group = path.c_str();
    if (!g_key_file_has_group(file, group)) return std::nullopt;
    const auto size = integer(file, group, "Size");
    if (!size || *size <= 0) return std::nullopt;
    ThemeDirectory directory;
    directory.path = path;
    directory.size = *size;
    directory.scale = integer(file, group, "Scale").value_or(1);
    // An absent Scale has become 1 by now, so this drops only folders that state zero or less.
    if (directory.scale <= 0) return std::nullopt;
    directory.type = directory_type(file, group);
    directory.min_size = integer(file, group, "MinSize").value_or(*size);
    directory.max_size = integer(file, group, "MaxSize").value_or(*size);
    directory.threshold = integer(file, group, "Threshold").value_or(2);
    return directory;
}

// Sizes come from files anyone can write: kept far from the ends of the
// integer range, so that no sum or product below overflows.
int64_t bounded(int64_t value) {
    // At 2^24, a size plus a threshold is at most 2^25, and times a scale at most 2^49, well
    // inside 64 bits.
    constexpr int64_t kLimit = int64_t{1} << 24;
    return value < -kLimit ? -kLimit : value > kLimit ? kLimit : value;
}

}  // namespace

std::optional<ThemeIndex> parse_theme_index(std::string_view text) {
    KeyFile file(g_key_file_new());
    // Must come before the lists are read: GLib splits at ";" by default, which would leave
    // "48x48/apps,64x64/apps" as one element.
    g_key_file_set_list_separator(file.get(), ',');
    if (!g_key_file_load_from_data(file.get(), text.data(), text.size(), G_KEY_FILE_NONE,
                                   nullptr) ||
        !g_key_file_has_group(file.get(), kThemeGroup)) {
        return std::nullopt;
    }
    ThemeIndex index;
    index.inherits = string_list(file.get(), kThemeGroup, "Inherits");
    for (const std::string& path : string_list(file.get(), kThemeGroup, "Directories")) {
        if (auto directory = read_directory(file.get(), path)) {
            index.directories.push_back(std::move(*directory));
        }
    }
    return index;
}

bool directory_matches_size(const ThemeDirectory& directory, int64_t size) {
    if (directory.scale != 1) return false;
    const int64_t own = bounded(directory.size);
    switch (directory.type) {
        case ThemeDirectoryType::fixed:
            return own == size;
        case ThemeDirectoryType::scalable:
            return bounded(directory.min_size) <= size && size <= bounded(directory.max_size);
        case ThemeDirectoryType::threshold:
            break;
    }
    // Size 48 with threshold 2 serves 46 to 50, both ends included.
    const int64_t threshold = bounded(directory.threshold);
    return own - threshold <= size && size <= own + threshold;
}

// Unlike the match test, this counts Scale: a Fixed folder of size 24 and scale 2 is at distance 0
// from 48, yet does not match it.
int64_t directory_size_distance(const ThemeDirectory& directory, int64_t size) {
    const int64_t scale = bounded(directory.scale);
    int64_t low = bounded(directory.size);
    int64_t high = low;
    if (directory.type == ThemeDirectoryType::scalable) {
        low = bounded(directory.min_size);
        high = bounded(directory.max_size);
    } else if (directory.type == ThemeDirectoryType::threshold) {
        const int64_t threshold = bounded(directory.threshold);
        low -= threshold;
        high += threshold;
    }
    // For size 48, threshold 2 and scale 1, a wanted 32 gives 46 - 32 = 14 and a wanted 64 gives
    // 64 - 50 = 14.
    if (size < low * scale) return low * scale - size;
    if (size > high * scale) return size - high * scale;
    return 0;
}

}  // namespace catalogue

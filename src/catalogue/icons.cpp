#include "catalogue/icons.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <limits>
#include <set>
#include <span>
#include <utility>

#include "base/data_dirs.hpp"
#include "base/files.hpp"

namespace catalogue {

namespace {

constexpr std::array<std::string_view, 2> kThemes = {"hicolor", "Adwaita"};
constexpr std::array<std::string_view, 6> kFixedSizes = {"256x256", "128x128", "96x96",
                                                         "64x64",   "48x48",   "32x32"};
constexpr std::array<std::string_view, 4> kContexts = {"apps", "categories", "mimetypes", "places"};
constexpr std::array<std::string_view, 3> kExtensions = {".png", ".xpm", ".svg"};

// What the last resort looks for: themes keep vector icons, compressed or
// not, under "scalable", and raster or vector ones in their other sizes.
constexpr std::array<std::string_view, 2> kScalableExtensions = {".svg", ".svgz"};
constexpr std::array<std::string_view, 2> kOtherSizeExtensions = {".png", ".svg"};

std::string preferred_size_of(uint32_t size) {
    return std::to_string(size) + "x" + std::to_string(size);
}

std::string preferred_size(uint16_t icon_size) {
    return preferred_size_of(icon_size);
}

// N for a folder named N "x" N (N from 1, written without leading zeros),
// nothing for any other name.
std::optional<uint32_t> square_size(std::string_view folder) {
    const size_t x = folder.find('x');
    if (x == std::string_view::npos) return std::nullopt;
    const std::string_view side = folder.substr(0, x);
    if (side.empty() || side.front() == '0' || folder.substr(x + 1) != side) return std::nullopt;
    uint32_t n = 0;
    const auto [end, error] = std::from_chars(side.data(), side.data() + side.size(), n);
    if (error != std::errc() || end != side.data() + side.size()) return std::nullopt;
    return n;
}

// The first acceptable of directory/name joined with each extension in turn.
std::optional<std::string> find_with_extensions(std::string_view directory, std::string_view name,
                                                std::span<const std::string_view> extensions,
                                                const CandidateTest& acceptable) {
    for (std::string_view extension : extensions) {
        std::string candidate = base::join_path(directory, name);
        candidate.append(extension);
        if (acceptable(candidate)) return candidate;
    }
    return std::nullopt;
}

// One theme's fixed grid: the preferred size and then the fixed sizes, each
// in the contexts in order.
std::optional<std::string> find_in_grid(const std::string& theme_dir, std::string_view name,
                                        uint16_t icon_size,
                                        std::span<const std::string_view> contexts,
                                        const CandidateTest& acceptable) {
    const std::string preferred = preferred_size(icon_size);
    std::array<std::string_view, kFixedSizes.size() + 1> sizes;
    sizes[0] = preferred;
    std::copy(kFixedSizes.begin(), kFixedSizes.end(), sizes.begin() + 1);

    for (std::string_view size : sizes) {
        const std::string size_dir = base::join_path(theme_dir, size);
        for (std::string_view context : contexts) {
            if (auto found =
                    find_icon_in_dir(base::join_path(size_dir, context), name, acceptable)) {
                return found;
            }
        }
    }
    return std::nullopt;
}

// The fixed grid of theme folders and then the pixmap directory: nothing is
// listed, so a name costs at most 228 existence checks.
std::optional<std::string> find_in_fixed_places(std::string_view name, uint16_t icon_size,
                                                const IconRoots& roots,
                                                const CandidateTest& acceptable) {
    for (std::string_view theme : kThemes) {
        if (auto found = find_in_grid(base::join_path(roots.themes, theme), name, icon_size,
                                      kContexts, acceptable)) {
            return found;
        }
    }
    return find_icon_in_dir(roots.pixmaps, name, acceptable);
}

// One theme's folders outside the grid: "scalable" in each context, then the
// remaining size folders, largest first.
std::optional<std::string> find_in_other_folders(const std::string& theme_dir,
                                                 std::string_view name, uint16_t icon_size,
                                                 std::span<const std::string_view> contexts,
                                                 const CandidateTest& acceptable,
                                                 const DirectoryListing& list) {
    const std::string scalable_dir = base::join_path(theme_dir, "scalable");
    for (std::string_view context : contexts) {
        if (auto found = find_with_extensions(base::join_path(scalable_dir, context), name,
                                              kScalableExtensions, acceptable)) {
            return found;
        }
    }
    for (const std::string& size : remaining_size_folders(list(theme_dir), icon_size)) {
        const std::string size_dir = base::join_path(theme_dir, size);
        for (std::string_view context : contexts) {
            if (auto found = find_with_extensions(base::join_path(size_dir, context), name,
                                                  kOtherSizeExtensions, acceptable)) {
                return found;
            }
        }
    }
    return std::nullopt;
}

// Where themes keep what the fixed grid misses: many applications install
// their icon only under "scalable" (some as .svgz), or only at sizes outside
// the grid such as 512x512 or 16x16. Per theme this costs 8 existence checks,
// then one listing of the theme directory and 8 checks per remaining size
// folder; the listing is made only when "scalable" had nothing.
std::optional<std::string> find_in_last_resort(std::string_view name, uint16_t icon_size,
                                               const IconRoots& roots,
                                               const CandidateTest& acceptable,
                                               const DirectoryListing& list) {
    for (std::string_view theme : kThemes) {
        if (auto found = find_in_other_folders(base::join_path(roots.themes, theme), name,
                                               icon_size, kContexts, acceptable, list)) {
            return found;
        }
    }
    return std::nullopt;
}

// What the user's theme is searched for in each of its folders: the
// freedesktop lookup's PNG, SVG and XPM, and the compressed SVG the dock
// draws as well.
constexpr std::array<std::string_view, 4> kThemeExtensions = {".png", ".svg", ".svgz", ".xpm"};

// A theme name names one folder of a root: no "/", and not "." or "..".
bool is_theme_name(std::string_view theme) {
    return !theme.empty() && theme != "." && theme != ".." &&
           theme.find('/') == std::string_view::npos && theme.find('\0') == std::string_view::npos;
}

bool holds(const std::vector<std::string>& entries, std::string_view name) {
    return std::find(entries.begin(), entries.end(), name) != entries.end();
}

// The roots of every theme search: roots.themes, then the data roots, each
// once.
std::vector<std::string> theme_roots(const IconRoots& roots) {
    std::vector<std::string> all = {roots.themes};
    for (const std::string& root : roots.data_roots) base::append_unique(all, root);
    return all;
}

// One theme's own folders, as the freedesktop lookup goes through them:
// first every folder meant for the size, then, when none has the icon, the
// folder nearest to the size that has it (the first of equally near ones).
// Under each folder the theme's directories in root order, and in each the
// extensions in order.
std::optional<std::string> find_in_theme_folders(std::string_view name, uint16_t icon_size,
                                                 const ThemeIndex& index,
                                                 const std::vector<std::string>& theme_dirs,
                                                 const CandidateTest& acceptable) {
    auto find_in = [&](const ThemeDirectory& directory) -> std::optional<std::string> {
        for (const std::string& theme_dir : theme_dirs) {
            if (auto found = find_with_extensions(base::join_path(theme_dir, directory.path), name,
                                                  kThemeExtensions, acceptable)) {
                return found;
            }
        }
        return std::nullopt;
    };
    for (const ThemeDirectory& directory : index.directories) {
        if (!directory_matches_size(directory, icon_size)) continue;
        if (auto found = find_in(directory)) return found;
    }
    std::optional<std::string> nearest;
    int64_t nearest_distance = std::numeric_limits<int64_t>::max();
    for (const ThemeDirectory& directory : index.directories) {
        // Folders meant for the size were searched above; a folder no nearer
        // than the best so far cannot replace it.
        const int64_t distance = directory_size_distance(directory, icon_size);
        if (directory_matches_size(directory, icon_size) || distance >= nearest_distance) continue;
        if (auto found = find_in(directory)) {
            nearest = std::move(found);
            nearest_distance = distance;
        }
    }
    return nearest;
}

class ThemeChainSearch {
  public:
    ThemeChainSearch(std::string_view name, uint16_t icon_size,
                     const std::vector<std::string>& roots, IconFileCache& cache,
                     const CandidateTest& acceptable)
        : name_(name),
          icon_size_(icon_size),
          roots_(roots),
          cache_(cache),
          acceptable_(acceptable) {}

    // The theme, then each theme it inherits from with its own ancestors
    // before the next one (depth first); a theme met again is passed over,
    // so a cycle ends.
    std::optional<std::string> find(const std::string& theme) {
        if (!is_theme_name(theme) || !visited_.insert(theme).second) return std::nullopt;
        std::vector<std::string> theme_dirs;
        const ThemeIndex* index = nullptr;
        for (const std::string& root : roots_) {
            if (!holds(cache_.entries(root), theme)) continue;
            std::string theme_dir = base::join_path(root, theme);
            if (!index) {
                const auto& read = cache_.theme_index(base::join_path(theme_dir, "index.theme"));
                if (read) index = &*read;
            }
            theme_dirs.push_back(std::move(theme_dir));
        }
        if (!index) return std::nullopt;
        if (auto found =
                find_in_theme_folders(name_, icon_size_, *index, theme_dirs, acceptable_)) {
            return found;
        }
        for (const std::string& parent : index->inherits) {
            if (auto found = find(parent)) return found;
        }
        return std::nullopt;
    }

  private:
    std::string_view name_;
    uint16_t icon_size_;
    const std::vector<std::string>& roots_;
    IconFileCache& cache_;
    const CandidateTest& acceptable_;
    std::set<std::string> visited_;
};

// Step 3 of find_icon: hicolor under the roots the XDG rules add.
std::optional<std::string> find_in_data_roots(std::string_view name, uint16_t icon_size,
                                              const std::vector<std::string>& roots,
                                              IconFileCache& cache,
                                              const CandidateTest& acceptable) {
    const DirectoryListing list = cache.listing();
    // roots[0] is roots.themes, searched by find_icon_path already.
    for (size_t i = 1; i < roots.size(); ++i) {
        if (!holds(cache.entries(roots[i]), "hicolor")) continue;
        const std::string theme_dir = base::join_path(roots[i], "hicolor");
        if (auto found = find_in_grid(theme_dir, name, icon_size, kContexts, acceptable)) {
            return found;
        }
        if (auto found =
                find_in_other_folders(theme_dir, name, icon_size, kContexts, acceptable, list)) {
            return found;
        }
    }
    return std::nullopt;
}

// Step 4 of find_icon: Adwaita keeps some application icons, such as
// utilities-terminal on Debian 12, only in its "legacy" context.
std::optional<std::string> find_in_legacy(std::string_view name, uint16_t icon_size,
                                          const IconRoots& roots, IconFileCache& cache,
                                          const CandidateTest& acceptable) {
    constexpr std::array<std::string_view, 1> kLegacy = {"legacy"};
    const std::string theme_dir = base::join_path(roots.themes, "Adwaita");
    if (auto found = find_in_grid(theme_dir, name, icon_size, kLegacy, acceptable)) return found;
    return find_in_other_folders(theme_dir, name, icon_size, kLegacy, acceptable, cache.listing());
}

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (;;) {
        const size_t at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return parts;
        text.remove_prefix(at + 1);
    }
}

// A larger copy of a raster icon found in a theme's folder N x N of some
// context, for an icon drawn larger than N (see find_icon).
std::optional<std::string> sharper_copy(const std::string& path, const IconQuery& query,
                                        const std::vector<std::string>& roots, IconFileCache& cache,
                                        const CandidateTest& acceptable) {
    const double drawn =
        std::ceil(static_cast<double>(query.icon_size) * static_cast<double>(query.max_scale));
    if (!std::isfinite(drawn)) return std::nullopt;
    for (const std::string& root : roots) {
        const std::string prefix = base::join_path(root, "");
        if (!path.starts_with(prefix)) continue;
        // theme / N x N / context / file
        const auto parts = split(std::string_view(path).substr(prefix.size()), '/');
        if (parts.size() != 4) continue;
        const auto size = square_size(parts[1]);
        const std::string_view file = parts[3];
        if (!size || !(file.ends_with(".png") || file.ends_with(".xpm")) || *size >= drawn) {
            continue;
        }
        const std::string theme_dir = base::join_path(root, parts[0]);
        std::set<uint32_t> sizes;
        for (std::string_view fixed : kFixedSizes) sizes.insert(*square_size(fixed));
        sizes.insert(query.icon_size);
        for (const std::string& entry : cache.entries(theme_dir)) {
            if (const auto listed = square_size(entry)) sizes.insert(*listed);
        }
        const auto copy_at = [&](uint32_t larger) {
            return base::join_path(
                base::join_path(base::join_path(theme_dir, preferred_size_of(larger)), parts[2]),
                file);
        };
        // The smallest size that is drawn without magnifying; else the
        // theme's scalable icon of the same name, which is rasterised at the
        // size drawn; else the largest size that magnifies least.
        for (const uint32_t larger : sizes) {
            if (larger < drawn) continue;
            std::string candidate = copy_at(larger);
            if (acceptable(candidate)) return candidate;
        }
        const std::string_view stem = file.substr(0, file.size() - 4);
        for (const char* extension : {".svg", ".svgz"}) {
            std::string candidate =
                base::join_path(base::join_path(base::join_path(theme_dir, "scalable"), parts[2]),
                                std::string(stem) + extension);
            if (acceptable(candidate)) return candidate;
        }
        for (auto it = sizes.rbegin(); it != sizes.rend(); ++it) {
            if (*it <= *size || *it >= drawn) continue;
            std::string candidate = copy_at(*it);
            if (acceptable(candidate)) return candidate;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

bool is_acceptable_candidate(const std::string& path) {
    return base::is_existing_non_directory(path);
}

std::optional<std::string> find_icon_in_dir(std::string_view directory, std::string_view name) {
    return find_icon_in_dir(directory, name, is_acceptable_candidate);
}

std::optional<std::string> find_icon_in_dir(std::string_view directory, std::string_view name,
                                            const CandidateTest& acceptable) {
    std::string candidate;
    for (std::string_view extension : kExtensions) {
        candidate = base::join_path(directory, name);
        candidate.append(extension);
        if (acceptable(candidate)) return candidate;
    }
    candidate = base::join_path(directory, name);
    if (acceptable(candidate)) return candidate;
    return std::nullopt;
}

std::vector<std::string> list_directory(const std::string& directory) {
    std::vector<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(directory, error), end; !error && entry != end;
         entry.increment(error)) {
        names.push_back(entry->path().filename().string());
    }
    return names;
}

std::vector<std::string> remaining_size_folders(const std::vector<std::string>& entries,
                                                uint16_t icon_size) {
    const std::string preferred = preferred_size(icon_size);
    std::vector<std::pair<uint32_t, std::string>> sized;
    for (const std::string& entry : entries) {
        const auto size = square_size(entry);
        if (!size || entry == preferred ||
            std::find(kFixedSizes.begin(), kFixedSizes.end(), entry) != kFixedSizes.end()) {
            continue;
        }
        sized.emplace_back(*size, entry);
    }
    // Names are unique and written without leading zeros, so no two sizes tie.
    std::sort(sized.begin(), sized.end(), [](const auto& a, const auto& b) { return a > b; });
    std::vector<std::string> folders;
    for (auto& [size, folder] : sized) folders.push_back(std::move(folder));
    return folders;
}

std::optional<std::string> find_icon_path(std::string_view name, uint16_t icon_size,
                                          const IconRoots& roots, const CandidateTest& acceptable,
                                          const DirectoryListing& list) {
    // Every directory joined with an empty name is the directory itself, and
    // directories are never icons.
    if (name.empty()) return std::nullopt;
    const bool absolute = name.front() == '/';
    if (absolute && acceptable(std::string(name))) return std::string(name);

    if (auto found = find_in_fixed_places(name, icon_size, roots, acceptable)) return found;
    // An absolute name names its own file and replaces every theme folder it
    // is joined to: the last resort would only probe that one path with
    // extensions appended, over and over, after listing theme folders for
    // nothing.
    if (absolute) return std::nullopt;
    return find_in_last_resort(name, icon_size, roots, acceptable, list);
}

std::optional<ui::IconImage> resolve_icon(std::string_view name, uint16_t icon_size) {
    auto path = find_icon_path(name, icon_size, IconRoots{});
    if (!path) return std::nullopt;
    return ui::IconImage::from_path(std::move(*path));
}

IconFileCache::IconFileCache(DirectoryListing list) : list_(std::move(list)) {}

const std::vector<std::string>& IconFileCache::entries(const std::string& directory) {
    auto found = entries_.find(directory);
    if (found == entries_.end()) found = entries_.emplace(directory, list_(directory)).first;
    return found->second;
}

DirectoryListing IconFileCache::listing() {
    return [this](const std::string& directory) { return entries(directory); };
}

const std::optional<ThemeIndex>& IconFileCache::theme_index(const std::string& path) {
    auto found = indexes_.find(path);
    if (found == indexes_.end()) {
        std::optional<ThemeIndex> index;
        const auto text = base::read_utf8_file(path);
        if (const auto* content = std::get_if<std::string>(&text)) {
            index = parse_theme_index(*content);
        }
        found = indexes_.emplace(path, std::move(index)).first;
    }
    return found->second;
}

std::optional<FoundIcon> find_icon(std::string_view name, const IconQuery& query,
                                   const IconRoots& roots, IconFileCache& cache,
                                   const CandidateTest& acceptable) {
    if (name.empty()) return std::nullopt;
    const DirectoryListing list = cache.listing();
    if (name.front() == '/') {
        auto path = find_icon_path(name, query.icon_size, roots, acceptable, list);
        if (!path) return std::nullopt;
        return FoundIcon{std::move(*path)};
    }

    const std::vector<std::string> all_roots = theme_roots(roots);
    std::optional<std::string> path;
    if (query.theme) {
        path = ThemeChainSearch(name, query.icon_size, all_roots, cache, acceptable)
                   .find(*query.theme);
    }
    if (!path) path = find_icon_path(name, query.icon_size, roots, acceptable, list);
    if (!path) path = find_in_data_roots(name, query.icon_size, all_roots, cache, acceptable);
    if (!path) path = find_in_legacy(name, query.icon_size, roots, cache, acceptable);
    if (!path) return std::nullopt;
    auto sharper = sharper_copy(*path, query, all_roots, cache, acceptable);
    return FoundIcon{std::move(*path), std::move(sharper)};
}

ui::IconImage placeholder_icon(std::string_view name, uint16_t icon_size) {
    uint32_t seed = 0;
    for (const char c : name) seed = seed * 31u + static_cast<unsigned char>(c);
    const uint8_t fill[4] = {static_cast<uint8_t>(seed % 120 + 80),
                             static_cast<uint8_t>(seed / 7 % 120 + 80),
                             static_cast<uint8_t>(seed / 13 % 120 + 80), 220};
    const uint8_t bar[4] = {255, 255, 255, 200};

    // Signed arithmetic throughout: the bounds below go negative for small
    // sizes.
    const int64_t n = std::min(icon_size, kPlaceholderMaxSize);
    ui::Pixels pixels{static_cast<uint32_t>(n), static_cast<uint32_t>(n),
                      std::vector<uint8_t>(static_cast<size_t>(n * n * 4), 0)};
    auto pixel = [&](int64_t x, int64_t y) {
        return &pixels.rgba[static_cast<size_t>((y * n + x) * 4)];
    };

    // A square with its corners rounded to radius r: a pixel in a corner
    // square further than r from that corner's centre stays transparent.
    const int64_t r = n / 5;
    const int64_t e = n - r - 1;
    for (int64_t y = 0; y < n; ++y) {
        for (int64_t x = 0; x < n; ++x) {
            const bool in_corner = (x < r || x >= n - r) && (y < r || y >= n - r);
            if (in_corner) {
                const int64_t dx = x - (x < r ? r : e);
                const int64_t dy = y - (y < r ? r : e);
                if (dx * dx + dy * dy > r * r) continue;
            }
            std::copy(fill, fill + 4, pixel(x, y));
        }
    }

    // The vertical bar, drawn only over the square, not over its cut corners.
    for (int64_t y = std::max(n / 2 - n / 6, int64_t{0}); y <= std::min(n / 2 + n / 6, n - 1);
         ++y) {
        for (int64_t x = std::max(n / 2 - n / 12, int64_t{0}); x <= std::min(n / 2 + n / 12, n - 1);
             ++x) {
            if (pixel(x, y)[3] != 0) std::copy(bar, bar + 4, pixel(x, y));
        }
    }
    return ui::IconImage::from_pixels(std::move(pixels));
}

}  // namespace catalogue

#include "icons.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <filesystem>
#include <span>
#include <utility>

#include "files.hpp"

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

std::string preferred_size(uint16_t icon_size) {
    return std::to_string(icon_size) + "x" + std::to_string(icon_size);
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
        std::string candidate = join_path(directory, name);
        candidate.append(extension);
        if (acceptable(candidate)) return candidate;
    }
    return std::nullopt;
}

// The fixed grid of theme folders and then the pixmap directory: nothing is
// listed, so a name costs at most 228 existence checks.
std::optional<std::string> find_in_fixed_places(std::string_view name, uint16_t icon_size,
                                                const IconRoots& roots,
                                                const CandidateTest& acceptable) {
    const std::string preferred = preferred_size(icon_size);
    std::array<std::string_view, kFixedSizes.size() + 1> sizes;
    sizes[0] = preferred;
    std::copy(kFixedSizes.begin(), kFixedSizes.end(), sizes.begin() + 1);

    for (std::string_view theme : kThemes) {
        const std::string theme_dir = join_path(roots.themes, theme);
        for (std::string_view size : sizes) {
            const std::string size_dir = join_path(theme_dir, size);
            for (std::string_view context : kContexts) {
                if (auto found = find_icon_in_dir(join_path(size_dir, context), name, acceptable)) {
                    return found;
                }
            }
        }
    }
    return find_icon_in_dir(roots.pixmaps, name, acceptable);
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
        const std::string theme_dir = join_path(roots.themes, theme);
        const std::string scalable_dir = join_path(theme_dir, "scalable");
        for (std::string_view context : kContexts) {
            if (auto found = find_with_extensions(join_path(scalable_dir, context), name,
                                                  kScalableExtensions, acceptable)) {
                return found;
            }
        }
        for (const std::string& size : remaining_size_folders(list(theme_dir), icon_size)) {
            const std::string size_dir = join_path(theme_dir, size);
            for (std::string_view context : kContexts) {
                if (auto found = find_with_extensions(join_path(size_dir, context), name,
                                                      kOtherSizeExtensions, acceptable)) {
                    return found;
                }
            }
        }
    }
    return std::nullopt;
}

}  // namespace

bool is_acceptable_candidate(const std::string& path) {
    return is_existing_non_directory(path);
}

std::optional<std::string> find_icon_in_dir(std::string_view directory, std::string_view name) {
    return find_icon_in_dir(directory, name, is_acceptable_candidate);
}

std::optional<std::string> find_icon_in_dir(std::string_view directory, std::string_view name,
                                            const CandidateTest& acceptable) {
    std::string candidate;
    for (std::string_view extension : kExtensions) {
        candidate = join_path(directory, name);
        candidate.append(extension);
        if (acceptable(candidate)) return candidate;
    }
    candidate = join_path(directory, name);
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

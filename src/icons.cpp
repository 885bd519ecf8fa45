#include "icons.hpp"

#include <algorithm>
#include <array>

#include "files.hpp"

namespace {

constexpr std::array<std::string_view, 2> kThemes = {"hicolor", "Adwaita"};
constexpr std::array<std::string_view, 6> kFixedSizes = {"256x256", "128x128", "96x96",
                                                         "64x64",   "48x48",   "32x32"};
constexpr std::array<std::string_view, 4> kContexts = {"apps", "categories", "mimetypes", "places"};
constexpr std::array<std::string_view, 3> kExtensions = {".png", ".xpm", ".svg"};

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

std::optional<std::string> find_icon_path(std::string_view name, uint16_t icon_size,
                                          const IconRoots& roots, const CandidateTest& acceptable) {
    // Every directory joined with an empty name is the directory itself, and
    // directories are never icons.
    if (name.empty()) return std::nullopt;
    if (name.front() == '/' && acceptable(std::string(name))) return std::string(name);

    const std::string preferred = std::to_string(icon_size) + "x" + std::to_string(icon_size);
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

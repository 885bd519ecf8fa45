/*
 * Decodes raw window property data and pixmap pixels into plain structs, through free functions
 * that keep no state between calls. Icons take one of two paths: best_icon picks a block of ARGB
 * pixels that rgba_pixels reorders into bytes, while parse_wm_hints yields the ids of a pixmap and
 * mask whose contents pixmap_icon converts once they have been fetched. Window states and types
 * are judged by matching atoms against a KnownAtoms table. Lengths are checked before items are
 * indexed, so short data gives defaults or nothing instead of a read past the end.
 */
#include "running/x11_properties.hpp"

#include <algorithm>
#include <bit>
#include <string_view>

namespace running {

namespace {

// Format-32 items come as unsigned long; on 64-bit systems the upper half is
// padding, not data.
uint32_t low32(unsigned long value) {
    return static_cast<uint32_t>(value & 0xffffffffUL);
}

// The part of data up to its first NUL, or all of it, cut to the longest kept.
std::string_view nul_ended(std::string_view data) {
    // Without a NUL, find gives npos and the limit wins; substr then stops at the end of shorter
    // data.
    return data.substr(0, std::min(data.find('\0'), kMaxClassLength));
}

// A known atom of 0 matches nothing; otherwise a 0 in the window's list would match each atom the
// display has not named.
bool is_known(unsigned long atom, unsigned long known) {
    return known != 0 && low32(atom) == low32(known);
}

bool is_in(unsigned long atom, const std::vector<unsigned long>& known) {
    return std::ranges::any_of(known, [atom](unsigned long k) { return is_known(atom, k); });
}

// WM_HINTS flags (ICCCM).
constexpr unsigned long kIconPixmapHint = 1UL << 2;
constexpr unsigned long kIconMaskHint = 1UL << 5;
constexpr unsigned long kUrgencyHint = 1UL << 8;

// The channel of value under mask, scaled to 8 bits.
uint8_t channel(unsigned long value, unsigned long mask) {
    // The mask must not be 0, or the shift would be as wide as the type; pixmap_icon refuses such
    // masks first. For mask 0xf800 the shift is 11 and most is 31, so a field of 16 gives 16 * 255
    // / 31 = 131 and a full field of 31 gives 255.
    const int shift = std::countr_zero(mask);
    const uint64_t most = mask >> shift;
    return static_cast<uint8_t>(uint64_t{(value & mask) >> shift} * 255 / most);
}

// The count must match exactly, so that y * width + x is a valid index for each pixel within the
// edges; a longer list is refused too.
bool fills(const PixmapImage& image) {
    return image.values.size() == size_t{image.width} * image.height;
}

}  // namespace

WmClass parse_wm_class(std::span<const char> data) {
    const std::string_view text(data.data(), data.size());
    WmClass result;
    // Found in the whole text, not in the cut instance: after an instance of 300 bytes the class
    // still starts at byte 301, though only 256 bytes of the instance are kept.
    const size_t nul = text.find('\0');
    result.instance = std::string(nul_ended(text));
    if (nul != std::string_view::npos)
        result.class_name = std::string(nul_ended(text.substr(nul + 1)));
    return result;
}

std::optional<IconPixels> best_icon(std::span<const unsigned long> data, uint32_t size) {
    // Where the chosen block's pixels start, and its edges.
    std::optional<size_t> best_start;
    uint32_t best_width = 0;
    uint32_t best_height = 0;
    size_t at = 0;
    // at never passes data.size(), so the subtraction cannot wrap. A single item left over is no
    // header and ends the loop.
    while (data.size() - at >= 2) {
        const uint32_t width = low32(data[at]);
        const uint32_t height = low32(data[at + 1]);
        const size_t start = at + 2;
        // Both edges are below 2^32, so the product fits.
        const uint64_t count = uint64_t{width} * height;
        // Compared with what is left, not added to start, so a huge count cannot overflow; it also
        // makes the cast below lossless.
        if (count > data.size() - start) break;
        // Moves on before the block is judged, so that continue reaches the next header; even an
        // empty block advances by its two header items.
        at = start + static_cast<size_t>(count);
        if (count == 0 || width > kMaxIconEdge || height > kMaxIconEdge) continue;
        const uint32_t edge = std::max(width, height);
        // Of blocks with the same larger edge, the first is kept.
        bool better = !best_start;
        // With size 48 and square blocks of 32, 128, 64 and 16: 32 is taken as the first, 128
        // replaces it for reaching 48, 64 replaces 128 for being closer, and 16 is passed over
        // because the best already reaches 48.
        if (best_start) {
            const uint32_t best_edge = std::max(best_width, best_height);
            if (edge >= size) {
                better = best_edge < size || edge < best_edge;
            } else {
                better = best_edge < size && edge > best_edge;
            }
        }
        if (better) {
            best_start = start;
            best_width = width;
            best_height = height;
        }
    }
    if (!best_start) return std::nullopt;
    IconPixels icon{.width = best_width, .height = best_height, .argb = {}};
    const auto pixels = data.subspan(*best_start, size_t{best_width} * best_height);
    icon.argb.reserve(pixels.size());
    for (const unsigned long pixel : pixels) icon.argb.push_back(low32(pixel));
    return icon;
}

WindowState parse_state(std::span<const unsigned long> atoms, const KnownAtoms& known) {
    WindowState state;
    for (const unsigned long atom : atoms) {
        if (is_known(atom, known.hidden)) state.hidden = true;
        if (is_known(atom, known.demands_attention)) state.demands_attention = true;
        if (is_known(atom, known.skip_taskbar)) state.skip_taskbar = true;
        if (is_known(atom, known.fullscreen)) state.fullscreen = true;
    }
    return state;
}

bool is_app_window_type(std::span<const unsigned long> types, const KnownAtoms& known) {
    for (const unsigned long type : types) {
        // Asked before app_types, so a type in both lists would count as no application's. A type
        // in neither list leaves the decision to the next one.
        if (is_in(type, known.not_app_types)) return false;
        if (is_in(type, known.app_types)) return true;
    }
    return true;
}

bool is_desktop_or_dock(std::span<const unsigned long> types, const KnownAtoms& known) {
    for (const unsigned long type : types) {
        // Must come first: desktop and dock types are listed in not_app_types as well, and the
        // next test would answer false for them.
        if (is_in(type, known.desktop_or_dock)) return true;
        if (is_in(type, known.not_app_types) || is_in(type, known.app_types)) return false;
    }
    return false;
}

ui::Pixels rgba_pixels(const IconPixels& icon) {
    ui::Pixels pixels{icon.width, icon.height, {}};
    pixels.rgba.reserve(icon.argb.size() * 4);
    for (const uint32_t argb : icon.argb) {
        // Shifts pick the bytes by value, whatever the machine's byte order: 0x80ff4020 becomes
        // ff, 40, 20, 80.
        pixels.rgba.insert(pixels.rgba.end(),
                           {static_cast<uint8_t>(argb >> 16), static_cast<uint8_t>(argb >> 8),
                            static_cast<uint8_t>(argb), static_cast<uint8_t>(argb >> 24)});
    }
    return pixels;
}

WmHints parse_wm_hints(std::span<const unsigned long> data) {
    WmHints hints;
    if (data.empty()) return hints;
    const unsigned long flags = data[0];
    hints.urgent = (flags & kUrgencyHint) != 0;
    // Each field needs both its flag and enough items: with both flags set and only five items,
    // the pixmap is taken and the mask stays 0.
    if ((flags & kIconPixmapHint) && data.size() > 3) hints.icon_pixmap = low32(data[3]);
    if ((flags & kIconMaskHint) && data.size() > 7) hints.icon_mask = low32(data[7]);
    return hints;
}

std::optional<ui::Pixels> pixmap_icon(const PixmapImage& image, const ChannelMasks& masks,
                                      const std::optional<PixmapImage>& mask) {
    if (image.width == 0 || image.height == 0 || image.width > kMaxPixmapEdge ||
        image.height > kMaxPixmapEdge || !fills(image)) {
        return std::nullopt;
    }
    // Keeps a mask of 0 from reaching channel. A bitmap never uses the masks, so it passes without
    // them.
    if (image.depth != 1 && (masks.red == 0 || masks.green == 0 || masks.blue == 0)) {
        return std::nullopt;
    }
    // A mask whose values do not fill it discards the whole icon; the lookup below relies on the
    // full count.
    if (mask && !fills(*mask)) return std::nullopt;
    ui::Pixels pixels{image.width, image.height, {}};
    pixels.rgba.reserve(image.values.size() * 4);
    for (uint32_t y = 0; y < image.height; ++y) {
        for (uint32_t x = 0; x < image.width; ++x) {
            const unsigned long value = image.values[size_t{y} * image.width + x];
            uint8_t alpha = 255;
            if (mask) {
                // The mask may differ in size from the image, so it is bounded and indexed by its
                // own width: with a mask 4 wide, pixel x 1, y 2 reads item 9.
                const bool inside = x < mask->width && y < mask->height &&
                                    mask->values[size_t{y} * mask->width + x] != 0;
                if (!inside) alpha = 0;
            }
            if (image.depth == 1) {
                const uint8_t grey = value != 0 ? 0 : 255;
                pixels.rgba.insert(pixels.rgba.end(), {grey, grey, grey, alpha});
            } else {
                pixels.rgba.insert(pixels.rgba.end(),
                                   {channel(value, masks.red), channel(value, masks.green),
                                    channel(value, masks.blue), alpha});
            }
        }
    }
    return pixels;
}

}  // namespace running

// _NET_WM_ICON from any items: the chosen icon has edges within
// 1..kMaxIconEdge and exactly width × height pixels; asking for its own size
// gives an icon of the same larger edge; and padding in the upper half of
// each item, as a 64-bit Xlib hands them over, changes nothing.
//
// The input: two bytes of the size asked for, one byte of padding, then the
// items as 32-bit little-endian numbers.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "running/x11_properties.hpp"

namespace {

std::vector<unsigned long> read_items(const uint8_t* data, size_t size, unsigned long padding) {
    std::vector<unsigned long> items;
    for (size_t at = 0; at + 4 <= size; at += 4) {
        const uint32_t value = uint32_t{data[at]} | uint32_t{data[at + 1]} << 8 |
                               uint32_t{data[at + 2]} << 16 | uint32_t{data[at + 3]} << 24;
        items.push_back(padding | value);
    }
    return items;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const uint32_t wanted = uint32_t{data[0]} | uint32_t{data[1]} << 8;
    unsigned long padding = 0;
    if constexpr (sizeof(unsigned long) >= 8) {
        // The byte repeated over the upper half.
        padding = (data[2] * 0x01010101UL) << 16 << 16;
    }
    const std::vector<unsigned long> items = read_items(data + 3, size - 3, 0);
    const auto icon = running::best_icon(items, wanted);
    if (icon) {
        if (icon->width < 1 || icon->width > running::kMaxIconEdge) __builtin_trap();
        if (icon->height < 1 || icon->height > running::kMaxIconEdge) __builtin_trap();
        if (icon->argb.size() != uint64_t{icon->width} * icon->height) __builtin_trap();
        const uint32_t edge = std::max(icon->width, icon->height);
        const auto same_size = running::best_icon(items, edge);
        if (!same_size || std::max(same_size->width, same_size->height) != edge) {
            __builtin_trap();
        }
    }
    const std::vector<unsigned long> padded = read_items(data + 3, size - 3, padding);
    if (running::best_icon(padded, wanted) != icon) __builtin_trap();
    return 0;
}

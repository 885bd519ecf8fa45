// sway's GET_TREE reply from any bytes: never more than kMaxSwayWindows
// windows, by increasing id, each once; app ids and instances no longer than
// kMaxSwayText, without a NUL and whole UTF-8; areas within the bounds that
// keep their sums in range; pids positive; no window minimised or unlisted.
// And the change of an event from the same bytes: if any, a string of them
// without a quote or an escape.
#include <glib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "running/sway_tree.hpp"

namespace {

bool is_bounded_text(const std::string& text) {
    return text.size() <= running::kMaxSwayText && text.find('\0') == std::string::npos &&
           g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr);
}

bool is_bounded_area(const ui::PixelRect& area) {
    constexpr int kMax = running::kMaxSwayCoordinate;
    return area.x >= -kMax && area.x <= kMax && area.y >= -kMax && area.y <= kMax &&
           area.width >= 0 && area.width <= kMax && area.height >= 0 && area.height <= kMax;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A block of exactly the input's size, so that reading past it is caught.
    const std::vector<char> bytes(data, data + size);
    const std::string_view text(bytes.data(), bytes.size());
    if (const auto change = running::sway_event_change(text)) {
        if (change->data() < text.data() ||
            change->data() + change->size() > text.data() + text.size() ||
            change->find_first_of("\"\\") != std::string_view::npos) {
            __builtin_trap();
        }
    }
    const auto windows = running::parse_sway_tree(text);
    if (!windows) return 0;

    if (windows->size() > running::kMaxSwayWindows) __builtin_trap();
    for (size_t i = 0; i < windows->size(); ++i) {
        const running::Window& window = (*windows)[i];
        if (i > 0 && (*windows)[i - 1].id >= window.id) __builtin_trap();
        if (!is_bounded_text(window.app_id) || !is_bounded_text(window.instance)) {
            __builtin_trap();
        }
        if (window.area && !is_bounded_area(*window.area)) __builtin_trap();
        if (window.pid && *window.pid <= 0) __builtin_trap();
        if (window.minimised || !window.listed) __builtin_trap();
        if (window.id > static_cast<uint64_t>(INT64_MAX)) __builtin_trap();
    }
    return 0;
}

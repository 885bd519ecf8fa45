#include "dock/geometry.hpp"

#include <algorithm>
#include <cmath>

#include "dock/magnify.hpp"

namespace dock {

namespace {

// Whether the row has a separator before item separated_from.
bool separates(size_t separated_from, size_t item_count) {
    return separated_from > 0 && separated_from < item_count;
}

// Centre of icon j in the resting row, measured from the panel's left edge.
float center_in_panel(float icon_size, size_t j, size_t separated_from = 0) {
    const float center =
        (icon_size * 0.5f + kPanelPaddingX) + (icon_size + kItemSpacing) * static_cast<float>(j);
    return separated_from > 0 && j >= separated_from ? center + kSeparatorRoom : center;
}

}  // namespace

float Geometry::panel_width() const {
    const float n = static_cast<float>(item_count);
    const float width =
        ((n * icon_size) + (std::max(n - 1.0f, 0.0f) * kItemSpacing)) + 2.0f * kPanelPaddingX;
    return separates(separated_from, item_count) ? width + kSeparatorRoom : width;
}

float Geometry::resting_center(size_t j) const {
    return center_in_panel(icon_size, j,
                           separates(separated_from, item_count) ? separated_from : 0) +
           margin;
}

ui::Rect Geometry::resting_panel() const {
    return {margin, window_height() - panel_height(), panel_width(), panel_height()};
}

ui::Rect Geometry::label_band() const {
    return {0.0f, 0.0f, window_width(), kLabelBand};
}

ui::Rect Placement::place(ui::Size size) const {
    return {static_cast<float>(area.x) + (static_cast<float>(area.width) - size.width) * 0.5f,
            static_cast<float>(area.y) + static_cast<float>(area.height) - size.height, size.width,
            size.height};
}

std::optional<ui::PixelRect> Placement::window_of(ui::Size size) const {
    constexpr double kLargest = ui::kLargestWindowSide;
    const double width = std::ceil(static_cast<double>(size.width));
    const double height = std::ceil(static_cast<double>(size.height));
    if (!(width >= 1.0 && width <= kLargest && height >= 1.0 && height <= kLargest)) {
        return std::nullopt;
    }
    // Centred along the bottom edge, flush with it, in the area.
    const double x = std::round((static_cast<double>(area.width) - width) / 2.0);
    const double y = static_cast<double>(area.height) - height;
    if (!(std::fabs(x) <= kLargest && std::fabs(y) <= kLargest)) return std::nullopt;
    return ui::PixelRect{area.x + static_cast<int>(x), area.y + static_cast<int>(y),
                         static_cast<int>(width), static_cast<int>(height)};
}

ui::PixelRect Placement::panel(const Geometry& geometry, const ui::PixelRect& window) const {
    const int width = static_cast<int>(std::ceil(geometry.panel_width()));
    const int height = static_cast<int>(std::ceil(geometry.panel_height()));
    return {window.x + (window.width - width) / 2, window.y + window.height - height, width,
            height};
}

ui::Strip Placement::reserve(const ui::PixelRect& panel) const {
    return {panel.height, panel.x, panel.x + panel.width};
}

bool row_fits_a_window(uint16_t icon_size, size_t item_count) {
    const Geometry resting{static_cast<float>(icon_size), 1.0f, item_count, 0.0f};
    return resting.window_width() <= static_cast<float>(ui::kLargestWindowSide);
}

float magnification_margin(size_t item_count, float icon_size, float max_scale, bool magnification,
                           size_t separated_from) {
    if (!magnification || !(max_scale > 1.0f) || item_count == 0) return 0.0f;
    if (!separates(separated_from, item_count)) separated_from = 0;
    // Moving the pointer away from every icon only shrinks them, so the
    // widest row has the pointer between the first and the last centre.
    // Positions a quarter pixel apart include every whole-pixel position.
    const float first = center_in_panel(icon_size, 0);
    const float last = center_in_panel(icon_size, item_count - 1, separated_from);
    const double step = static_cast<double>(icon_size + kItemSpacing);
    const double radius = static_cast<double>(kInfluenceRadius);
    const double room_steps = std::ceil(static_cast<double>(kSeparatorRoom) / step);
    double widest = 0.0;
    for (size_t k = 0;; ++k) {
        const float pointer = first + static_cast<float>(k) * 0.25f;
        if (pointer > last) break;
        // Only the icons within the influence radius grow.
        const double offset = static_cast<double>(pointer - first);
        // A separator moves the icons after it closer to a pointer right of
        // them: the range starts as many steps earlier as its room spans.
        const auto from = static_cast<size_t>(std::max(
            std::ceil((offset - radius) / step) - (separated_from > 0 ? room_steps : 0.0), 0.0));
        const auto to = static_cast<size_t>(
            std::min(std::floor((offset + radius) / step), static_cast<double>(item_count - 1)));
        double widening = 0.0;
        for (size_t j = from; j <= to; ++j) {
            const float center = center_in_panel(icon_size, j, separated_from);
            const float side = scale_at(std::fabs(pointer - center), max_scale) * icon_size;
            widening += static_cast<double>(side) - static_cast<double>(icon_size);
        }
        widest = std::max(widest, widening);
    }
    return widest > 0.0 ? static_cast<float>(std::ceil(widest / 2.0)) : 0.0f;
}

}  // namespace dock

#include "dock/geometry.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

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
    return {0.0f, 0.0f, window_width(), window_height() - panel_height()};
}

ui::Size Geometry::window_size() const {
    if (ui::is_vertical(edge)) return {window_height(), window_width()};
    return {window_width(), window_height()};
}

ui::Point Geometry::to_frame(ui::Point p) const {
    const float depth = window_height();
    switch (edge) {
        case Edge::top:
            return {p.x, depth - p.y};
        case Edge::left:
            return {p.y, depth - p.x};
        case Edge::right:
            return {p.y, p.x};
        case Edge::bottom:
            break;
    }
    return p;
}

namespace {

// Where a box of size goes in area, centred along edge and flush with it;
// round: to whole pixels. The centring is rounded to the nearest pixel.
template <class Number>
std::pair<Number, Number> flush_position(Edge edge, Number area_width, Number area_height,
                                         Number width, Number height, bool round) {
    const auto centred = [&](Number room, Number size) {
        const Number offset = (room - size) / Number(2);
        return round ? std::round(offset) : offset;
    };
    switch (edge) {
        case Edge::top:
            return {centred(area_width, width), Number(0)};
        case Edge::left:
            return {Number(0), centred(area_height, height)};
        case Edge::right:
            return {area_width - width, centred(area_height, height)};
        case Edge::bottom:
            break;
    }
    return {centred(area_width, width), area_height - height};
}

}  // namespace

ui::Rect Placement::place(ui::Size size) const {
    const auto [x, y] =
        flush_position(edge, static_cast<float>(area.width), static_cast<float>(area.height),
                       size.width, size.height, false);
    return {static_cast<float>(area.x) + x, static_cast<float>(area.y) + y, size.width,
            size.height};
}

std::optional<ui::PixelRect> Placement::window_of(ui::Size size) const {
    constexpr double kLargest = ui::kLargestWindowSide;
    const double width = std::ceil(static_cast<double>(size.width));
    const double height = std::ceil(static_cast<double>(size.height));
    if (!(width >= 1.0 && width <= kLargest && height >= 1.0 && height <= kLargest)) {
        return std::nullopt;
    }
    const auto [x, y] = flush_position(edge, static_cast<double>(area.width),
                                       static_cast<double>(area.height), width, height, true);
    if (!(std::fabs(x) <= kLargest && std::fabs(y) <= kLargest)) return std::nullopt;
    return ui::PixelRect{area.x + static_cast<int>(x), area.y + static_cast<int>(y),
                         static_cast<int>(width), static_cast<int>(height)};
}

ui::PixelRect Placement::panel(const Geometry& geometry, const ui::PixelRect& window) const {
    const int length = static_cast<int>(std::ceil(geometry.panel_width()));
    const int depth = static_cast<int>(std::ceil(geometry.panel_height()));
    switch (edge) {
        case Edge::top:
            return {window.x + (window.width - length) / 2, window.y, length, depth};
        case Edge::left:
            return {window.x, window.y + (window.height - length) / 2, depth, length};
        case Edge::right:
            return {window.x + window.width - depth, window.y + (window.height - length) / 2, depth,
                    length};
        case Edge::bottom:
            break;
    }
    return {window.x + (window.width - length) / 2, window.y + window.height - depth, length,
            depth};
}

ui::Strip Placement::reserve(const ui::PixelRect& panel) const {
    if (ui::is_vertical(edge)) return {panel.width, panel.y, panel.y + panel.height};
    return {panel.height, panel.x, panel.x + panel.width};
}

size_t most_items(uint16_t icon_size) {
    const float smallest = static_cast<float>(std::min(icon_size, kSmallestFittedIcon));
    // n icons and n - 1 gaps between the panel's two paddings.
    const float room = static_cast<float>(ui::kLargestWindowSide) - 2.0f * kPanelPaddingX;
    return static_cast<size_t>(std::max((room + kItemSpacing) / (smallest + kItemSpacing), 1.0f));
}

namespace {

// The window of the row of count icons of icon_size, in whole pixels, in
// the dock's frame.
ui::Size window_size(uint16_t icon_size, float max_scale, bool magnification, size_t count,
                     size_t separated_from, Edge edge, float side_label) {
    const float size = static_cast<float>(icon_size);
    const Geometry geometry{
        size,           max_scale,
        count,          magnification_margin(count, size, max_scale, magnification, separated_from),
        separated_from, edge,
        side_label};
    return {std::ceil(geometry.window_width()), std::ceil(geometry.window_height())};
}

// The largest value in [low, high] for which holds is true, where it is
// true up to some value and false beyond; nothing when it is false at low.
template <class T, class Holds>
std::optional<T> largest(T low, T high, Holds holds) {
    if (!holds(low)) return std::nullopt;
    while (low < high) {
        const T middle = low + (high - low + 1) / 2;
        if (holds(middle)) {
            low = middle;
        } else {
            high = middle - 1;
        }
    }
    return low;
}

}  // namespace

RowFit fit_row(ui::Size area, uint16_t icon_size, float max_scale, bool magnification,
               size_t item_count, size_t separated_from, Edge edge, float side_label) {
    const RowFit configured{icon_size, item_count};
    if (!std::isfinite(max_scale) || item_count == 0) return configured;
    const auto window = [&](uint16_t size, size_t count) {
        return window_size(size, max_scale, magnification, count, separated_from, edge, side_label);
    };
    const ui::Size full = window(icon_size, item_count);
    if (full.width <= area.width && full.height <= area.height) return configured;

    const uint16_t smallest = std::min(icon_size, kSmallestFittedIcon);
    // The height does not depend on the items: as high as area where icons
    // can shrink that far, else the smallest.
    const uint16_t high_enough = largest<uint16_t>(smallest, icon_size, [&](uint16_t size) {
                                     return window(size, 1).height <= area.height;
                                 }).value_or(smallest);
    const auto wide_enough = largest<uint16_t>(smallest, high_enough, [&](uint16_t size) {
        return window(size, item_count).width <= area.width;
    });
    if (wide_enough) return {*wide_enough, item_count};
    const auto count = largest<size_t>(
        1, item_count, [&](size_t n) { return window(smallest, n).width <= area.width; });
    return {smallest, count.value_or(1)};
}

float side_label_room(float monitor_width) {
    return std::clamp(monitor_width / 3.0f, 0.0f, kSideLabelRoom);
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

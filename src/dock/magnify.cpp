#include "dock/magnify.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace dock {

namespace {

constexpr float kLeadingGap = 14.0f;
constexpr float kSpacing = 6.0f;
constexpr float kInfluenceRadius = 150.0f;
// pi/2 rounded to single precision.
constexpr float kQuarterTurn = std::bit_cast<float>(uint32_t{0x3FC90FDB});

// Centre of icon j in the resting row, measured from the panel's left edge.
float resting_center(float icon_size, size_t j) {
    return (icon_size * 0.5f + kLeadingGap) + (icon_size + kSpacing) * static_cast<float>(j);
}

// The scale of an icon whose centre is d from the pointer. A NaN distance
// fails the comparison and rests at 1.0.
float scale_at(float d, float max_scale) {
    return d < kInfluenceRadius
               ? std::cos(d / kInfluenceRadius * kQuarterTurn) * (max_scale - 1.0f) + 1.0f
               : 1.0f;
}

}  // namespace

std::vector<float> item_centers(const DockState& state) {
    std::vector<float> centers(state.items.size());
    for (size_t j = 0; j < centers.size(); ++j) {
        centers[j] = resting_center(state.icon_size, j) + state.margin;
    }
    return centers;
}

std::vector<float> item_scales(const DockState& state) {
    if (!state.magnification || !state.pointer_inside) {
        return std::vector<float>(state.items.size(), 1.0f);
    }
    std::vector<float> scales = item_centers(state);
    for (float& value : scales)
        value = scale_at(std::fabs(state.pointer_x - value), state.max_scale);
    return scales;
}

float magnification_margin(size_t item_count, float icon_size, float max_scale,
                           bool magnification) {
    if (!magnification || !(max_scale > 1.0f) || item_count == 0) return 0.0f;
    // Moving the pointer away from every icon only shrinks them, so the
    // widest row has the pointer between the first and the last centre.
    // Positions a quarter pixel apart include every whole-pixel position.
    const float first = resting_center(icon_size, 0);
    const float last = resting_center(icon_size, item_count - 1);
    const double step = static_cast<double>(icon_size + kSpacing);
    const double radius = static_cast<double>(kInfluenceRadius);
    double widest = 0.0;
    for (size_t k = 0;; ++k) {
        const float pointer = first + static_cast<float>(k) * 0.25f;
        if (pointer > last) break;
        // Only the icons within the influence radius grow.
        const double offset = static_cast<double>(pointer - first);
        const auto from = static_cast<size_t>(std::max(std::ceil((offset - radius) / step), 0.0));
        const auto to = static_cast<size_t>(
            std::min(std::floor((offset + radius) / step), static_cast<double>(item_count - 1)));
        double widening = 0.0;
        for (size_t j = from; j <= to; ++j) {
            const float side =
                scale_at(std::fabs(pointer - resting_center(icon_size, j)), max_scale) * icon_size;
            widening += static_cast<double>(side) - static_cast<double>(icon_size);
        }
        widest = std::max(widest, widening);
    }
    return widest > 0.0 ? static_cast<float>(std::ceil(widest / 2.0)) : 0.0f;
}

}  // namespace dock

#pragma once

// Where the dock's window goes on the bottom edge of a 1920 × 1080 screen.

#include <optional>

#include "dock/geometry.hpp"

namespace test {

inline constexpr dock::Placement kFullHd{dock::Edge::bottom, {0, 0, 1920, 1080}};

inline std::optional<ui::PixelRect> full_hd_window(const dock::Geometry& geometry) {
    return kFullHd.window(geometry);
}

}  // namespace test

#include "ui/screen.hpp"

#include <cmath>

std::optional<WindowRect> whole_pixels(const WindowGeometry& geometry, ScreenSize screen) {
    constexpr double kLargest = kLargestWindowSide;
    const double width = std::ceil(static_cast<double>(geometry.width));
    const double height = std::ceil(static_cast<double>(geometry.height));
    if (!(width >= 1.0 && width <= kLargest && height >= 1.0 && height <= kLargest)) {
        return std::nullopt;
    }
    const double x = std::round((static_cast<double>(screen.width) - width) / 2.0);
    const double y = static_cast<double>(screen.height) - height;
    if (!(std::fabs(x) <= kLargest && std::fabs(y) <= kLargest)) return std::nullopt;
    return WindowRect{static_cast<int>(x), static_cast<int>(y), static_cast<int>(width),
                      static_cast<int>(height)};
}

MonitorChoice choose_monitor(const std::vector<Monitor>& monitors,
                             const std::optional<std::string>& output) {
    MonitorChoice choice;
    if (output) {
        for (size_t i = 0; i < monitors.size(); ++i) {
            if (monitors[i].name == *output) {
                choice.index = i;
                return choice;
            }
        }
        choice.unknown_output = true;
    }
    if (monitors.size() < 2) return choice;
    choice.index = 0;
    for (size_t i = 0; i < monitors.size(); ++i) {
        if (monitors[i].primary) {
            choice.index = i;
            break;
        }
    }
    return choice;
}

std::optional<WindowRect> whole_pixels_on(const WindowGeometry& geometry, const Monitor& monitor) {
    auto rect = whole_pixels(
        geometry, {static_cast<float>(monitor.width), static_cast<float>(monitor.height)});
    if (!rect) return std::nullopt;
    rect->x += monitor.x;
    rect->y += monitor.y;
    return rect;
}

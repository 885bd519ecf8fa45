#pragma once

// The two rectangles of the dock: one in logical pixels, where layout and
// geometry measure, and one in whole pixels, where windows, screens and
// regions of a picture are.

namespace ui {

struct Point {
    float x = 0.0f;
    float y = 0.0f;

    friend bool operator==(const Point&, const Point&) = default;
};

struct Rect {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;

    friend bool operator==(const Rect&, const Rect&) = default;
};

struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    // Whether the two share a pixel.
    bool overlaps(const PixelRect& other) const {
        return x < other.x + other.width && other.x < x + width && y < other.y + other.height &&
               other.y < y + height;
    }
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

}  // namespace ui

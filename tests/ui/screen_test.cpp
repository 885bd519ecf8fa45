#include "ui/screen.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(WholePixels, FlushWithTheBottomEdge) {
    struct Case {
        const char* what;
        WindowGeometry geometry;
        ScreenSize screen;
        std::optional<WindowRect> rect;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"fractional height rounds up, bottom on the screen edge",
         {895, 933.84f, 130, 146.16f},
         {1920, 1080},
         WindowRect{895, 933, 130, 147}},
        {"whole numbers unchanged",
         {-199, 574, 1422, 194},
         {1024, 768},
         WindowRect{-199, 574, 1422, 194}},
        {"odd space left and right",
         {894.5f, 900, 131, 180},
         {1920, 1080},
         WindowRect{895, 900, 131, 180}},
        {"infinite height", {0, -inf, 130, inf}, {1920, 1080}, std::nullopt},
        {"NaN height", {0, nan, 130, nan}, {1920, 1080}, std::nullopt},
        {"inverted height", {0, 1100, 130, -20}, {1920, 1080}, std::nullopt},
        {"wider than any window", {0, 0, 40000, 100}, {1920, 1080}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto rect = whole_pixels(c.geometry, c.screen);
        ASSERT_EQ(rect.has_value(), c.rect.has_value());
        if (rect) {
            EXPECT_EQ(rect->x, c.rect->x);
            EXPECT_EQ(rect->y, c.rect->y);
            EXPECT_EQ(rect->width, c.rect->width);
            EXPECT_EQ(rect->height, c.rect->height);
            EXPECT_EQ(rect->y + rect->height, static_cast<int>(c.screen.height));
        }
    }
}

}  // namespace

/*
 * Checks the arithmetic of the dock's window and row against worked numbers, and against the view
 * that draws it. A Geometry gives the size of the window and the places of panel, label and icons;
 * a Placement sets that size centred on the bottom edge of a screen, first in fractions and then
 * in whole pixels. The drawn view is laid out and compared with the same Geometry, so that drawing
 * and hit testing cannot drift apart. The last tests ask fit_row for an icon size and item count,
 * and judge the magnified answers by building the window each one leads to.
 */
#include "dock/geometry.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "dock/state.hpp"
#include "dock/view.hpp"
#include "dock_items.hpp"
#include "ui/layout.hpp"

namespace {

// A placement on the bottom edge of a screen of the size.
dock::Placement on_screen(int width, int height) {
    // The screen's corner is at 0, 0, so the x and y a test reads are also distances from the left
    // and top of the screen.
    return {dock::Edge::bottom, {0, 0, width, height}};
}

// The width is n icons, 6 between neighbours, 14 at each end and the margin twice; the height is
// icon_size x max_scale + 66. For the first case that is 2 x 48 + 6 + 28 = 130 and 80.16 + 66 =
// 146.16, which leaves (1920 - 130) / 2 = 895 on the left. A row wider than its screen keeps its
// width and starts left of it: (1024 - 1422) / 2 = -199.
TEST(WindowArea, Formulas) {
    struct Case {
        const char* what;
        uint16_t icon_size;
        float max_scale;
        size_t n;
        ui::ScreenSize screen;
        float margin;
        // Doubles that hold the float results digit for digit: widening a float loses nothing, so
        // the comparisons below can be exact.
        double x, y, width, height;
    };
    // clang-format off
    const Case cases[] = {
        {"built-in configuration on 1920 x 1080", 48, 1.67f, 2, {1920, 1080}, 0,
         895, 933.8399658203125, 130, 146.16000366210938},
        {"built-in configuration on the fallback", 48, 1.67f, 2, ui::kFallbackScreen, 0,
         447, 621.8399658203125, 130, 146.16000366210938},
        {"a margin on each side, height unchanged", 48, 1.67f, 2, {1920, 1080}, 27,
         868, 933.8399658203125, 184, 146.16000366210938},
        {"icon_size 0", 0, 1.67f, 3, {1920, 1080}, 0,
         940, 1014, 40, 66},
        {"twenty items of 64 on 1024, not clamped", 64, 2.0f, 20, {1024, 768}, 0,
         -199, 574, 1422, 194},
        {"no items", 48, 2.0f, 0, {1920, 1080}, 0,
         946, 918, 28, 162},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const dock::Geometry geometry{static_cast<float>(c.icon_size), c.max_scale, c.n, c.margin};
        const ui::Rect g =
            on_screen(static_cast<int>(c.screen.width), static_cast<int>(c.screen.height))
                .window_area(geometry);
        EXPECT_EQ(static_cast<double>(g.x), c.x);
        EXPECT_EQ(static_cast<double>(g.y), c.y);
        EXPECT_EQ(static_cast<double>(g.width), c.width);
        EXPECT_EQ(static_cast<double>(g.height), c.height);
    }
}

// The height is rounded up first and y is taken from the result: 146.16 becomes 147, and 1080 -
// 147 = 933. Rounding y by itself would give 934 and push the last row off the screen. An odd
// space is halved and rounded away from zero, 894.5 to 895 but -199.5 to -200, before the
// monitor's own corner is added.
TEST(Placement, WindowsInWholePixelsFlushWithTheBottomEdge) {
    struct Case {
        const char* what;
        ui::Size size;
        ui::PixelRect area;
        // Empty when no window can be made of the size: not finite, negative or too large.
        std::optional<ui::PixelRect> rect;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"fractional height rounds up, bottom on the screen edge",
         {130, 146.16f},
         {0, 0, 1920, 1080},
         ui::PixelRect{895, 933, 130, 147}},
        {"whole numbers unchanged",
         {1422, 194},
         {0, 0, 1024, 768},
         ui::PixelRect{-199, 574, 1422, 194}},
        {"odd space left and right",
         {131, 180},
         {0, 0, 1920, 1080},
         ui::PixelRect{895, 900, 131, 180}},
        {"on a monitor right of and below another",
         {131, 180},
         {1920, 300, 1280, 1024},
         ui::PixelRect{1920 + 575, 300 + 844, 131, 180}},
        {"wider than its monitor, odd space",
         {1423, 194},
         {1920, 0, 1024, 768},
         ui::PixelRect{1920 - 200, 574, 1423, 194}},
        {"infinite height", {130, inf}, {0, 0, 1920, 1080}, std::nullopt},
        {"NaN height", {130, nan}, {0, 0, 1920, 1080}, std::nullopt},
        {"inverted height", {130, -20}, {0, 0, 1920, 1080}, std::nullopt},
        {"wider than any window", {40000, 100}, {0, 0, 1920, 1080}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto rect = dock::Placement{dock::Edge::bottom, c.area}.window_of(c.size);
        EXPECT_EQ(rect, c.rect);
        // A refused size has no edge to check; for the others the sum is in integers, so flush
        // means equal and not merely near.
        if (rect) {
            EXPECT_EQ(rect->y + rect->height, c.area.y + c.area.height);
        }
    }
}

}  // namespace

namespace {

// Text 7 wide per byte, one line.
ui::TextMetrics measure(const ui::Text& text, float) {
    // Counts bytes and ignores the font size, so "A label" is 49 wide on every platform, with no
    // font needed.
    return {7.0f * static_cast<float>(text.content.size()), 1};
}

// At rest the view draws the panel and every icon where the geometry says
// they are, and the hit ranges, which grow with the icons from the resting
// centres, tile the row: each range ends where the next begins.
TEST(Geometry, RestingViewAndHitRangesAgree) {
    struct Setting {
        size_t items;
        uint16_t icon_size;
        float max_scale;
    };
    const Setting settings[] = {
        {1, 48, 1.67f}, {2, 48, 1.67f}, {6, 48, 2.0f}, {10, 64, 1.5f}, {3, 32, 3.0f}};
    for (const Setting& s : settings) {
        SCOPED_TRACE(testing::Message()
                     << s.items << " items of " << s.icon_size << ", max_scale " << s.max_scale);
        dock::DockState state =
            dock::initial_state(test::make_items(s.items), s.icon_size, s.max_scale, true);
        // Setting hovered by hand brings up the label without moving the pointer, so the icons
        // keep their resting size.
        state.items[0].name = "A label";
        state.hovered = state.items[0].id;
        const dock::Geometry g = dock::geometry(state);
        const ui::Rect window{0, 0, g.window_width(), g.window_height()};
        const ui::Element root = dock::view(state);
        // The boxes point to elements of root, which therefore has to stay alive as long as they
        // are read.
        const std::vector<ui::Placed> boxes = ui::layout(root, window, measure);

        std::vector<ui::Rect> containers;
        std::vector<ui::Rect> images;
        for (const ui::Placed& placed : boxes) {
            if (const auto* c = std::get_if<ui::Container>(&placed.element->kind)) {
                // Containers without a background only arrange their children and draw nothing, so
                // they are passed over.
                if (c->style.background) containers.push_back(placed.bounds);
            } else if (std::holds_alternative<ui::Image>(placed.element->kind)) {
                images.push_back(placed.bounds);
            }
        }
        // The label, then the panel.
        ASSERT_EQ(containers.size(), 2u);
        const ui::Rect panel = g.resting_panel();
        EXPECT_NEAR(containers[1].x, panel.x, 1e-3);
        EXPECT_NEAR(containers[1].y, panel.y, 1e-3);
        EXPECT_NEAR(containers[1].width, panel.width, 1e-3);
        EXPECT_NEAR(containers[1].height, panel.height, 1e-3);
        // The label may be lower than the band but must not start above it, and its bottom stays
        // kLabelGap short of the band's end.
        const ui::Rect band = g.label_band();
        EXPECT_GE(containers[0].y, band.y);
        EXPECT_NEAR(containers[0].y + containers[0].height + dock::kLabelGap, band.y + band.height,
                    1e-3);

        ASSERT_EQ(images.size(), s.items);
        for (size_t i = 0; i < s.items; ++i) {
            EXPECT_NEAR(images[i].x + images[i].width / 2, g.resting_center(i), 1e-3) << i;
            if (i + 1 < s.items) {
                // With 48 px icons the centres are 54 apart, so each half width at scale 1 is 27:
                // a larger one would make neighbours overlap, a smaller one would leave a gap that
                // hits nothing.
                EXPECT_FLOAT_EQ(g.resting_center(i) + g.hit_half_width(1.0f),
                                g.resting_center(i + 1) - g.hit_half_width(1.0f))
                    << i;
            }
        }
    }
}

// The zone includes its borders: x = 0 or y equal to the height can belong to it, while the next
// float beyond the height is already outside. The margin of 31 widens the window by 62, to 192,
// and leaves the height alone.
TEST(Geometry, WindowAndZone) {
    const dock::Geometry g{48.0f, 1.67f, 2, 31.0f};
    const ui::Rect w = on_screen(1920, 1080).window_area(g);
    EXPECT_EQ(w.width, g.window_width());
    EXPECT_EQ(w.height, g.window_height());
    EXPECT_EQ(g.window_width(), 130.0f + 2 * 31.0f);
    EXPECT_EQ(g.window_height(), 146.16000366210938f);
    EXPECT_TRUE(g.in_zone(0.0f, g.window_height()));
    EXPECT_FALSE(g.in_zone(-0.5f, 10.0f));
    EXPECT_FALSE(g.in_zone(10.0f, std::nextafter(g.window_height(), 1e9f)));
}

}  // namespace

namespace fit {

// The window of the row of count icons of size, in whole pixels, as the
// dock makes it: a state of those items on a screen as large as any.
ui::Size window(uint16_t size, float max_scale, bool magnification, size_t count,
                size_t separated_from = 0) {
    // 0 stands for a row without a separator, which is the same as every item being pinned.
    const size_t pinned = separated_from > 0 ? separated_from : count;
    const dock::DockState state =
        dock::initial_state(test::make_items(count), size, max_scale, magnification, false, pinned);
    const auto rect =
        on_screen(ui::kLargestWindowSide, ui::kLargestWindowSide).window(dock::geometry(state));
    // A row too large for any window comes back infinitely wide, so that fits turns it down for
    // every finite area.
    if (!rect) return {std::numeric_limits<float>::infinity(), 0};
    return {static_cast<float>(rect->width), static_cast<float>(rect->height)};
}

// Equality counts as fitting: a row may be exactly as wide or as high as its area.
bool fits(ui::Size window, ui::Size area) {
    return window.width <= area.width && window.height <= area.height;
}

}  // namespace fit

// Without magnification the row's width is plain arithmetic: n icons, 6
// between them, 14 at each end, 8 more for a separator.
TEST(FitRow, WorkedExamplesWithoutMagnification) {
    // Icons shrink first, down to 16 px, and only then are items dropped, though one is always
    // kept. For 345 px, 6 x 47 + 30 + 28 = 340 fits where 48 px icons need 346. For 1000 items
    // even 16 px is too much, and 57 are shown, as a 58th would make 1298.
    struct Case {
        const char* what;
        ui::Size area;
        uint16_t icon_size;
        float max_scale;
        size_t items;
        size_t separated_from;
        dock::RowFit fit;
    };
    // clang-format off
    const Case cases[] = {
        {"six at 48 fit as they are", {1280, 720}, 48, 1.67f, 6, 0, {48, 6}},
        {"exactly as wide as the monitor: 6 x 48 + 30 + 28", {346, 720}, 48, 1.67f, 6, 0, {48, 6}},
        {"one pixel too wide: 47 px icons", {345, 720}, 48, 1.67f, 6, 0, {47, 6}},
        {"40 at 48 on 1280: 40 x 25 + 234 + 28 = 1262", {1280, 720}, 48, 1.67f, 40, 0, {25, 40}},
        {"the separator's 8 px take a pixel off each icon", {1265, 720}, 48, 1.67f, 40, 30, {24, 40}},
        {"the same row without one", {1265, 720}, 48, 1.67f, 40, 0, {25, 40}},
        {"1000 at 48: 57 icons of 16, 57 x 22 - 6 + 28 = 1276", {1280, 720}, 48, 1.67f, 1000, 0, {16, 57}},
        {"icons smaller than 16 are not made larger", {1280, 720}, 8, 1.67f, 200, 0, {8, 89}},
        {"too high: 2 x 327 + 66 = 720", {1280, 720}, 512, 2.0f, 1, 0, {327, 1}},
        {"too high at any size: 16 px, the width fits", {1280, 720}, 48, 100.0f, 1, 0, {16, 1}},
        {"a monitor narrower than one icon keeps one", {20, 720}, 48, 1.67f, 3, 0, {16, 1}},
        {"no finite max_scale: as configured", {1280, 720}, 48,
         std::numeric_limits<float>::infinity(), 1000, 0, {48, 1000}},
        {"nor a number", {1280, 720}, 48, std::nanf(""), 3, 0, {48, 3}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(dock::fit_row(c.area, c.icon_size, c.max_scale, false, c.items, c.separated_from),
                  c.fit);
    }
}

// With magnification the margins grow with the icons: whatever the row,
// the window at the size chosen fits, and a pixel larger (or one more item
// at the smallest size) would not.
TEST(FitRow, TheLargestMagnifiedRowThatFits) {
    struct Case {
        ui::Size area;
        uint16_t icon_size;
        float max_scale;
        size_t items;
        size_t separated_from;
    };
    // Every area here has room for at least one item at the smallest size; the row that fits
    // nowhere and still keeps one item belongs to the table above.
    const Case cases[] = {
        {{1280, 720}, 48, 1.67f, 6, 0},    {{1280, 720}, 48, 1.67f, 20, 0},
        {{1280, 720}, 48, 1.67f, 23, 0},   {{1280, 720}, 48, 1.67f, 40, 0},
        {{1280, 720}, 48, 3.0f, 30, 0},    {{1280, 720}, 64, 1.67f, 40, 32},
        {{1280, 720}, 48, 1.67f, 200, 0},  {{1280, 720}, 48, 1.67f, 200, 190},
        {{1920, 1080}, 128, 2.0f, 12, 0},  {{800, 600}, 256, 2.5f, 3, 0},
        {{1024, 768}, 48, 1.67f, 1000, 0}, {{640, 480}, 12, 4.0f, 300, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.items) + " at " + std::to_string(c.icon_size) + " on " +
                     std::to_string(c.area.width));
        const dock::RowFit fit =
            dock::fit_row(c.area, c.icon_size, c.max_scale, true, c.items, c.separated_from);
        // Fatal checks, because the windows below are built from these numbers and mean nothing if
        // they are out of range.
        ASSERT_LE(fit.icon_size, c.icon_size);
        ASSERT_GE(fit.shown, 1u);
        ASSERT_LE(fit.shown, c.items);
        // The window is measured from a real dock state, so fit_row is held to what the dock would
        // open and not to a second copy of its own sums.
        EXPECT_TRUE(fit::fits(
            fit::window(fit.icon_size, c.max_scale, true, fit.shown, c.separated_from), c.area));
        // Items may be dropped only once the icons are at their smallest, which is the configured
        // size if that is already below the limit, as with 12 px. If all items are shown but
        // smaller, one more pixel must be too much. If neither holds, the row is as configured and
        // fitting is all there is to prove.
        if (fit.shown < c.items) {
            EXPECT_EQ(fit.icon_size, std::min(c.icon_size, dock::kSmallestFittedIcon));
            EXPECT_FALSE(fit::fits(
                fit::window(fit.icon_size, c.max_scale, true, fit.shown + 1, c.separated_from),
                c.area));
        } else if (fit.icon_size < c.icon_size) {
            EXPECT_FALSE(fit::fits(
                fit::window(fit.icon_size + 1, c.max_scale, true, fit.shown, c.separated_from),
                c.area));
        }
    }
}

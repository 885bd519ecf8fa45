// The dock window leaves room on both sides for magnified icons: wherever the
// pointer is, every icon is laid out at its full magnified size, on the
// common bottom line, inside the window.

#include <gtest/gtest.h>

#include <cmath>

#include "dock/geometry.hpp"
#include "dock/magnify.hpp"
#include "dock/state.hpp"
#include "dock/view.hpp"
#include "dock_items.hpp"
#include "full_hd.hpp"
#include "support.hpp"
#include "ui/layout.hpp"

namespace {

struct Setting {
    size_t items;
    uint16_t icon_size;
    float max_scale;
};

// Text 7 wide per byte, one line.
ui::TextMetrics measure(const ui::Text& text, float) {
    return {7.0f * static_cast<float>(text.content.size()), 1};
}

// The first pointer x (in whole pixels across the window) at which an icon
// is not laid out at scale x icon_size, off the bottom line or outside the
// window; nothing when every position is right.
std::optional<int> first_misplaced(dock::DockState state, int width, int height) {
    const float bottom = static_cast<float>(height) - 8.0f;
    for (int x = 0; x < width; ++x) {
        dock::update(state, dock::Event{ui::PointerMoved{static_cast<float>(x), 30.0f}});
        const std::vector<float> scales = dock::item_scales(state);
        const ui::Element root = dock::view(state);
        size_t i = 0;
        for (const ui::Placed& placed : ui::layout(
                 root, {0, 0, static_cast<float>(width), static_cast<float>(height)}, measure)) {
            if (!std::holds_alternative<ui::Image>(placed.element->kind)) continue;
            const float side = scales[i++] * state.icon_size;
            const ui::Rect& box = placed.bounds;
            if (box.width != side || box.height != side || box.y + box.height != bottom ||
                box.x < 0.0f || box.x + box.width > static_cast<float>(width)) {
                return x;
            }
        }
        if (i != state.items.size()) return x;
    }
    return std::nullopt;
}

TEST(Room, EveryIconWholeAtEveryPointerPosition) {
    const Setting settings[] = {
        {1, 48, 1.67f}, {2, 48, 1.67f}, {6, 48, 1.67f}, {6, 48, 2.0f},
        {10, 64, 1.5f}, {3, 32, 3.0f},  {12, 24, 2.5f},
    };
    for (const Setting& s : settings) {
        SCOPED_TRACE(testing::Message()
                     << s.items << " items of " << s.icon_size << ", max_scale " << s.max_scale);
        const dock::DockState state =
            dock::initial_state(test::make_items(s.items), s.icon_size, s.max_scale, true);
        const auto rect = test::full_hd_window(
            {static_cast<float>(s.icon_size), s.max_scale, s.items, state.margin});
        ASSERT_TRUE(rect);
        EXPECT_EQ(first_misplaced(state, rect->width, rect->height), std::nullopt);

        // The margin is no wider than it must be: one pixel less on each side
        // and some pointer position squeezes an icon.
        dock::DockState tighter = state;
        tighter.margin -= 1.0f;
        EXPECT_NE(first_misplaced(tighter, rect->width - 2, rect->height), std::nullopt);
    }
}

// With running apps shown after the configured items, a separator stands
// between them: the icons after it move right by its room, the panel is
// that much wider, and the margin still holds every icon at every pointer
// position.
TEST(Room, TheSeparatorMovesTheAppsAfterItAndTheRoomStillHolds) {
    struct Case {
        size_t items;
        uint16_t icon_size;
        float max_scale;
        size_t pinned;
    };
    const Case cases[] = {
        {3, 48, 1.67f, 2}, {6, 48, 2.0f, 1}, {6, 48, 2.0f, 5}, {10, 64, 1.5f, 4}, {8, 4, 2.5f, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.items << " items of " << c.icon_size << ", "
                                        << c.pinned << " configured");
        const dock::DockState plain =
            dock::initial_state(test::make_items(c.items), c.icon_size, c.max_scale, true);
        const dock::DockState state = dock::initial_state(test::make_items(c.items), c.icon_size,
                                                          c.max_scale, true, false, c.pinned);
        EXPECT_EQ(dock::separated_from(state), c.pinned);
        const dock::Geometry g = dock::geometry(state);
        const dock::Geometry p = dock::geometry(plain);
        EXPECT_FLOAT_EQ(g.panel_width(), p.panel_width() + dock::kSeparatorRoom);
        for (size_t j = 0; j < c.items; ++j) {
            const float shift = j < c.pinned ? 0.0f : dock::kSeparatorRoom;
            EXPECT_FLOAT_EQ(g.resting_center(j) - g.margin, p.resting_center(j) - p.margin + shift);
        }
        const auto rect = test::full_hd_window(g);
        ASSERT_TRUE(rect);
        EXPECT_EQ(first_misplaced(state, rect->width, rect->height), std::nullopt);
    }
    // All configured, or none: no separator.
    EXPECT_EQ(
        dock::separated_from(dock::initial_state(test::make_items(3), 48, 1.67f, true, true, 3)),
        0u);
    EXPECT_EQ(
        dock::separated_from(dock::initial_state(test::make_items(3), 48, 1.67f, true, true, 0)),
        0u);
}

TEST(Room, MarginOnlyWhereIconsGrow) {
    struct Case {
        const char* what;
        Setting setting;
        bool magnification;
        float margin;
    };
    const Case cases[] = {
        // One icon: half of its own growth, rounded up.
        {"one icon, max_scale 2", {1, 48, 2.0f}, true, 24.0f},
        {"one icon, max_scale 1.67", {1, 48, 1.67f}, true, 17.0f},
        {"magnification off", {6, 48, 2.0f}, false, 0.0f},
        {"max_scale 1", {6, 48, 1.0f}, true, 0.0f},
        {"max_scale below 1", {6, 48, 0.5f}, true, 0.0f},
        {"max_scale NaN", {6, 48, std::nanf("")}, true, 0.0f},
        {"icon_size 0", {6, 0, 2.0f}, true, 0.0f},
        {"no items", {0, 48, 2.0f}, true, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(dock::magnification_margin(c.setting.items, c.setting.icon_size,
                                             c.setting.max_scale, c.magnification),
                  c.margin);
    }
}

TEST(Room, WorkedExamplesShiftedByTheMargin) {
    // Built-in configuration: two items of 48 at 1.67. The widest row has the
    // pointer midway, both icons at about 1.6434: 61.8 wider, 31 each side.
    dock::DockState state = dock::initial_state(test::make_items(6), 48, 1.67f, true);
    const float r = state.margin;
    EXPECT_EQ(dock::initial_state(test::make_items(2), 48, 1.67f, true).margin, 31.0f);
    EXPECT_EQ(dock::item_centers(state),
              (std::vector<float>{r + 38, r + 92, r + 146, r + 200, r + 254, r + 308}));

    dock::update(state, dock::Event{ui::PointerMoved{r + 92.0f, 10.0f}});
    const std::vector<float> expected = {1.5657f, 1.67f, 1.5657f, 1.2853f, 1.0f, 1.0f};
    const std::vector<float> scales = dock::item_scales(state);
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(scales[i], expected[i], 0.00005);
    EXPECT_EQ(dock::hovered_index(state), 1u);
}

}  // namespace

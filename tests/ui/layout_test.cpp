/*
 * Lays out small element trees in a given rectangle and compares the returned boxes with
 * rectangles worked out by hand. The boxes come as one flat list, a parent before its children, so
 * boxes[0] is the root and the tests pick the others by position. lay hands in one_line as the
 * text measurer, while the text test passes its own. The last test checks fit_inside, which needs
 * no tree.
 */
#include "ui/layout.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using ui::Align;
using ui::Element;
using ui::Rect;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Every text is 10 wide per byte on one line.
ui::TextMetrics one_line(const ui::Text& text, float) {
    return {10.0f * static_cast<float>(text.content.size()), 1};
}

Element space(float width, float height) {
    return {ui::Space{ui::fixed(width), ui::fixed(height)}};
}

std::unique_ptr<Element> boxed(Element e) {
    return std::make_unique<Element>(std::move(e));
}

// The boxes hold pointers into the tree, not copies of its elements, so root has to outlive the
// result.
std::vector<ui::Placed> lay(const Element& root, Rect bounds) {
    return ui::layout(root, bounds, one_line);
}

// A NaN fails EXPECT_NEAR, so an undefined coordinate cannot pass here; the tolerance covers float
// rounding such as 13 * 1.3f against 16.9f.
void expect_rect(const Rect& actual, const Rect& expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-4);
    EXPECT_NEAR(actual.y, expected.y, 1e-4);
    EXPECT_NEAR(actual.width, expected.width, 1e-4);
    EXPECT_NEAR(actual.height, expected.height, 1e-4);
}

TEST(Layout, LengthsAlongOneAxis) {
    struct Case {
        ui::Length length;
        float expected;
    };
    // A fixed length is held between 0 and the room of 50: 80 and infinity give 50, -5 gives 0.
    // NaN counts as 0, and shrink gives 0 as a Space has no content.
    const Case cases[] = {
        {ui::shrink(), 0.0f},      {ui::fill(), 50.0f},       {ui::fixed(30.0f), 30.0f},
        {ui::fixed(80.0f), 50.0f}, {ui::fixed(-5.0f), 0.0f},  {ui::fixed(kNaN), 0.0f},
        {ui::fixed(kInf), 50.0f},  {ui::fixed(50.0f), 50.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "kind " << static_cast<int>(c.length.kind) << " value " << c.length.value);
        const Element e{ui::Space{c.length, c.length}};
        const auto boxes = lay(e, {0, 0, 50, 50});
        ASSERT_EQ(boxes.size(), 1u);
        expect_rect(boxes[0].bounds, {0, 0, c.expected, c.expected});
    }
}

// The room left over is 94 - 10 = 84 across and 46 - 20 = 26 down. Center adds half of it to the
// start; end adds all of it, 4 + 84 = 88 and 1 + 26 = 27.
TEST(Layout, ContainerPlacesItsChildInsidePaddingByAlignment) {
    struct Case {
        Align x;
        Align y;
        Rect child;
    };
    // Container 100 x 50, padding top 1, right 2, bottom 3, left 4: the room
    // for the child is (4, 1) to (98, 47); the child is 10 x 20.
    const Case cases[] = {
        {Align::start, Align::start, {4, 1, 10, 20}},
        {Align::center, Align::center, {4 + 42, 1 + 13, 10, 20}},
        {Align::end, Align::end, {88, 27, 10, 20}},
        {Align::center, Align::end, {46, 27, 10, 20}},
    };
    for (const Case& c : cases) {
        const Element root{ui::Container{
            .child = boxed(space(10, 20)),
            .width = ui::fixed(100),
            .height = ui::fixed(50),
            .padding = {1, 2, 3, 4},
            .align_x = c.x,
            .align_y = c.y,
        }};
        const auto boxes = lay(root, {0, 0, 500, 500});
        ASSERT_EQ(boxes.size(), 2u);
        expect_rect(boxes[0].bounds, {0, 0, 100, 50});
        expect_rect(boxes[1].bounds, c.child);
    }
}

TEST(Layout, ShiftedChildMovesDownWithItsSubtreeOutOfTheBox) {
    Element column{ui::Column{}};
    std::get<ui::Column>(column.kind).children.push_back(space(10, 20));
    const Element root{ui::Container{
        .child = boxed(std::move(column)),
        .width = ui::fixed(100),
        .height = ui::fixed(50),
        .align_y = Align::end,
        .shift_y = 35.0f,
    }};
    const auto boxes = lay(root, {0, 0, 500, 500});
    ASSERT_EQ(boxes.size(), 3u);
    // The container keeps its box; the child and its own child go down by
    // the shift, past the container's bottom.
    expect_rect(boxes[0].bounds, {0, 0, 100, 50});
    // Alignment comes first: end puts the 20 high child at 50 - 20 = 30, then the shift of 35
    // makes it 65. Both boxes are equal because the column shrinks to its only child.
    expect_rect(boxes[1].bounds, {0, 65, 10, 20});
    expect_rect(boxes[2].bounds, {0, 65, 10, 20});
}

TEST(Layout, ShrinkingContainerIsItsChildPlusPaddingWithinTheRoom) {
    const Element root{ui::Container{.child = boxed(space(30, 40)), .padding = {8, 14, 8, 14}}};
    expect_rect(lay(root, {0, 0, 500, 500})[0].bounds, {0, 0, 58, 56});
    // Less room than asked: the child gets the room inside the padding.
    const auto tight = lay(root, {0, 0, 40, 50});
    expect_rect(tight[0].bounds, {0, 0, 40, 50});
    // 40 - 28 = 12 and 50 - 16 = 34: the room wins over the child's fixed size.
    expect_rect(tight[1].bounds, {14, 8, 12, 34});
}

TEST(Layout, StacksPutChildrenInOrderWithSpacingAndAlignAcross) {
    // Each x is the previous one plus its width and the gap: 3, then 3 + 10 + 5 = 18, then 18 + 20
    // + 5 = 43. The tallest child sets the inner height, and end lowers the others to its bottom
    // edge at 32: 32 - 10 = 22 and 32 - 20 = 12.
    Element row{ui::Row{.spacing = 5, .padding = {2, 0, 0, 3}, .align_y = Align::end}};
    auto& children = std::get<ui::Row>(row.kind).children;
    children.push_back(space(10, 30));
    children.push_back(space(20, 10));
    children.push_back(space(5, 20));
    const auto boxes = lay(row, {0, 0, 500, 500});
    ASSERT_EQ(boxes.size(), 4u);
    expect_rect(boxes[0].bounds, {0, 0, 3 + 10 + 5 + 20 + 5 + 5, 2 + 30});
    expect_rect(boxes[1].bounds, {3, 2, 10, 30});
    expect_rect(boxes[2].bounds, {18, 22, 20, 10});
    expect_rect(boxes[3].bounds, {43, 12, 5, 20});

    Element column{ui::Column{.spacing = 4, .align_x = Align::center}};
    auto& rows = std::get<ui::Column>(column.kind).children;
    rows.push_back(space(10, 30));
    rows.push_back(space(40, 10));
    const auto stacked = lay(column, {0, 0, 500, 500});
    expect_rect(stacked[0].bounds, {0, 0, 40, 44});
    expect_rect(stacked[1].bounds, {15, 0, 10, 30});
    expect_rect(stacked[2].bounds, {0, 34, 40, 10});
}

// A stack with less room than it asks for: children in order from its
// start, each given at most the room still free, the spacing kept.
TEST(Layout, StackShortOfRoomNarrowsItsLastChildren) {
    struct Case {
        float room;
        std::vector<float> widths;
        std::vector<float> xs;
    };
    // The two gaps are taken off first, then children are served in order. Room 75 leaves 55: 40,
    // then 15, then nothing, with the last at 50 + 15 + 10 = 75. Room 8 cannot hold two gaps of
    // 10, so each becomes 4.
    const Case cases[] = {
        {200, {40, 40, 40}, {0, 50, 100}},  // enough room
        {100, {40, 40, 0}, {0, 50, 100}},   // 80 free after the two gaps
        {75, {40, 15, 0}, {0, 50, 75}},
        {20, {0, 0, 0}, {0, 10, 20}},  // the spacing alone fills the room
        {8, {0, 0, 0}, {0, 4, 8}},     // even the spacing shrinks
        {0, {0, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "room " << c.room);
        Element row{ui::Row{.spacing = 10}};
        for (int i = 0; i < 3; ++i) std::get<ui::Row>(row.kind).children.push_back(space(40, 5));
        const auto boxes = lay(row, {0, 0, c.room, 50});
        EXPECT_LE(boxes[0].bounds.width, c.room);
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_NEAR(boxes[i + 1].bounds.width, c.widths[i], 1e-4) << "child " << i;
            EXPECT_NEAR(boxes[i + 1].bounds.x, c.xs[i], 1e-4) << "child " << i;
        }
    }
}

// A fill child leaves no room for the children after it. Of 100, the gaps take 4 and the first
// child 30, so fill gets 66 at y 32; the third child lands at 32 + 66 + 2 = 100 with height 0.
TEST(Layout, FillInAStackTakesTheRoomStillFree) {
    Element column{ui::Column{.spacing = 2}};
    auto& children = std::get<ui::Column>(column.kind).children;
    children.push_back(space(10, 30));
    children.push_back({ui::Space{ui::fill(), ui::fill()}});
    children.push_back(space(10, 30));
    const auto boxes = lay(column, {0, 0, 60, 100});
    expect_rect(boxes[2].bounds, {0, 32, 60, 66});
    expect_rect(boxes[3].bounds, {0, 100, 10, 0});
}

TEST(Layout, TextIsItsLinesTimesTheLineHeightAndWrapsInItsRoom) {
    // Wraps greedily at 10 per byte: "aaaa bbbb" needs 90 on one line.
    auto wrapping = [](const ui::Text& text, float max_width) -> ui::TextMetrics {
        const float full = 10.0f * static_cast<float>(text.content.size());
        // Right for this one text only: broken at the space, each word is 4 bytes, so 40 wide.
        return full <= max_width ? ui::TextMetrics{full, 1} : ui::TextMetrics{40.0f, 2};
    };
    const Element text{ui::Text{.content = "aaaa bbbb", .size = 13, .line_height = 1.3f}};
    const auto wide = ui::layout(text, {0, 0, 200, 100}, wrapping);
    expect_rect(wide[0].bounds, {0, 0, 90, 16.9f});
    // wrap_width is the room offered to the text, not the 90 it measured.
    EXPECT_EQ(wide[0].wrap_width, 200.0f);
    const auto narrow = ui::layout(text, {0, 0, 60, 100}, wrapping);
    expect_rect(narrow[0].bounds, {0, 0, 40, 33.8f});
    EXPECT_EQ(narrow[0].wrap_width, 60.0f);
    // No taller than its room.
    expect_rect(ui::layout(text, {0, 0, 60, 20}, wrapping)[0].bounds, {0, 0, 40, 20});
}

TEST(Layout, ListsParentsBeforeChildrenWithTheirSubtrees) {
    Element column{ui::Column{}};
    auto& children = std::get<ui::Column>(column.kind).children;
    children.push_back({ui::Container{.child = boxed(space(1, 1))}});
    children.push_back(space(2, 2));
    const Element root{ui::Container{.child = boxed(std::move(column))}};
    const auto boxes = lay(root, {0, 0, 10, 10});
    ASSERT_EQ(boxes.size(), 5u);
    // end is one past the last box of the subtree, so box i and its descendants are [i, end). The
    // order is root, column, inner container, its space, second space: the inner container ends at
    // 4, where its sibling starts, and a leaf ends at its own index plus one.
    const size_t ends[] = {5, 5, 4, 4, 5};
    for (size_t i = 0; i < boxes.size(); ++i) EXPECT_EQ(boxes[i].end, ends[i]) << i;
    EXPECT_EQ(boxes[0].element, &root);
    EXPECT_TRUE(std::holds_alternative<ui::Column>(boxes[1].element->kind));
    EXPECT_TRUE(std::holds_alternative<ui::Space>(boxes[4].element->kind));
}

TEST(Layout, BoundsOffsetMovesEveryBox) {
    const Element root{ui::Container{.child = boxed(space(10, 10)), .padding = {1, 1, 1, 1}}};
    const auto boxes = lay(root, {30, 40, 100, 100});
    expect_rect(boxes[0].bounds, {30, 40, 12, 12});
    // Boxes are in absolute coordinates, not relative to the parent: 30 + 1 and 40 + 1.
    expect_rect(boxes[1].bounds, {31, 41, 10, 10});
}

TEST(Layout, UndefinedBoundsAndSizesGiveEmptyBoxesNotUndefinedOnes) {
    // Mixes NaN, negative and infinite values in the gap, the padding and the child sizes. The
    // second bounds below are valid, so bad sizes are also tried without bad bounds. Only finite
    // numbers and non-negative sizes are required, not exact boxes.
    Element row{ui::Row{.spacing = kNaN, .padding = {kNaN, -3, kInf, kNaN}}};
    std::get<ui::Row>(row.kind).children.push_back(space(kNaN, 10));
    std::get<ui::Row>(row.kind).children.push_back(
        {ui::Image{ui::IconImage::from_pixels({}), kInf, -1}});
    for (const Rect bounds : {Rect{kNaN, kNaN, kNaN, kNaN}, Rect{0, 0, 100, 100}}) {
        for (const ui::Placed& placed : lay(row, bounds)) {
            EXPECT_TRUE(std::isfinite(placed.bounds.x) && std::isfinite(placed.bounds.y));
            EXPECT_TRUE(std::isfinite(placed.bounds.width) && placed.bounds.width >= 0);
            EXPECT_TRUE(std::isfinite(placed.bounds.height) && placed.bounds.height >= 0);
        }
    }
}

TEST(FitInside, ScalesToFitKeepsAspectAndCentres) {
    struct Case {
        Rect box;
        float width;
        float height;
        Rect expected;
    };
    // The smaller of the two ratios sets the scale. A 32 x 16 picture in 48 x 48 allows 1.5 and 3,
    // so it becomes 48 x 24, centred at y 20 + (48 - 24) / 2 = 32. A zero width in the box or the
    // picture gives an empty rectangle at the box's centre.
    const Case cases[] = {
        {{0, 0, 48, 48}, 16, 16, {0, 0, 48, 48}},      // scaled up
        {{0, 0, 48, 48}, 256, 256, {0, 0, 48, 48}},    // scaled down
        {{10, 20, 48, 48}, 32, 16, {10, 32, 48, 24}},  // wide picture
        {{10, 20, 48, 48}, 16, 32, {22, 20, 24, 48}},  // tall picture
        {{0, 0, 30, 72}, 64, 64, {0, 21, 30, 30}},     // narrowed box
        {{0, 0, 0, 72}, 64, 64, {0, 36, 0, 0}},        // nothing left
        {{0, 0, 48, 48}, 0, 16, {24, 24, 0, 0}},       // empty picture
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.width << "x" << c.height << " in " << c.box.width << "x" << c.box.height);
        expect_rect(ui::fit_inside(c.box, c.width, c.height), c.expected);
    }
}

}  // namespace

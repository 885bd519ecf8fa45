/*
 * Checks the dock's element tree in two ways: by laying it out and comparing boxes, and by walking
 * the tree itself. A state goes through dock::view to a tree, ui::layout places it using a simple
 * text measure, and lay_out sorts the placed boxes by kind and style into a Dock. Icon, gap and
 * column lists then run in item order, so one index picks the same item in each. Numbers come from
 * the same few sizes throughout: 14 and 8 of panel padding, 6 between icons, 4 between label and
 * panel.
 */
#include "dock/view.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <sstream>

#include "dock/magnify.hpp"
#include "dock/theme.hpp"
#include "dock_items.hpp"
#include "support.hpp"
#include "ui/layout.hpp"

namespace {

using ui::Rect;

// 8 wide per byte, wrapped greedily at blanks, or on one line cut to the
// width.
ui::TextMetrics words(const ui::Text& text, float max_width) {
    // Text cut in the middle never wraps: 5 letters are 40 wide, and from 21 letters on a limit of
    // 168 gives 168.
    if (text.overflow == ui::Overflow::ellipsize_middle) {
        return {std::min(8.0f * static_cast<float>(text.content.size()), max_width), 1};
    }
    std::istringstream in(text.content);
    std::string word;
    // The width of the line being filled; 0 means that no word stands on it yet.
    float line = 0.0f;
    float widest = 0.0f;
    int lines = 1;
    while (in >> word) {
        const float width = 8.0f * static_cast<float>(word.size());
        // The first word is taken whatever its width, so a word longer than max_width overflows
        // instead of being broken.
        if (line == 0.0f) {
            line = width;
        } else if (line + 8.0f + width <= max_width) {
            // The extra 8 is the blank between two words. With a limit of 60, "Web Browser" would
            // need 24 + 8 + 56 = 88, so it becomes two lines and measures 56.
            line += 8.0f + width;
        } else {
            widest = std::max(widest, line);
            ++lines;
            line = width;
        }
    }
    // The last line has not been compared yet, so it is here. Empty text comes out as 0 wide and
    // one line high.
    return {std::max(widest, line), lines};
}

// Sets the fields directly instead of going through initial_state, so no margin is computed and
// positions count from the panel's edge, with the first 48 icon centred at 38.
dock::DockState state(size_t n, float icon_size, float max_scale) {
    dock::DockState s;
    s.items = test::make_items(n);
    s.icon_size = icon_size;
    s.max_scale = max_scale;
    return s;
}

// The window the dock opens for its items.
Rect window(const dock::DockState& s) {
    // Width is the icons, the gaps between them and 2 x 14 of padding; height is the largest icon,
    // 2 x 8 of padding and 50 above the panel for the label. Three icons of 48 at max_scale 2 give
    // 144 + 12 + 28 = 184 by 96 + 16 + 50 = 162. The max keeps an empty dock from counting a
    // negative gap.
    const float n = static_cast<float>(s.items.size());
    return {0.0f, 0.0f, n * s.icon_size + std::max(n - 1.0f, 0.0f) * 6.0f + 28.0f,
            s.max_scale * s.icon_size + 16.0f + 50.0f};
}

// The boxes of one laid-out dock, picked out by kind and style.
struct Dock {
    // The boxes point into the tree, which therefore lives as long.
    std::unique_ptr<ui::Element> root;
    // In layout order, parents before their children: with a label shown, index 0 is the root, 1
    // the outer column, 2 the label and 3 its text.
    std::vector<ui::Placed> boxes;
    Rect panel;
    Rect row;
    // Label and text are set only when the view shows a name; otherwise label_spacer is set in
    // their place.
    std::optional<Rect> label;
    std::optional<Rect> text;
    std::optional<Rect> label_spacer;
    // One entry per item in each of these three lists, left to right. The outer column is not
    // among them.
    std::vector<Rect> columns;
    std::vector<Rect> gaps;
    std::vector<Rect> images;
};

Dock lay_out(ui::Element root, Rect bounds) {
    Dock dock;
    // The element is moved to the heap before the layout, so the pointers in boxes remain valid
    // when the Dock is returned or moved.
    dock.root = std::make_unique<ui::Element>(std::move(root));
    dock.boxes = ui::layout(*dock.root, bounds, words);
    const ui::Theme theme = dock::theme({});
    // Turns true at the panel's box and stays so. This relies on the label or its spacer being
    // placed before the panel, and the panel before what it contains.
    bool in_panel = false;
    for (size_t i = 0; i < dock.boxes.size(); ++i) {
        const ui::Placed& p = dock.boxes[i];
        const auto& kind = p.element->kind;
        if (const auto* c = std::get_if<ui::Container>(&kind)) {
            // The comma keeps both assignments under the one if; in_panel must not be set for any
            // other container.
            if (c->style == dock::panel_style(theme)) dock.panel = p.bounds, in_panel = true;
            if (c->style == dock::label_style(theme)) dock.label = p.bounds;
        } else if (std::holds_alternative<ui::Row>(kind)) {
            dock.row = p.bounds;
        } else if (std::holds_alternative<ui::Column>(kind)) {
            if (in_panel) dock.columns.push_back(p.bounds);
        } else if (std::holds_alternative<ui::Space>(kind)) {
            (in_panel ? dock.gaps.push_back(p.bounds) : void(dock.label_spacer = p.bounds));
        } else if (std::holds_alternative<ui::Image>(kind)) {
            dock.images.push_back(p.bounds);
        } else if (std::holds_alternative<ui::Text>(kind)) {
            dock.text = p.bounds;
        }
    }
    return dock;
}

Dock lay_out(const dock::DockState& s, Rect bounds) {
    return lay_out(dock::view(s), bounds);
}

float bottom(const Rect& r) {
    return r.y + r.height;
}

// The tolerance takes up float rounding in sums such as 50 - 4 - 24.9.
void expect_rect(const Rect& actual, const Rect& expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-3);
    EXPECT_NEAR(actual.y, expected.y, 1e-3);
    EXPECT_NEAR(actual.width, expected.width, 1e-3);
    EXPECT_NEAR(actual.height, expected.height, 1e-3);
}

TEST(ViewLayout, SizesAskedForInTheWorkedExample) {
    struct Case {
        std::vector<float> scales;
        std::vector<float> sides;
        float row_width;
        float panel_width;
    };
    // For the first case the icons are 48 + 72 + 96 = 216, two gaps make the row 228, and the
    // padding makes the panel 256.
    const Case cases[] = {
        {{1.0f, 1.5f, 2.0f}, {48, 72, 96}, 228, 256},
        {{1.0f, 1.0f, 1.0f}, {48, 48, 48}, 156, 184},
    };
    const dock::DockState s = state(3, 48, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "panel " << c.panel_width);
        // The scales are given directly, without a pointer, and 1000 is wide enough that no icon
        // is squeezed.
        const Dock d = lay_out(dock::view(s, c.scales), {0, 0, 1000, 162});
        ASSERT_EQ(d.images.size(), 3u);
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_FLOAT_EQ(d.images[i].width, c.sides[i]);
            EXPECT_FLOAT_EQ(d.images[i].height, c.sides[i]);
            // The space above an icon fills it up to the largest size, 96, so each column is 96
            // high however large its icon is.
            EXPECT_FLOAT_EQ(d.gaps[i].height, 96 - c.sides[i]);
            EXPECT_FLOAT_EQ(d.columns[i].width, c.sides[i]);
            EXPECT_FLOAT_EQ(d.columns[i].height, 96);
        }
        // Centred across and resting on the bottom edge: the panel starts at 162 - 112 = 50, the
        // row 8 below that.
        expect_rect(d.row, {(1000 - c.row_width) / 2, 58, c.row_width, 96});
        expect_rect(d.panel, {(1000 - c.panel_width) / 2, 50, c.panel_width, 112});
    }
}

TEST(ViewLayout, RestingPanelFillsTheWindowFromEdgeToEdge) {
    struct Case {
        size_t n;
        float icon_size;
        float max_scale;
    };
    // The table includes a single icon, a max_scale of 1 and icons of size 0, where only gaps and
    // padding give the window its width.
    const Case cases[] = {{1, 48, 1.67f}, {2, 48, 1.67f}, {3, 48, 2},    {10, 64, 1.5f},
                          {7, 32, 1},     {4, 0, 1.67f},  {20, 47, 1.3f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.n << " items of " << c.icon_size << " up to " << c.max_scale);
        const dock::DockState s = state(c.n, c.icon_size, c.max_scale);
        const Rect w = window(s);
        const Dock d = lay_out(s, w);
        EXPECT_EQ(d.panel.x, 0.0f);
        // Compared exactly: the window's width and the panel's are the same sum, and a difference
        // would leave a strip at one side.
        EXPECT_EQ(d.panel.width, w.width);
        EXPECT_NEAR(bottom(d.panel), w.height, 1e-4);
        // The height already holds room for the largest icon while all are at rest: 48 x 1.67 + 16
        // = 96.16.
        EXPECT_NEAR(d.panel.height, c.icon_size * c.max_scale + 16, 1e-4);
        ASSERT_EQ(d.images.size(), c.n);
        for (const Rect& image : d.images) {
            EXPECT_EQ(image.width, c.icon_size);
            EXPECT_NEAR(bottom(image), w.height - 8, 1e-4);
        }
    }
}

TEST(ViewLayout, HoverLabelIsCentredOnTheWindowFourAboveThePanel) {
    struct Case {
        std::string name;
        float text_width;
    };
    // Window 184 x 162: the panel is (0, 50, 184, 112).
    const Case cases[] = {{"Files", 40}, {"", 0}, {"Terminal-Emulator-XY", 160}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dock::DockState s = state(3, 48, 2);
        s.items[1].name = c.name;
        // The hover is kept as an item id and not as an index, so the label follows the item's own
        // entry.
        s.hovered = s.items[1].id;
        const Dock d = lay_out(s, window(s));
        ASSERT_TRUE(d.label && d.text);
        EXPECT_FALSE(d.label_spacer);
        const float width = c.text_width + 16;
        // The height is one line of 13 x 1.3 = 16.9 plus 2 x 4 of padding. "Files" is 40 wide, so
        // its label is 56 wide and starts at 64, with its top at 21.1.
        expect_rect(*d.label, {(184 - width) / 2, 50 - 4 - 24.9f, width, 24.9f});
        expect_rect(*d.text, {(184 - width) / 2 + 8, 50 - 4 - 24.9f + 4, c.text_width, 16.9f});
        expect_rect(d.panel, {0, 50, 184, 112});
    }
}

TEST(ViewLayout, WithoutHoverAnEmptySpacerHoldsTheLabelsPlace) {
    dock::DockState s = state(3, 48, 2);
    // Nothing is hovered, but the spacer still takes the first place in the outer column, so the
    // panel lies where it does with a label.
    const Dock d = lay_out(s, window(s));
    EXPECT_FALSE(d.label || d.text);
    ASSERT_TRUE(d.label_spacer);
    // The spacing of 4 still stands between the spacer and the panel.
    expect_rect(*d.label_spacer, {92, 46, 0, 0});
    expect_rect(d.panel, {0, 50, 184, 112});
    // Nothing above the panel but the window, the outer column and the spacer.
    for (const ui::Placed& p : d.boxes) {
        // Only boxes that start above the panel matter; the two elements compared by address are
        // the window's container and the outer column.
        if (p.bounds.y < d.panel.y) {
            EXPECT_TRUE(std::holds_alternative<ui::Space>(p.element->kind) ||
                        p.element == d.boxes[0].element || p.element == d.boxes[1].element);
        }
    }
    // An item that is not in the dock shows no label either.
    s.hovered = catalogue::ItemId{"gone"};
    EXPECT_FALSE(lay_out(s, window(s)).label);
}

TEST(ViewLayout, MagnifiedIconsGrowUpwardFromOneBottomLine) {
    dock::DockState s = state(6, 48, 2);
    s.pointer_inside = true;
    for (const float x : {38.0f, 92.0f, 100.0f, 200.0f, 330.0f}) {
        SCOPED_TRACE(testing::Message() << "pointer " << x);
        s.pointer_x = x;
        const std::vector<float> scales = dock::item_scales(s);
        const Dock d = lay_out(s, {0, 0, 1000, 162});
        // The x and width are taken from the result itself, since they change with the pointer;
        // only the top, 50, and the height, 112, are really tested.
        expect_rect(d.panel, {d.panel.x, 50, d.panel.width, 112});
        for (size_t i = 0; i < 6; ++i) {
            // Scales come from the same function the view uses for this state, so the test is
            // about placing the icons and not about the magnification curve.
            EXPECT_NEAR(d.images[i].width, scales[i] * 48, 1e-4);
            EXPECT_NEAR(d.images[i].height, scales[i] * 48, 1e-4);
            EXPECT_NEAR(bottom(d.images[i]), 162 - 8, 1e-4);
        }
    }
}

TEST(ViewLayout, GapsBelowZeroCountAsZeroAndBottomsStayAligned) {
    const dock::DockState s = state(3, 48, 2);
    // Two scales lie above max_scale 2. An icon of 120 would need a gap of 96 - 120 = -24, which
    // counts as 0; its column is then 120 high instead of 96.
    const std::vector<float> scales{2.5f, 1.0f, 3.0f};
    // The height of 400 leaves room for the taller panel, so nothing is cut and the bottoms can be
    // compared with 392.
    const Dock d = lay_out(dock::view(s, scales), {0, 0, 1000, 400});
    const float sides[] = {120, 48, 144};
    const float gaps[] = {0, 48, 0};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(d.gaps[i].height, gaps[i]);
        EXPECT_FLOAT_EQ(d.columns[i].height, gaps[i] + sides[i]);
        EXPECT_FLOAT_EQ(d.images[i].height, sides[i]);
        EXPECT_FLOAT_EQ(bottom(d.images[i]), 400 - 8);
    }
    // The tallest column, 144, now sets the height in place of the 96 the panel would otherwise
    // reserve.
    EXPECT_FLOAT_EQ(d.panel.height, 144 + 16);
}

TEST(ViewLayout, ItemsBeyondTheScaleListStandAtRest) {
    const dock::DockState s = state(4, 48, 2);
    // One scale for four items: the first icon doubles to 96, and the view must not read past the
    // end of the list for the other three.
    const std::vector<float> scales{2.0f};
    const Dock d = lay_out(dock::view(s, scales), {0, 0, 1000, 162});
    const float sides[] = {96, 48, 48, 48};
    for (size_t i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(d.images[i].width, sides[i]);
}

TEST(ViewLayout, MaxScaleBelowOneKeepsIconBottomsAligned) {
    dock::DockState s = state(3, 48, 0.5f);
    const Rect w = window(s);  // 184 x 90
    for (const bool inside : {false, true}) {
        SCOPED_TRACE(inside ? "pointer on the first icon" : "at rest");
        s.pointer_inside = inside;
        s.pointer_x = 38;
        const Dock d = lay_out(s, w);
        // Must follow the pointer settings above, since the scales depend on them.
        const std::vector<float> scales = dock::item_scales(s);
        for (size_t i = 0; i < 3; ++i) {
            // The largest size is only 24 here, below the resting 48, so the gap would be negative
            // at rest and is 0 under the pointer.
            EXPECT_FLOAT_EQ(d.gaps[i].height, 0);
            EXPECT_NEAR(d.images[i].height, 48 * scales[i], 1e-4);
            EXPECT_NEAR(bottom(d.images[i]), w.height - 8, 1e-4);
        }
        // With no gap above any icon, the tallest one sets the panel's height.
        EXPECT_NEAR(d.panel.height, 48 * *std::max_element(scales.begin(), scales.end()) + 16,
                    1e-4);
        // The panel's height varies with its icons in this case, so its bottom is checked against
        // the window on its own.
        EXPECT_NEAR(bottom(d.panel), w.height, 1e-4);
    }
    // The last pass left the pointer inside, at 38, the first icon's centre, so that icon has
    // shrunk to the full max_scale.
    EXPECT_EQ(dock::item_scales(s)[0], 0.5f);
}

TEST(ViewLayout, LongNamesStayOnOneLineInTheWindowAndLeaveThePanelInPlace) {
    struct Case {
        std::string what;
        std::string name;
        float text_width;
    };
    // Window 184 x 162; the text may be 168 wide, 21 letters of the measure.
    const Case cases[] = {
        {"a short name", "Files", 40},
        {"21 letters", std::string(21, 'a'), 168},
        {"words", "aaaaaaaaaa bbbbbbbbbb cccccccccc dddddddddd eeeeeeeeee", 168},
        {"the app id of an unpinned app", "org.example." + std::string(228, 'x'), 168},
        {"a configured name of 4000 bytes", std::string(4000, 'n'), 168},
    };
    const dock::DockState resting = state(3, 48, 2);
    // Laid out once without a label, as the reference for where the icons belong.
    const Dock unhovered = lay_out(resting, window(resting));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dock::DockState s = resting;
        // Only the name changes between the cases, so any shift of the panel could come from the
        // label alone.
        s.items[0].name = c.name;
        s.hovered = s.items[0].id;
        const Dock d = lay_out(s, window(s));
        ASSERT_TRUE(d.label && d.text);
        // One line, centred, inside the window, four above the panel.
        const float width = c.text_width + 16;
        expect_rect(*d.label, {(184 - width) / 2, 50 - 4 - 24.9f, width, 24.9f});
        expect_rect(*d.text, {(184 - width) / 2 + 8, 50 - 4 - 24.9f + 4, c.text_width, 16.9f});
        // Index 3 is the label's text. It is offered the window's 184 less the label's padding of
        // 16, however long the name is.
        EXPECT_FLOAT_EQ(d.boxes[3].wrap_width, 168);
        // The panel and its icons stand where they do without a label.
        expect_rect(d.panel, {0, 50, 184, 112});
        ASSERT_EQ(d.images.size(), unhovered.images.size());
        // Whole rectangles are compared, so a label that pushed the icons sideways would show as
        // well as one that pushed them down.
        for (size_t i = 0; i < d.images.size(); ++i) expect_rect(d.images[i], unhovered.images[i]);
    }
}

TEST(ViewLayout, MagnifiedRowInTheRestingWindowNarrowsTheRightEnd) {
    const dock::DockState s = state(3, 48, 2);
    const std::vector<float> scales{2.0f, 1.5f, 1.0f};
    const Dock d = lay_out(dock::view(s, scales), window(s));
    // 156 inside the padding, 12 of it spacing: 96 for the first icon, the
    // 48 left for the second, nothing for the third.
    expect_rect(d.panel, {0, 50, 184, 112});
    // Asked for are 96 + 72 + 48 and 12 of gaps, 228 in all; the row is held to the 156 there are.
    expect_rect(d.row, {14, 58, 156, 96});
    expect_rect(d.images[0], {14, 58, 96, 96});
    // Only the width gives way: this icon keeps its height of 72, and the third keeps 48 at a
    // width of 0. Their x follow from the widths left: 14 + 96 + 6 = 116, then 116 + 48 + 6 = 170.
    expect_rect(d.images[1], {116, 82, 48, 72});
    expect_rect(d.images[2], {170, 106, 0, 48});
}

TEST(ViewTree, BuildsTheDockTreeInOrder) {
    dock::DockState s = state(2, 48, 2);
    s.items[1].name = "Web Browser";
    s.hovered = s.items[1].id;
    const std::vector<float> scales{1.5f, 1.0f};
    const ui::Element root = dock::view(s, scales);
    const ui::Theme theme = dock::theme(s);

    // Each std::get names the kind of node expected and throws if another stands there, so a
    // changed tree fails at the level where it differs.
    const auto& container = std::get<ui::Container>(root.kind);
    EXPECT_EQ(container.width, ui::fill());
    EXPECT_EQ(container.height, ui::fill());
    EXPECT_EQ(container.align_x, ui::Align::center);
    EXPECT_EQ(container.align_y, ui::Align::end);
    EXPECT_EQ(container.padding, ui::Padding{});
    EXPECT_EQ(container.style, ui::ContainerStyle{});

    const auto& outer = std::get<ui::Column>(container.child->kind);
    EXPECT_EQ(outer.spacing, 4.0f);
    EXPECT_EQ(outer.align_x, ui::Align::center);
    // First the label, or the spacer in its place, then the panel. Other tests rely on the panel
    // being child 1.
    ASSERT_EQ(outer.children.size(), 2u);

    const auto& label = std::get<ui::Container>(outer.children[0].kind);
    EXPECT_EQ(label.padding, (ui::Padding{4, 8, 4, 8}));
    EXPECT_EQ(label.width, ui::shrink());
    EXPECT_EQ(label.style, dock::label_style(theme));
    const auto& text = std::get<ui::Text>(label.child->kind);
    EXPECT_EQ(text.content, "Web Browser");
    EXPECT_EQ(text.size, 13.0f);
    EXPECT_EQ(text.line_height, 1.3f);
    EXPECT_EQ(text.color, dock::label_text_color);
    // The middle cut keeps a long name on one line; wrapping text would make the label higher and
    // take more than the 50 above the panel.
    EXPECT_EQ(text.overflow, ui::Overflow::ellipsize_middle);

    const auto& panel = std::get<ui::Container>(outer.children[1].kind);
    EXPECT_EQ(panel.padding, (ui::Padding{8, 14, 8, 14}));
    EXPECT_EQ(panel.style, dock::panel_style(theme));
    const auto& row = std::get<ui::Row>(panel.child->kind);
    EXPECT_EQ(row.spacing, 6.0f);
    EXPECT_EQ(row.align_y, ui::Align::end);
    ASSERT_EQ(row.children.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        // Sides of 72 and 48, so the gaps above them are 24 and 48.
        const float side = scales[i] * 48;
        const auto& column = std::get<ui::Column>(row.children[i].kind);
        EXPECT_EQ(column.align_x, ui::Align::center);
        EXPECT_EQ(column.spacing, 0.0f);
        ASSERT_EQ(column.children.size(), 2u);
        const auto& gap = std::get<ui::Space>(column.children[0].kind);
        // No width, so the gap adds height to its column without widening it.
        EXPECT_EQ(gap.width, ui::fixed(0));
        EXPECT_EQ(gap.height, ui::fixed(96 - side));
        const auto& image = std::get<ui::Image>(column.children[1].kind);
        EXPECT_EQ(image.width, side);
        EXPECT_EQ(image.height, side);
        // The same for both icons whatever their present scale: 48 x max_scale 2.
        EXPECT_EQ(image.largest_size, 96.0f);
    }
}

TEST(ViewTree, RefersToTheItemsImagesWithoutDecodingThem) {
    dock::DockState s = state(0, 48, 1.67f);
    // The path leads to no file, so building the tree must work without reading it.
    s.items.push_back({"a", "a", ui::IconImage::from_path("/nonexistent/a.png")});
    // Two pixels by one at four bytes each, hence the 8 bytes.
    s.items.push_back({"b", "b", ui::IconImage::from_pixels({2, 1, std::vector<uint8_t>(8, 255)})});
    const ui::Element root = dock::view(s);
    const auto& outer = std::get<ui::Column>(std::get<ui::Container>(root.kind).child->kind);
    const auto& row =
        std::get<ui::Row>(std::get<ui::Container>(outer.children[1].kind).child->kind);
    for (size_t i = 0; i < 2; ++i) {
        const auto& column = std::get<ui::Column>(row.children[i].kind);
        const auto& image = std::get<ui::Image>(column.children[1].kind);
        // The element holds the item's own image, and decoded() still being null shows that the
        // view did not cause any decoding, for the path or for the pixels.
        EXPECT_TRUE(image.image == s.items[i].icon);
        EXPECT_EQ(s.items[i].icon.decoded(), nullptr);
    }
}

}  // namespace

// The dashes under the first item, as the view lays them out: their widths
// and whether each is dimmed, left to right.
struct Dash {
    float width;
    bool dimmed;
    // Lets the test compare whole vectors of dashes, order included.
    friend bool operator==(const Dash&, const Dash&) = default;
};
std::vector<Dash> dashes(const dock::DockState& s) {
    // Kept in a variable for the whole loop, since the boxes point into the tree it owns.
    Dock dock = lay_out(s, window(s));
    const ui::Theme theme = dock::theme({});
    std::vector<Dash> found;
    for (const ui::Placed& p : dock.boxes) {
        const auto* c = std::get_if<ui::Container>(&p.element->kind);
        // Boxes that start right of the first column belong to the second item. The window and the
        // panel also start far enough left, but their styles do not match a mark's.
        if (!c || p.bounds.x > dock.columns[0].x + dock.columns[0].width) continue;
        for (const bool dimmed : {false, true}) {
            // A dash is known by its style alone; trying both values of dimmed tells which of the
            // two kinds it is. Marks drawn with the second argument true are not counted.
            if (c->style == dock::mark_style(theme, false, dimmed)) {
                found.push_back({p.bounds.width, dimmed});
            }
        }
    }
    return found;
}

// A dash per window up to three: the windows that show take them first,
// the active app's first dash is the long one, and minimised windows get
// the dimmed dashes that are left; an icon too small for more shows one.
TEST(ViewMarks, DashesForTheWindowsThatShowFirst) {
    struct Case {
        const char* what;
        float icon_size;
        size_t windows;
        // How many of the windows are minimised; they are the first ones in the list.
        size_t minimised;
        // Makes the last window the active one, which is why the cases that set it leave at least
        // one window not minimised.
        bool active;
        std::vector<Dash> dashes;
    };
    const float l = dock::kMarkLength;
    const float a = dock::kActiveMarkLength;
    // With four windows, three of them minimised, the one that shows is active and takes the long
    // dash; the two places left of three go to minimised ones. With five and two minimised, the
    // three that show use up all places and no dimmed dash appears. On the 16 px icon the single
    // dash is 16 wide, the width of the icon.
    const Case cases[] = {
        {"one window", 48, 1, 0, false, {{l, false}}},
        {"the active app", 48, 2, 0, true, {{a, false}, {l, false}}},
        {"one of two minimised", 48, 2, 1, false, {{l, false}, {l, true}}},
        {"five, two minimised: three that show",
         48,
         5,
         2,
         false,
         {{l, false}, {l, false}, {l, false}}},
        {"four, three minimised", 48, 4, 3, true, {{a, false}, {l, true}, {l, true}}},
        {"all minimised", 48, 2, 2, false, {{l, true}, {l, true}}},
        {"a 16 px icon: one, for the window that shows", 16, 2, 1, true, {{16, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dock::DockState s = state(2, c.icon_size, 1.67f);
        // state() leaves the program and this switch to the test; both are needed, or the windows
        // would not be kept for the item.
        s.running_apps = true;
        s.items[0].program = "app";
        std::vector<running::Window> windows;
        for (size_t i = 0; i < c.windows; ++i) {
            // Minimised ones first: the order they were opened in counts for
            // nothing.
            windows.push_back({.id = i + 1,
                               .app_id = "app",
                               .active = c.active && i == c.windows - 1,
                               .minimised = i < c.minimised});
        }
        dock::update(s, dock::WindowsChanged{windows});
        EXPECT_EQ(dashes(s), c.dashes);
    }
}

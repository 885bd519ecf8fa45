// Items dragged along the dock and off it, clicks that act on the release,
// and the state's side of the item menu.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "dock/geometry.hpp"
#include "dock/hide.hpp"
#include "dock/state.hpp"
#include "dock/theme.hpp"
#include "dock/view.hpp"
#include "dock_items.hpp"
#include "ui/layout.hpp"

namespace {

using dock::DockState;
using dock::Edge;
using dock::Effects;
using test::item_id;

// Tests name just the fields they change. Designated initializers have to follow the declaration
// order, so reordering these fields breaks the callers. By default items 0 to 3 are configured and
// 4 and 5 are running apps, with the separator between 3 and 4.
struct Setup {
    size_t items = 6;
    size_t pinned = 4;
    bool drag_items = true;
    bool item_menu = false;
    bool running_apps = false;
    bool magnification = true;
    config::Hide hide = config::Hide::never;
    Edge edge = Edge::bottom;
};

// Items of 48 magnified up to 2, the first pinned configured, the others
// running apps without an item of their own.
DockState make(const Setup& setup) {
    config::Config config;
    config.icon_size = 48;
    config.max_scale = 2.0f;
    config.magnification = setup.magnification;
    config.running_apps = setup.running_apps;
    config.drag_items = setup.drag_items;
    config.item_menu = setup.item_menu;
    config.hide = setup.hide;
    config.edge = setup.edge;
    DockState s = dock::make_state(test::make_items(setup.items), config, setup.pinned);
    // Each item gets its own program name, so that a window with app_id "cmd1" belongs to item 1
    // and to no other.
    for (size_t i = 0; i < s.items.size(); ++i) s.items[i].program = "cmd" + std::to_string(i);
    s.side_label = 200.0f;
    return s;
}

// Positions are in the dock's frame, which is the window on the bottom edge:
// x along the edge, y towards it.
float over_panel(const DockState& s) {
    // y grows towards the edge, so this is 30 up from it.
    return dock::geometry(s).window_height() - 30.0f;
}
// The centre in the resting row, not where magnification has pushed the icon. A position worked
// out before the pointer moves therefore still means the same place afterwards.
float center(const DockState& s, size_t i) {
    return dock::geometry(s).resting_center(i);
}
// Where the separator before the first running app stands.
float separator_x(const DockState& s) {
    // Needs at least one configured item and one running app: with pinned at 0 the index before it
    // would wrap around, and without a running app there is no item at pinned.
    return (center(s, s.pinned - 1) + center(s, s.pinned)) / 2.0f;
}

Effects move(DockState& s, float x, float y) {
    return dock::update(s, dock::Event{ui::PointerMoved{x, y}});
}
// The default time differs from the one in release, so an expected effect also shows which event
// it came from: 10 for the press, 20 for the release.
Effects press(DockState& s, ui::Button button, uint32_t time = 10) {
    return dock::update(s, dock::Event{ui::ButtonPressed{button, time}});
}
Effects release(DockState& s, ui::Button button, uint32_t time = 20) {
    return dock::update(s, dock::Event{ui::ButtonReleased{button, time}});
}

// Presses the item at from and drags it, lifting it off the row a little
// and then to x, y; the release is the caller's.
void drag_to(DockState& s, size_t from, float x, float y) {
    // The ASSERT macros below return from this helper alone, not from the test that called it, and
    // they need it to return void.
    const float depth = over_panel(s);
    move(s, center(s, from), depth);
    ASSERT_EQ(dock::hovered_index(s), from);
    // With drag_items on, a primary press has to wait, since it may still become a drag; an effect
    // here would mean that it had already acted as a click.
    EXPECT_TRUE(press(s, ui::Button::primary).empty());
    // 20 across is well past the 8 that still count as a click, so the drag has begun before the
    // pointer heads for x, y. Without this step a target close to the item's own place would leave
    // the press a click.
    move(s, center(s, from), depth - 20.0f);
    move(s, x, y);
    ASSERT_TRUE(s.press && s.press->dragging);
}

// The limit of 8 holds for each axis by itself, not for the distance: {-3, -8} is about 8.5 away
// and still a click, while 9 along or 9 across alone is a drag. Once passed, the limit is not
// applied again, so returning to the start does not turn the drag back into a click.
TEST(DragItems, APrimaryClickActsOnItsReleaseUnlessThePressBecameADrag) {
    struct Case {
        const char* what;
        bool drag_items;
        ui::Button button;
        size_t item;
        // Where the pointer goes between press and release, from the press.
        std::vector<ui::Point> path;
        // Exactly one of the two lists is filled for a click and both are empty for a drag, so an
        // action that came twice or at the wrong event would show.
        Effects at_press;
        Effects at_release;
    };
    // Item 1 runs with window 51.
    const Case cases[] = {
        {"a click launches on the release, with its time",
         true,
         ui::Button::primary,
         0,
         {},
         {},
         {dock::Launch{item_id(0), 20}}},
        {"8 along is a click",
         true,
         ui::Button::primary,
         0,
         {{8, 0}},
         {},
         {dock::Launch{item_id(0), 20}}},
        {"8 across is a click",
         true,
         ui::Button::primary,
         0,
         {{-3, -8}},
         {},
         {dock::Launch{item_id(0), 20}}},
        {"9 along is a drag", true, ui::Button::primary, 0, {{9, 0}}, {}, {}},
        {"9 across is a drag", true, ui::Button::primary, 0, {{0, -9}}, {}, {}},
        {"a drag back to where it began starts nothing",
         true,
         ui::Button::primary,
         0,
         {{-9, 0}, {0, 0}},
         {},
         {}},
        {"a click on a running app brings its window forward",
         true,
         ui::Button::primary,
         1,
         {{2, 2}},
         {},
         {dock::Activate{51, 20}}},
        {"a middle press acts on the press",
         true,
         ui::Button::middle,
         1,
         {{20, 0}},
         {dock::Launch{item_id(1), 10}},
         {}},
        {"without drag_items a press launches at once",
         false,
         ui::Button::primary,
         0,
         {},
         {dock::Launch{item_id(0), 10}},
         {}},
        {"without drag_items moving changes nothing",
         false,
         ui::Button::primary,
         0,
         {{30, 0}},
         {dock::Launch{item_id(0), 10}},
         {}},
        {"without drag_items a press activates at once",
         false,
         ui::Button::primary,
         1,
         {},
         {dock::Activate{51, 10}},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DockState s =
            make({.items = 3, .pinned = 3, .drag_items = c.drag_items, .running_apps = true});
        // Item 1's program is "cmd1", so this window makes it a running app, which a primary click
        // activates instead of launching. Items 0 and 2 have no window.
        dock::update(s, dock::WindowsChanged{{{.id = 51, .app_id = "cmd1"}}});
        const ui::Point at{center(s, c.item), over_panel(s)};
        move(s, at.x, at.y);
        ASSERT_EQ(dock::hovered_index(s), c.item);
        EXPECT_EQ(press(s, c.button), c.at_press);
        for (const ui::Point& step : c.path) {
            // Steps are offsets from the press, not from the step before: {-9, 0} followed by {0,
            // 0} ends where it began.
            EXPECT_TRUE(move(s, at.x + step.x, at.y + step.y).empty());
        }
        EXPECT_EQ(release(s, c.button), c.at_release);
        EXPECT_FALSE(s.press);
        // A second release is no click.
        EXPECT_TRUE(release(s, c.button).empty());
    }
}

// The drop returns a request and leaves the items alone. MoveItem and KeepItem carry the index the
// item would have among the configured ones, so with four configured a move ends at 3 at the
// latest, while a kept running app can be given 4, a new last place.
TEST(DragItems, ADropAsksForWhatTheRowShowedWhileDragging) {
    DockState base = make({});
    struct Case {
        const char* what;
        size_t from;
        float x;
        Effects expected;
        // Empty while the row stands as it rests. A running app held on the separator gives the
        // full list 0 to 5 although no icon changes place, because the separator itself moves from
        // 4 to 5.
        std::vector<size_t> shown;
        // How many places come before the separator: 4 at rest, 5 while a running app is held
        // among the configured items.
        size_t separator;
    };
    const Case cases[] = {
        {"configured to a later place",
         1,
         center(base, 3),
         {dock::MoveItem{item_id(1), 3}},
         {0, 2, 3, 1, 4, 5},
         4},
        {"configured to the front",
         3,
         center(base, 0),
         {dock::MoveItem{item_id(3), 0}},
         {3, 0, 1, 2, 4, 5},
         4},
        {"configured to its own place", 2, center(base, 2) + 15.0f, {}, {}, 4},
        {"configured among the running apps goes to the end of the configured",
         0,
         center(base, 5),
         {dock::MoveItem{item_id(0), 3}},
         {1, 2, 3, 0, 4, 5},
         4},
        {"the last configured among the running apps stays", 3, center(base, 4), {}, {}, 4},
        {"a running app among the configured is kept there",
         5,
         center(base, 1),
         {dock::KeepItem{item_id(5), 1}},
         {0, 5, 1, 2, 3, 4},
         5},
        {"a running app on the separator is kept at the end of the configured",
         4,
         separator_x(base),
         {dock::KeepItem{item_id(4), 4}},
         {0, 1, 2, 3, 4, 5},
         5},
        {"a running app among the running apps stays", 4, center(base, 5), {}, {}, 4},
        {"a running app to its own place", 5, center(base, 5) - 15.0f, {}, {}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case; the target positions in the table were worked out from base
        // and fit it because the items are the same.
        DockState s = base;
        drag_to(s, c.from, c.x, over_panel(s));
        EXPECT_EQ(dock::shown_order(s), c.shown);
        EXPECT_EQ(dock::shown_separator(s), c.separator);
        EXPECT_FALSE(dock::leaving(s));
        EXPECT_EQ(release(s, ui::Button::primary), c.expected);
        // After the drop the row stands in its order, whatever was asked.
        EXPECT_FALSE(s.press);
        EXPECT_TRUE(dock::shown_order(s).empty());
        // Back to 4 even after a KeepItem case, where it was 5 during the drag: the release does
        // not count the running app as configured by itself.
        EXPECT_EQ(dock::shown_separator(s), 4u);
    }
}

TEST(DragItems, UnderThePointerTheRowShowsTheDraggedItem) {
    DockState s = make({});
    drag_to(s, 1, center(s, 3), over_panel(s));
    // The pointer is over place 3, but hovered names the item shown there, which during the drag
    // is item 1.
    EXPECT_EQ(s.hovered, item_id(1));
    // Magnification follows the pointer as it does without a drag.
    EXPECT_FLOAT_EQ(s.scales[3], 2.0f);
    // Scales go by place, not by item: place 3 under the pointer has the full 2.0, while place 1,
    // where the dragged item rests, is smaller.
    EXPECT_LT(s.scales[1], s.scales[3]);
    // Before the place it left, and after it.
    move(s, center(s, 0) + 10.0f, over_panel(s));
    EXPECT_EQ(dock::shown_order(s), (std::vector<size_t>{1, 0, 2, 3, 4, 5}));
    move(s, center(s, 2), over_panel(s));
    EXPECT_EQ(dock::shown_order(s), (std::vector<size_t>{0, 2, 1, 3, 4, 5}));
    move(s, center(s, 1), over_panel(s));
    // Over its own place the dragged item displaces nothing, and the order is reported as empty
    // instead of as 0 to 5.
    EXPECT_TRUE(dock::shown_order(s).empty());
    EXPECT_EQ(s.hovered, item_id(1));
}

// The target changes only when the pointer is clearly past the boundary: up to 3 beyond it changes
// nothing, 6 beyond it does, and the same holds on the way back. Without that slack, a pointer
// trembling by a pixel would swap two icons back and forth.
TEST(DragItems, ATargetOnABoundaryDoesNotFlicker) {
    DockState s = make({});
    const float boundary = (center(s, 1) + center(s, 2)) / 2.0f;
    drag_to(s, 1, boundary - 1.0f, over_panel(s));
    // Empty here, as 1 short of the boundary the item is still in its own place.
    const std::vector<size_t> before = dock::shown_order(s);
    // A hand resting on the boundary.
    for (const float x : {1.0f, -1.0f, 2.0f, -2.0f, 3.0f, 0.5f}) {
        move(s, boundary + x, over_panel(s));
        EXPECT_EQ(dock::shown_order(s), before) << x;
    }
    // Past it, and then back within the same few pixels.
    move(s, boundary + 6.0f, over_panel(s));
    const std::vector<size_t> after{0, 2, 1, 3, 4, 5};
    EXPECT_EQ(dock::shown_order(s), after);
    for (const float x : {-1.0f, 1.0f, -3.0f, 2.0f}) {
        move(s, boundary + x, over_panel(s));
        EXPECT_EQ(dock::shown_order(s), after) << x;
    }
    // 6 back across the boundary is enough to return to the first order, where -3 just above was
    // not.
    move(s, boundary - 6.0f, over_panel(s));
    EXPECT_EQ(dock::shown_order(s), before);
}

// An item is off the dock when it is more than the icon size, 48, from the resting panel. This is
// a true distance, unlike the limit for clicks: 40 up and 40 before the start are each below 48,
// yet together about 56.6 away, so the item is off.
TEST(DragItems, FarOffTheDockAConfiguredItemIsRemovedButTheLastStays) {
    struct Case {
        const char* what;
        size_t items;
        size_t pinned;
        size_t from;
        // Away from the resting panel: beyond its far side (up), its start
        // or its end (along).
        float up;
        float before_start;
        float past_end;
        // Whether the pointer counts as off the dock, which is not the same as a removal: the last
        // configured item and a running app can be off and still stay.
        bool off;
        Effects expected;
    };
    const Case cases[] = {
        {"configured, far above", 6, 4, 1, 49, 0, 0, true, {dock::RemoveItem{item_id(1)}}},
        {"configured, far beyond the end", 6, 4, 1, 0, 0, 49, true, {dock::RemoveItem{item_id(1)}}},
        {"configured, far off diagonally",
         6,
         4,
         2,
         40,
         40,
         0,
         true,
         {dock::RemoveItem{item_id(2)}}},
        {"configured, an icon's size above is on the dock", 6, 4, 1, 48, 0, 0, false, {}},
        {"configured, an icon's size before the start moves to the front",
         6,
         4,
         2,
         0,
         48,
         0,
         false,
         {dock::MoveItem{item_id(2), 0}}},
        {"the last configured item", 3, 1, 0, 100, 0, 0, true, {}},
        {"a running app without an item", 6, 4, 4, 100, 0, 0, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DockState s = make({.items = c.items, .pinned = c.pinned});
        const ui::Rect panel = dock::geometry(s).resting_panel();
        float x = center(s, c.from);
        // A distance of 0 leaves that direction unused: y then stays over the panel and x at the
        // item's own centre.
        float y = c.up > 0.0f ? panel.y - c.up : over_panel(s);
        if (c.before_start > 0.0f) x = panel.x - c.before_start;
        if (c.past_end > 0.0f) x = panel.x + panel.width + c.past_end;
        drag_to(s, c.from, x, y);
        const bool removes =
            !c.expected.empty() && std::holds_alternative<dock::RemoveItem>(c.expected.front());
        EXPECT_EQ(s.press->off, c.off);
        // Names the item just when a release now would remove it. For the last configured item and
        // for a running app it stays empty although off is true.
        EXPECT_EQ(dock::leaving(s), removes ? std::optional(c.from) : std::nullopt);
        if (c.off) {
            // Off the dock, nothing makes room.
            EXPECT_TRUE(dock::shown_order(s).empty());
        }
        EXPECT_EQ(release(s, ui::Button::primary), c.expected);
        EXPECT_FALSE(dock::leaving(s));
    }
}

TEST(DragItems, BackFromFarOffTheDropCountsWhereItEnds) {
    DockState s = make({});
    // y of -200 is above the window's top at 0, so the pointer is at least 200 from the panel and
    // the item is off the dock.
    drag_to(s, 1, center(s, 1), -200.0f);
    ASSERT_EQ(dock::leaving(s), 1u);
    move(s, center(s, 3), over_panel(s));
    // Being off is judged anew as the pointer moves, so coming back withdraws the removal and the
    // drop becomes an ordinary move.
    EXPECT_FALSE(dock::leaving(s));
    EXPECT_EQ(release(s, ui::Button::primary), (Effects{dock::MoveItem{item_id(1), 3}}));
}

TEST(DragItems, TheDragGoesOnOutsideTheWindowUntilTheRelease) {
    // Without magnification the window is the panel: just left of it the
    // pointer is outside the window but near the panel.
    DockState s = make({.magnification = false});
    // The case rests on this: with the panel starting at 0, an x of -10 is outside the window but
    // just 10 from the panel, well within the 48 that still count as on the dock.
    ASSERT_EQ(dock::geometry(s).resting_panel().x, 0.0f);
    drag_to(s, 2, -10.0f, over_panel(s));
    EXPECT_FALSE(s.pointer_inside);
    // A leave does not end the press. If it did, the release below would find no drag and the move
    // would be lost.
    dock::update(s, dock::Event{ui::PointerLeft{}});
    EXPECT_TRUE(s.press);
    EXPECT_EQ(dock::shown_order(s), (std::vector<size_t>{2, 0, 1, 3, 4, 5}));
    EXPECT_EQ(release(s, ui::Button::primary), (Effects{dock::MoveItem{item_id(2), 0}}));
}

TEST(DragItems, ARebuiltStateGoesOnWithTheDraggedItem) {
    DockState s = make({});
    drag_to(s, 1, center(s, 2), over_panel(s));
    // A new configured item comes first: the dragged one is now third.
    std::vector<catalogue::DockItem> items = test::make_items(7);
    // The seventh item goes to the front, giving 6, 0, 1, 2, 3, 4, 5, so item 1 moves from index 1
    // to index 2.
    std::rotate(items.begin(), items.begin() + 6, items.end());
    config::Config config;
    config.icon_size = 48;
    config.max_scale = 2.0f;
    config.drag_items = true;
    DockState rebuilt = dock::rebuild_state(s, items, config, 5).state;
    ASSERT_TRUE(rebuilt.press && rebuilt.press->dragging);
    // The press holds an index, which the rebuild has to translate through the item's id. Kept at
    // 1 it would now mean item 0, and the drop would move the wrong item.
    EXPECT_EQ(rebuilt.press->item, 2u);
    // The target, place 2, is now the dragged item's own place, so nothing is displaced any more.
    EXPECT_TRUE(dock::shown_order(rebuilt).empty());
    move(rebuilt, center(rebuilt, 4), over_panel(rebuilt));
    EXPECT_EQ(release(rebuilt, ui::Button::primary), (Effects{dock::MoveItem{item_id(1), 4}}));

    // Where items are no longer dragged, the press is over.
    config.drag_items = false;
    // Starts again from s, whose drag is still going on; the drop above was made on the rebuilt
    // copy.
    EXPECT_FALSE(dock::rebuild_state(s, items, config, 5).state.press);

    // The menu's window stays open over a rebuilt dock: it still rests.
    DockState menu = make({.item_menu = true});
    dock::update(menu, dock::MenuShown{true});
    EXPECT_TRUE(dock::rebuild_state(menu, items, config, 5).state.menu_shown);
}

// Text 7 wide per byte, on one line.
ui::TextMetrics measure(const ui::Text& text, float room) {
    // Fixed numbers keep the layout independent of the fonts installed; text wider than its room
    // is cut to the room.
    return {std::min(7.0f * static_cast<float>(text.content.size()), room), 1};
}

// The view laid out in the dock's window: the icons in the order drawn,
// each with the item it shows, the panel, the separator and the label.
struct Laid {
    // Owns the tree that was laid out; the fields below are copied out of it.
    std::unique_ptr<ui::Element> root;
    std::vector<ui::Rect> icons;
    std::vector<size_t> items;
    // Empty when the view draws no such element, which some tests expect of the separator and the
    // label.
    std::optional<ui::Rect> panel;
    std::optional<ui::Rect> separator;
    std::optional<std::string> label;
};
Laid lay_out(const DockState& s, ui::Element root) {
    // The tree is moved to its final place before the layout runs, so the placed elements refer to
    // the tree that the result keeps.
    Laid laid{std::make_unique<ui::Element>(std::move(root))};
    const ui::Size size = dock::geometry(s).window_size();
    const ui::Theme theme = dock::theme(s);
    for (const ui::Placed& placed :
         ui::layout(*laid.root, {0, 0, size.width, size.height}, measure)) {
        if (const auto* image = std::get_if<ui::Image>(&placed.element->kind)) {
            laid.icons.push_back(placed.bounds);
            for (size_t i = 0; i < s.items.size(); ++i) {
                // An icon is traced back to its item by its image, so the test items need
                // different icons. Two items sharing one would both be added here, and items would
                // no longer match icons one to one.
                if (s.items[i].icon == image->image) laid.items.push_back(i);
            }
        } else if (const auto* c = std::get_if<ui::Container>(&placed.element->kind)) {
            // Panel and separator are told from other containers by their style alone, built from
            // the same theme as the view.
            if (c->style == dock::panel_style(theme)) laid.panel = placed.bounds;
            if (c->style == dock::separator_style(theme)) laid.separator = placed.bounds;
        } else if (const auto* text = std::get_if<ui::Text>(&placed.element->kind)) {
            laid.label = text->content;
        }
    }
    return laid;
}
// Draws with the scales the state holds now, so the icons appear magnified as the pointer left
// them.
Laid lay_out(const DockState& s) {
    return lay_out(s, dock::view(s, s.scales));
}

void expect_rect(const ui::Rect& actual, const ui::Rect& expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-3);
    EXPECT_NEAR(actual.y, expected.y, 1e-3);
    EXPECT_NEAR(actual.width, expected.width, 1e-3);
    EXPECT_NEAR(actual.height, expected.height, 1e-3);
}

TEST(DragView, TheRowMakesRoomWhereTheItemWouldGo) {
    DockState s = make({});
    drag_to(s, 1, center(s, 3) + 5.0f, over_panel(s));
    DockState resting = s;
    // The copy keeps the pointer and the scales and lacks just the press, so whatever differs
    // between the two layouts comes from the drag.
    resting.press.reset();
    const Laid dragging = lay_out(s);
    const Laid still = lay_out(resting);
    EXPECT_EQ(dragging.items, (std::vector<size_t>{0, 2, 3, 1, 4, 5}));
    EXPECT_EQ(still.items, (std::vector<size_t>{0, 1, 2, 3, 4, 5}));
    // The places, their sizes, the panel and the separator stay as they
    // are; only the items in them move.
    ASSERT_EQ(dragging.icons.size(), still.icons.size());
    for (size_t i = 0; i < still.icons.size(); ++i) expect_rect(dragging.icons[i], still.icons[i]);
    ASSERT_TRUE(dragging.panel && still.panel && dragging.separator && still.separator);
    expect_rect(*dragging.panel, *still.panel);
    expect_rect(*dragging.separator, *still.separator);
    // The label names the dragged item, under the pointer.
    EXPECT_EQ(dragging.label, "item1");
}

TEST(DragView, AKeptRunningAppStandsBeforeTheSeparator) {
    struct Case {
        const char* what;
        size_t items;
        size_t from;
        size_t to;
        std::vector<size_t> shown;
    };
    const Case cases[] = {
        {"one of two running apps", 6, 5, 1, {0, 5, 1, 2, 3, 4}},
        {"the only running app: no separator after it", 5, 4, 0, {4, 0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DockState s = make({.items = c.items, .pinned = 4});
        drag_to(s, c.from, center(s, c.to), over_panel(s));
        DockState resting = s;
        resting.press.reset();
        const Laid dragging = lay_out(s);
        const Laid still = lay_out(resting);
        EXPECT_EQ(dragging.items, c.shown);
        ASSERT_TRUE(dragging.panel && still.panel);
        // Keeping the app neither widens nor narrows the panel, even where the separator
        // disappears.
        expect_rect(*dragging.panel, *still.panel);
        const auto after_icon = [&](size_t place) {
            return dragging.icons[place].x + dragging.icons[place].width;
        };
        // Four configured items and the kept one put the separator at 5. With six items one
        // running app is left behind it; with five there is none, so no separator is drawn and
        // icons[5] would not exist.
        if (dock::shown_separator(s) < c.items) {
            // Between the five configured items and the running app.
            ASSERT_TRUE(dragging.separator);
            EXPECT_GT(dragging.separator->x, after_icon(4));
            EXPECT_LT(dragging.separator->x, dragging.icons[5].x);
        } else {
            // The panel keeps the separator's room at the end.
            EXPECT_FALSE(dragging.separator);
            // The last icon ends more than 1 short of the panel's inner end. In a row without
            // spare room it would reach right up to the padding.
            EXPECT_LT(after_icon(c.items - 1) + 1.0f,
                      still.panel->x + still.panel->width - dock::kPanelPaddingX);
        }
    }
}

TEST(DragView, AnItemThatWouldBeRemovedShrinksInItsPlace) {
    struct Case {
        const char* what;
        size_t items;
        size_t pinned;
        size_t from;
        bool shrinks;
    };
    const Case cases[] = {
        {"a configured item", 6, 4, 1, true},
        {"the last configured item goes back", 3, 1, 0, false},
        {"a running app goes back", 6, 4, 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DockState s = make({.items = c.items, .pinned = c.pinned});
        // Far above the dock, though level with the first place along it: the row must ignore that
        // place and keep its resting order, and no icon is magnified.
        drag_to(s, c.from, center(s, 0), -200.0f);
        const Laid laid = lay_out(s);
        std::vector<size_t> resting(c.items);
        for (size_t i = 0; i < c.items; ++i) resting[i] = i;
        EXPECT_EQ(laid.items, resting);
        for (size_t i = 0; i < c.items; ++i) {
            SCOPED_TRACE(i);
            // Half of 48 for an item that a release would remove; one that goes back keeps its
            // full size, which tells the user beforehand how the drop ends.
            const float side = i == c.from && c.shrinks ? 24.0f : 48.0f;
            EXPECT_FLOAT_EQ(laid.icons[i].width, side);
            // Centred on its resting place.
            EXPECT_NEAR(laid.icons[i].x + side / 2.0f, center(s, i), 1e-3);
        }
    }
}

// Touches the last half pixel at the edge within the panel's length and then fires the timer by
// hand. The state runs no clock: it asks for timers through effects, and the tests deliver
// TimerFired themselves.
Effects reveal(DockState& s) {
    const dock::Geometry g = dock::geometry(s);
    move(s, g.resting_panel().x + 40.0f, g.window_height() - 0.5f);
    return dock::update(s, dock::TimerFired{});
}

// Looks for the timer among other effects and ignores its delay, since a release may return a
// removal along with it.
bool starts_timer(const Effects& effects) {
    return std::any_of(effects.begin(), effects.end(), [](const dock::Effect& e) {
        return std::holds_alternative<dock::StartTimer>(e);
    });
}

TEST(DragHide, TheDockDoesNotHideDuringADrag) {
    DockState s = make({.hide = config::Hide::automatic});
    reveal(s);
    ASSERT_TRUE(s.visibility.shown);
    const float depth = over_panel(s);
    move(s, center(s, 1), depth);
    press(s, ui::Button::primary);
    // Out of the window, far above it, and a leave.
    EXPECT_TRUE(move(s, center(s, 1), depth - 20.0f).empty());
    // Without a drag, leaving the dock like this would begin the wait to hide; the empty result
    // shows that no timer was asked for.
    EXPECT_TRUE(move(s, center(s, 1), -300.0f).empty());
    EXPECT_TRUE(dock::update(s, dock::Event{ui::PointerLeft{}}).empty());
    EXPECT_FALSE(s.visibility.hide_pending);
    // A late timer hides nothing either.
    dock::update(s, dock::TimerFired{});
    EXPECT_TRUE(s.visibility.shown);
    // The release ends the drag; then the dock hides as the pointer left.
    EXPECT_EQ(
        release(s, ui::Button::primary),
        (Effects{dock::RemoveItem{item_id(1)}, dock::StartTimer{s.visibility.hide_delay_ms}}));
    // The same event that did nothing during the drag now hides the dock, because the release has
    // begun a wait.
    dock::update(s, dock::TimerFired{});
    EXPECT_FALSE(s.visibility.shown);
}

TEST(DragHide, ACoveringWindowWaitsForTheDropAFullscreenOneEndsTheDrag) {
    DockState s = make({.hide = config::Hide::windows});
    drag_to(s, 1, center(s, 3), -300.0f);
    // The covering window is remembered but starts no wait yet; the release below acts on it
    // without hearing of it again.
    EXPECT_TRUE(dock::update(s, dock::Obstructed{.by_window = true}).empty());
    EXPECT_TRUE(s.visibility.shown);
    // The drop is far off the dock, so it also asks for a removal; just the timer matters here.
    EXPECT_TRUE(starts_timer(release(s, ui::Button::primary)));

    // Fullscreen hides the dock at once: the drag is over and its release
    // asks for nothing.
    DockState full = make({.hide = config::Hide::windows});
    drag_to(full, 1, center(full, 3), -300.0f);
    dock::update(full, dock::Obstructed{.by_window = true, .by_fullscreen = true});
    // Hidden by the update itself, with no timer fired in between.
    EXPECT_FALSE(full.visibility.shown);
    EXPECT_FALSE(full.press);
    EXPECT_TRUE(release(full, ui::Button::primary).empty());
}

TEST(ItemMenu, ASecondaryPressOnAnItemAsksForItsMenu) {
    struct Case {
        const char* what;
        bool item_menu;
        bool drag_items;
        bool over_item;
        bool menu_shown;
        Effects expected;
    };
    const Case cases[] = {
        {"item_menu", true, false, true, false, {dock::OpenMenu{item_id(2), 10}}},
        {"item_menu and drag_items: on the press",
         true,
         true,
         true,
         false,
         {dock::OpenMenu{item_id(2), 10}}},
        {"without item_menu nothing", false, true, true, false, {}},
        {"over no item nothing", true, false, false, false, {}},
        {"while the menu is shown nothing", true, false, true, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DockState s = make({.drag_items = c.drag_items, .item_menu = c.item_menu});
        // 5000 along is far past the end of six icons, so nothing is hovered.
        move(s, c.over_item ? center(s, 2) : 5000.0f, over_panel(s));
        if (c.menu_shown) dock::update(s, dock::MenuShown{true});
        EXPECT_EQ(press(s, ui::Button::secondary), c.expected);
        // The menu opens on the press whatever drag_items says, so the release has nothing left to
        // do.
        EXPECT_TRUE(release(s, ui::Button::secondary).empty());
    }
}

TEST(ItemMenu, WhileShownTheDockRestsAndIgnoresPresses) {
    // Without drag_items a primary press acts at once, with it on the release; the open menu has
    // to hold back both.
    for (const bool drag_items : {false, true}) {
        SCOPED_TRACE(drag_items);
        DockState s = make({.drag_items = drag_items, .item_menu = true});
        move(s, center(s, 2), over_panel(s));
        // Item 2 is magnified first, so that the reset to 1 below is a real change.
        ASSERT_FLOAT_EQ(s.scales[2], 2.0f);
        dock::update(s, dock::MenuShown{true});
        EXPECT_FALSE(s.hovered);
        EXPECT_EQ(s.scales, std::vector<float>(6, 1.0f));
        // The move shows nothing, but its position is kept: once the menu closes, item 4 is
        // hovered without another move.
        move(s, center(s, 4), over_panel(s));
        EXPECT_FALSE(s.hovered);
        EXPECT_EQ(s.scales, std::vector<float>(6, 1.0f));
        for (const ui::Button button :
             {ui::Button::primary, ui::Button::middle, ui::Button::secondary}) {
            EXPECT_TRUE(press(s, button).empty());
            EXPECT_TRUE(release(s, button).empty());
        }
        // A press remembered from this time could turn a release after the menu closes into a
        // click.
        EXPECT_FALSE(s.press);
        // Drawn at rest, without a label, however the view is asked for.
        for (const bool kept_scales : {true, false}) {
            const Laid laid = kept_scales ? lay_out(s) : lay_out(s, dock::view(s));
            EXPECT_FALSE(laid.label);
            for (const ui::Rect& icon : laid.icons) EXPECT_FLOAT_EQ(icon.width, 48.0f);
        }
        // Closed, the pointer takes up where it is.
        dock::update(s, dock::MenuShown{false});
        EXPECT_EQ(s.hovered, item_id(4));
        EXPECT_FLOAT_EQ(s.scales[4], 2.0f);
        EXPECT_EQ(press(s, ui::Button::secondary), (Effects{dock::OpenMenu{item_id(4), 10}}));
    }
}

TEST(ItemMenu, TheDockStaysShownUntilTheMenuCloses) {
    struct Case {
        const char* what;
        // The pointer is back on the dock when the menu closes.
        bool back_on_dock;
        Effects at_close;
    };
    const Case cases[] = {
        {"the pointer elsewhere: the dock waits to hide", false, {dock::StartTimer{500}}},
        {"the pointer on the dock: it stays", true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DockState s = make({.item_menu = true, .hide = config::Hide::automatic});
        // Set by hand so that the expected StartTimer{500} does not depend on the configured
        // default.
        s.visibility.hide_delay_ms = 500;
        reveal(s);
        move(s, center(s, 1), over_panel(s));
        // Empty because no wait to hide is running; where one is, as at the end of this test,
        // opening the menu returns StopTimer.
        EXPECT_TRUE(dock::update(s, dock::MenuShown{true}).empty());
        // The menu takes the pointer: the dock hears it leave.
        EXPECT_TRUE(dock::update(s, dock::Event{ui::PointerLeft{}}).empty());
        EXPECT_TRUE(move(s, center(s, 1), -50.0f).empty());
        EXPECT_FALSE(s.visibility.hide_pending);
        // Stands for a timer that fires although none is pending; the open menu must keep the dock
        // shown.
        dock::update(s, dock::TimerFired{});
        EXPECT_TRUE(s.visibility.shown);
        if (c.back_on_dock) move(s, center(s, 2), over_panel(s));
        // Closing the menu is when the pointer's last position counts again: off the dock the wait
        // to hide begins now, on it nothing is asked for.
        EXPECT_EQ(dock::update(s, dock::MenuShown{false}), c.at_close);
        EXPECT_EQ(s.visibility.hide_pending, !c.back_on_dock);
    }

    // The menu opening stops a wait that had begun.
    DockState s = make({.item_menu = true, .hide = config::Hide::automatic});
    reveal(s);
    ASSERT_TRUE(starts_timer(dock::update(s, dock::Event{ui::PointerLeft{}})));
    EXPECT_EQ(dock::update(s, dock::MenuShown{true}), (Effects{dock::StopTimer{}}));
    // The timer may already have been on its way when it was stopped, so a late one must not hide
    // the dock under its menu.
    dock::update(s, dock::TimerFired{});
    EXPECT_TRUE(s.visibility.shown);
}

// A point given along the edge and away from it (from the window's side on
// the edge) in the window's coordinates.
ui::Point window_point(const dock::Geometry& g, float along, float from_edge) {
    // On the right and bottom edges the coordinate grows towards the edge, so the distance is
    // taken from the window's size: in a window 120 wide on the right edge, 30 from the edge is x
    // = 90.
    const ui::Size size = g.window_size();
    switch (g.edge) {
        case Edge::top:
            return {along, from_edge};
        case Edge::left:
            return {from_edge, along};
        case Edge::right:
            return {size.width - from_edge, along};
        case Edge::bottom:
            break;
    }
    return {along, size.height - from_edge};
}

TEST(DragEdges, ItemsAreDraggedAlongEveryEdgeAndOffIt) {
    for (const Edge edge : {Edge::bottom, Edge::top, Edge::left, Edge::right}) {
        SCOPED_TRACE(static_cast<int>(edge));
        DockState s = make({.running_apps = true, .edge = edge});
        // Taken once and used for both drags: a drop leaves the items as they are, so the places
        // do not shift.
        const dock::Geometry g = dock::geometry(s);
        const auto go = [&](float along, float from_edge) {
            const ui::Point p = window_point(g, along, from_edge);
            return move(s, p.x, p.y);
        };
        go(g.resting_center(1), 30.0f);
        ASSERT_EQ(s.hovered, item_id(1));
        press(s, ui::Button::primary);
        // From 30 to 50 is 20 away from the edge, past the limit of 8, so the press is a drag
        // before it moves along the row.
        go(g.resting_center(1), 50.0f);
        go(g.resting_center(3), 30.0f);
        EXPECT_EQ(dock::shown_order(s), (std::vector<size_t>{0, 2, 3, 1, 4, 5}));
        // The view shows them so, along the edge.
        const Laid laid = lay_out(s);
        EXPECT_EQ(laid.items, dock::shown_order(s));
        for (size_t i = 1; i < laid.icons.size(); ++i) {
            const bool vertical = ui::is_vertical(edge);
            // Compares positions along the edge, y on the left and right and x on the top and
            // bottom, so a row laid out backwards would fail.
            EXPECT_GT(vertical ? laid.icons[i].y : laid.icons[i].x,
                      vertical ? laid.icons[i - 1].y : laid.icons[i - 1].x);
        }
        EXPECT_EQ(release(s, ui::Button::primary), (Effects{dock::MoveItem{item_id(1), 3}}));

        // Away from the edge, more than an icon beyond the panel.
        go(g.resting_center(2), 30.0f);
        press(s, ui::Button::primary);
        // 49 is one more than the icon size of 48, the first whole step that counts as off the
        // dock.
        go(g.resting_center(2), g.panel_height() + 49.0f);
        // Still index 2, as the move asked for above was not carried out on this state.
        EXPECT_EQ(dock::leaving(s), 2u);
        EXPECT_EQ(release(s, ui::Button::primary), (Effects{dock::RemoveItem{item_id(2)}}));
    }
}

}  // namespace

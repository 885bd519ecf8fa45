// A dock that gets out of the way: revealed by a rest on the bottom edge,
// hidden after the pointer left, hidden while windows cover it, never over a
// fullscreen window; sliding where a compositor shows it.
#include "dock/hide.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "dock/view.hpp"
#include "dock_items.hpp"
#include "ui/layout.hpp"

namespace {

using dock::DockState;
using dock::Effects;

DockState dock_in(config::Hide mode, bool composited = false) {
    DockState s = dock::initial_state(test::make_items(3), 48, 1.67f, true);
    s.visibility = dock::initial_visibility(mode, 250, 500);
    dock::update(s, dock::Composited{composited});
    return s;
}

Effects move(DockState& s, float x, float y) {
    return dock::update(s, dock::Event{ui::PointerMoved{x, y}});
}

// The pointer on the bottom pixel row of the window, x from the resting
// panel's left edge.
Effects on_edge(DockState& s, float x) {
    const dock::Geometry g = dock::geometry(s);
    return move(s, g.resting_panel().x + x, g.window_height() - 0.5f);
}

Effects leave(DockState& s) {
    return dock::update(s, dock::Event{ui::PointerLeft{}});
}

Effects fire(DockState& s) {
    return dock::update(s, dock::TimerFired{});
}

const Effects kStart250{dock::StartTimer{250}};
const Effects kStart500{dock::StartTimer{500}};
const Effects kStop{dock::StopTimer{}};

// The boxes of the view laid out in the dock's window.
std::vector<ui::Placed> laid_out(const ui::Element& root, const DockState& s) {
    const dock::Geometry g = dock::geometry(s);
    return ui::layout(root, {0, 0, g.window_width(), g.window_height()},
                      [](const ui::Text&, float) {
                          return ui::TextMetrics{40.0f, 1};
                      });
}

TEST(Hide, NeverHidesButForAFullscreenWindow) {
    DockState s = dock_in(config::Hide::never);
    EXPECT_TRUE(move(s, 100, 60).empty());
    EXPECT_TRUE(leave(s).empty());
    EXPECT_TRUE(dock::update(s, dock::Obstructed{.by_window = true}).empty());
    EXPECT_EQ(s.visibility.position, 1.0f);

    // A fullscreen window hides the dock at once, even with a compositor,
    // and there is no edge: nothing is drawn, nothing takes the pointer.
    dock::update(s, dock::Composited{true});
    move(s, dock::geometry(s).resting_center(1), 60);
    ASSERT_TRUE(s.hovered);
    EXPECT_EQ(dock::update(s, dock::Obstructed{true, true}), kStop);
    EXPECT_EQ(s.visibility.position, 0.0f);
    EXPECT_FALSE(s.hovered);
    EXPECT_TRUE(std::holds_alternative<ui::Space>(dock::view(s).kind));
    EXPECT_TRUE(on_edge(s, 20).empty());
    EXPECT_TRUE(dock::update(s, dock::Event{ui::ButtonPressed{ui::Button::primary, 1}}).empty());

    // The window leaves fullscreen: the dock comes back.
    dock::update(s, dock::Obstructed{true, false});
    EXPECT_TRUE(s.visibility.shown);
}

TEST(Hide, AutoRevealsAfterARestOnTheEdgeUnderThePanel) {
    DockState s = dock_in(config::Hide::automatic);
    EXPECT_FALSE(s.visibility.shown);
    EXPECT_EQ(s.visibility.position, 0.0f);

    // Off the edge, or on it beside the panel: nothing.
    EXPECT_TRUE(move(s, dock::geometry(s).resting_center(1), 60).empty());
    EXPECT_TRUE(on_edge(s, -2).empty());
    EXPECT_TRUE(on_edge(s, dock::geometry(s).panel_width() + 1).empty());
    // The rest starts; a small tremble does not restart it.
    // The second icon's centre is 14 + 24 + 48 + 6 from the panel's edge.
    EXPECT_EQ(on_edge(s, 92), kStart250);
    EXPECT_TRUE(on_edge(s, 94).empty());
    EXPECT_TRUE(on_edge(s, 89).empty());
    // A press while hidden starts nothing.
    EXPECT_TRUE(dock::update(s, dock::Event{ui::ButtonPressed{ui::Button::primary, 1}}).empty());

    EXPECT_EQ(fire(s), kStop);
    EXPECT_TRUE(s.visibility.shown);
    EXPECT_EQ(s.visibility.position, 1.0f);  // no compositor: at once
    // The pointer is on the dock where it rested: the item there is hovered.
    EXPECT_TRUE(s.pointer_inside);
    EXPECT_EQ(dock::hovered_index(s), 1u);
}

TEST(Hide, APassAlongTheEdgeDoesNotReveal) {
    DockState s = dock_in(config::Hide::automatic);
    // Each move goes further than a rest allows: the wait starts again.
    for (float x = 5; x < 150; x += 10) EXPECT_EQ(on_edge(s, x), kStart250) << x;
    // Up off the edge, or out of the window: the wait ends.
    EXPECT_EQ(move(s, 100, 20), kStop);
    EXPECT_EQ(on_edge(s, 30), kStart250);
    EXPECT_EQ(leave(s), kStop);
    // A timer that fires with no rest under way shows nothing.
    EXPECT_TRUE(fire(s).empty());
    EXPECT_FALSE(s.visibility.shown);
}

Effects enter(DockState& s, float x, float y) {
    return dock::update(s, dock::Event{ui::PointerEntered{x, y}});
}

// A pointer pushed straight down onto the edge may come with an enter and
// no motion at all.
TEST(Hide, ComingInOnTheEdgeStartsARest) {
    DockState s = dock_in(config::Hide::automatic);
    const dock::Geometry g = dock::geometry(s);
    const float edge = g.window_height() - 0.5f;
    // Beside the panel, or above the edge: nothing.
    EXPECT_TRUE(enter(s, g.resting_panel().x - 2, edge).empty());
    EXPECT_TRUE(enter(s, g.resting_center(1), 60).empty());

    EXPECT_EQ(enter(s, g.resting_center(1), edge), kStart250);
    EXPECT_EQ(fire(s), kStop);
    EXPECT_TRUE(s.visibility.shown);
    EXPECT_EQ(dock::hovered_index(s), 1u);
}

// The line is two rows high, and the upper one is as much the edge: a
// pointer that comes in there and rests starts the wait; a row above it is
// no longer the line.
TEST(Hide, TheWholeLineIsTheEdge) {
    DockState s = dock_in(config::Hide::automatic);
    const dock::Geometry g = dock::geometry(s);
    EXPECT_TRUE(enter(s, g.resting_center(1), g.window_height() - 2.5f).empty());
    EXPECT_EQ(enter(s, g.resting_center(1), g.window_height() - 1.5f), kStart250);
    EXPECT_TRUE(move(s, g.resting_center(1) + 1, g.window_height() - 0.5f).empty());
    EXPECT_EQ(fire(s), kStop);
    EXPECT_TRUE(s.visibility.shown);
}

TEST(Hide, ComingIntoAShownDockChangesNothing) {
    DockState s = dock_in(config::Hide::windows);
    ASSERT_TRUE(s.visibility.shown);
    const dock::Geometry g = dock::geometry(s);
    // A dock appearing under a still pointer stays at rest.
    EXPECT_TRUE(enter(s, g.resting_center(1), g.window_height() - 10).empty());
    EXPECT_FALSE(s.hovered);
    EXPECT_FALSE(s.pointer_inside);
    for (float scale : s.scales) EXPECT_EQ(scale, 1.0f);
}

TEST(Hide, AutoHidesAfterThePointerLeftAndStaysWhileItIsBack) {
    DockState s = dock_in(config::Hide::automatic);
    on_edge(s, 70);
    fire(s);
    ASSERT_TRUE(s.visibility.shown);

    EXPECT_EQ(leave(s), kStart500);
    EXPECT_EQ(move(s, 100, 60), kStop);  // back in time
    EXPECT_TRUE(move(s, 110, 60).empty());
    EXPECT_EQ(leave(s), kStart500);
    EXPECT_EQ(fire(s), kStop);
    EXPECT_FALSE(s.visibility.shown);
    EXPECT_FALSE(s.hovered);
    EXPECT_EQ(s.visibility.position, 0.0f);
}

TEST(Hide, WindowsHidesWhileCoveredAndNotWhileThePointerIsOnIt) {
    DockState s = dock_in(config::Hide::windows);
    EXPECT_TRUE(s.visibility.shown);
    EXPECT_TRUE(leave(s).empty());  // uncovered: leaving hides nothing

    EXPECT_EQ(dock::update(s, dock::Obstructed{.by_window = true}), kStop);
    EXPECT_FALSE(s.visibility.shown);
    EXPECT_EQ(dock::update(s, dock::Obstructed{}), kStop);
    EXPECT_TRUE(s.visibility.shown);

    // Covered under the pointer: shown until the pointer leaves and the
    // delay passes.
    move(s, dock::geometry(s).resting_center(0), 60);
    EXPECT_TRUE(dock::update(s, dock::Obstructed{.by_window = true}).empty());
    EXPECT_TRUE(s.visibility.shown);
    EXPECT_EQ(leave(s), kStart500);
    // Uncovered before the delay: it stays.
    EXPECT_EQ(dock::update(s, dock::Obstructed{}), kStop);
    EXPECT_TRUE(fire(s).empty());
    EXPECT_TRUE(s.visibility.shown);

    // Covered again and hidden: the edge reveals it as in auto.
    dock::update(s, dock::Obstructed{.by_window = true});
    ASSERT_FALSE(s.visibility.shown);
    EXPECT_EQ(on_edge(s, 10), kStart250);
    fire(s);
    EXPECT_TRUE(s.visibility.shown);
}

TEST(Hide, SlidesOverTwoHundredMillisecondsWithACompositor) {
    DockState s = dock_in(config::Hide::windows, /*composited=*/true);
    EXPECT_FALSE(dock::animating(s));
    dock::update(s, dock::Obstructed{.by_window = true});
    EXPECT_TRUE(dock::animating(s));
    EXPECT_EQ(s.visibility.position, 1.0f);
    // The first frame moves at once, then with the clock.
    dock::update(s, dock::Tick{1000});
    EXPECT_NEAR(s.visibility.position, 1.0f - 16.0f / 200.0f, 1e-5);
    dock::update(s, dock::Tick{1100});
    EXPECT_NEAR(s.visibility.position, 1.0f - 116.0f / 200.0f, 1e-5);

    // Half way, the panel is that far below the bottom edge.
    const dock::Geometry g = dock::geometry(s);
    const ui::Element rest_view = dock::view(dock_in(config::Hide::windows));
    const ui::Element sliding_view = dock::view(s);
    const auto at_rest = laid_out(rest_view, s);
    const auto sliding = laid_out(sliding_view, s);
    ASSERT_EQ(at_rest.size(), sliding.size());
    EXPECT_NEAR(sliding.back().bounds.y - at_rest.back().bounds.y,
                (1.0f - s.visibility.position) * g.panel_height(), 1e-3);

    dock::update(s, dock::Tick{1200});
    EXPECT_EQ(s.visibility.position, 0.0f);
    EXPECT_FALSE(dock::animating(s));

    // Uncovered: back up, and a compositor that goes away ends the slide.
    dock::update(s, dock::Obstructed{});
    dock::update(s, dock::Tick{2000});
    EXPECT_GT(s.visibility.position, 0.0f);
    dock::update(s, dock::Composited{false});
    EXPECT_EQ(s.visibility.position, 1.0f);
    EXPECT_FALSE(dock::animating(s));
}

TEST(Hide, AHiddenDockShowsOnlyALineAlongTheEdgeUnderThePanel) {
    const DockState s = dock_in(config::Hide::automatic);
    const dock::Geometry g = dock::geometry(s);
    const ui::Element root = dock::view(s);
    const auto boxes = laid_out(root, s);
    // The line, and in it a dark row over a light one.
    ASSERT_EQ(boxes.size(), 4u);
    const ui::Rect line = boxes[1].bounds;
    EXPECT_NEAR(line.x, g.resting_panel().x, 1e-3);
    EXPECT_NEAR(line.width, g.panel_width(), 1e-3);
    EXPECT_EQ(line.height, 2.0f);
    EXPECT_NEAR(line.y + line.height, g.window_height(), 1e-3);
    // Opaque enough to take the pointer where the window is cut to what it
    // shows.
    float lightness[2];
    for (size_t row = 0; row < 2; ++row) {
        const ui::Placed& box = boxes[2 + row];
        EXPECT_EQ(box.bounds.height, 1.0f);
        EXPECT_NEAR(box.bounds.width, g.panel_width(), 1e-3);
        const ui::Color colour = *std::get<ui::Container>(box.element->kind).style.background;
        EXPECT_GE(colour.a, 0.5f);
        lightness[row] = colour.r + colour.g + colour.b;
    }
    EXPECT_LT(lightness[0] + 1.5f, lightness[1]);
}

TEST(Obstruction, WindowsThatCoverThePanel) {
    const ui::PixelRect panel{100, 900, 300, 100};
    struct Case {
        const char* what;
        running::Window window;
        bool covered;
        bool fullscreen;
    };
    const Case cases[] = {
        {"overlapping", {.area = ui::PixelRect{350, 850, 200, 60}}, true, false},
        {"just above", {.area = ui::PixelRect{100, 800, 300, 100}}, false, false},
        {"just right", {.area = ui::PixelRect{400, 900, 50, 100}}, false, false},
        {"where unknown", {}, false, false},
        {"minimised", {.minimised = true, .area = ui::PixelRect{0, 0, 1000, 1000}}, false, false},
        {"on another desktop",
         {.area = ui::PixelRect{0, 0, 1000, 1000}, .on_current_desktop = false},
         false,
         false},
        {"fullscreen", {.area = ui::PixelRect{0, 0, 1000, 1000}, .fullscreen = true}, true, true},
        {"fullscreen on another monitor",
         {.area = ui::PixelRect{1000, 0, 1000, 1000}, .fullscreen = true},
         false,
         false},
        {"not listed, like a utility window",
         {.listed = false, .area = ui::PixelRect{120, 950, 10, 10}},
         true,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<running::Window> windows{c.window};
        const dock::Obstructed o = dock::obstruction(windows, panel);
        EXPECT_EQ(o.by_window, c.covered);
        EXPECT_EQ(o.by_fullscreen, c.fullscreen);
    }
}

TEST(Obstruction, ThePanelOnTheScreenIsCentredOnTheWindowsBottom) {
    const DockState s = dock_in(config::Hide::never);
    const dock::Geometry g = dock::geometry(s);
    const ui::PixelRect window{1000, 2000, 400, 150};
    const ui::PixelRect panel = dock::Placement{}.panel(g, window);
    EXPECT_EQ(panel.width, static_cast<int>(std::ceil(g.panel_width())));
    EXPECT_EQ(panel.height, static_cast<int>(std::ceil(g.panel_height())));
    EXPECT_EQ(panel.y + panel.height, 2150);
    EXPECT_LE(std::abs((panel.x - 1000) - (1400 - panel.x - panel.width)), 1);
}

}  // namespace

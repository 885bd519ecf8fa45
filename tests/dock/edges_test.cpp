// The dock on each edge of its monitor: where its window and panel go, how
// its view stands on the edge, and how the pointer along the edge drives it.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "dock/geometry.hpp"
#include "dock/hide.hpp"
#include "dock/magnify.hpp"
#include "dock/state.hpp"
#include "dock/theme.hpp"
#include "dock/view.hpp"
#include "dock_items.hpp"
#include "ui/layout.hpp"

namespace {

using dock::Edge;
using ui::Rect;

constexpr Edge kEdges[] = {Edge::bottom, Edge::top, Edge::left, Edge::right};

const char* name(Edge edge) {
    switch (edge) {
        case Edge::top:
            return "top";
        case Edge::left:
            return "left";
        case Edge::right:
            return "right";
        case Edge::bottom:
            break;
    }
    return "bottom";
}

// Text 7 wide per byte, on one line cut to its room.
ui::TextMetrics measure(const ui::Text& text, float room) {
    return {std::min(7.0f * static_cast<float>(text.content.size()), room), 1};
}

// Six items of 48 up to 2, a separator before the last two, marks.
dock::DockState on_edge(Edge edge, config::Hide hide = config::Hide::never) {
    config::Config config;
    config.icon_size = 48;
    config.max_scale = 2.0f;
    config.running_apps = true;
    config.hide = hide;
    config.edge = edge;
    dock::DockState state = dock::make_state(test::make_items(6), config, 4);
    state.side_label = 200.0f;
    return state;
}

// A point given along the edge and away from it (from the window's side
// that lies on the edge) in the window's coordinates.
ui::Point window_point(const dock::Geometry& g, float along, float from_edge) {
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

// How far the box reaches from the window's side on the edge, and its
// extent along the edge.
struct Span {
    float near_edge;  // distance of its side nearest the edge from that edge
    float far_edge;   // distance of its other side
    float start;      // along the edge
    float end;
};
Span span(const dock::Geometry& g, const Rect& r) {
    const ui::Size size = g.window_size();
    switch (g.edge) {
        case Edge::top:
            return {r.y, r.y + r.height, r.x, r.x + r.width};
        case Edge::left:
            return {r.x, r.x + r.width, r.y, r.y + r.height};
        case Edge::right:
            return {size.width - (r.x + r.width), size.width - r.x, r.y, r.y + r.height};
        case Edge::bottom:
            break;
    }
    return {size.height - (r.y + r.height), size.height - r.y, r.x, r.x + r.width};
}

TEST(Edges, WindowAndPanelAreCentredAlongTheEdgeAndFlushWithIt) {
    const dock::Geometry g{48.0f, 2.0f, 5, 30.0f, 0, Edge::bottom, 200.0f};
    // 5 icons: 5 * 48 + 4 * 6 + 28 = 292 long, 96 + 16 = 112 deep; the
    // window 352 long, 162 deep on the bottom and top, 316 on the sides.
    const ui::PixelRect monitor{1920, 300, 1280, 1024};
    struct Case {
        Edge edge;
        ui::PixelRect window;
        ui::PixelRect panel;
        ui::Strip reserve;
    };
    const Case cases[] = {
        {Edge::bottom, {2384, 1162, 352, 162}, {2414, 1212, 292, 112}, {112, 2414, 2706}},
        {Edge::top, {2384, 300, 352, 162}, {2414, 300, 292, 112}, {112, 2414, 2706}},
        {Edge::left, {1920, 636, 316, 352}, {1920, 666, 112, 292}, {112, 666, 958}},
        {Edge::right, {2884, 636, 316, 352}, {3088, 666, 112, 292}, {112, 666, 958}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(name(c.edge));
        dock::Geometry turned = g;
        turned.edge = c.edge;
        const dock::Placement placement{c.edge, monitor};
        const auto window = placement.window(turned);
        ASSERT_TRUE(window);
        EXPECT_EQ(*window, c.window);
        const ui::PixelRect panel = placement.panel(turned, *window);
        EXPECT_EQ(panel, c.panel);
        EXPECT_EQ(placement.reserve(panel), c.reserve);
        // The exact window lies where the whole one is, but for rounding.
        const Rect exact = placement.window_area(turned);
        EXPECT_NEAR(exact.x, window->x, 1.0f);
        EXPECT_NEAR(exact.y, window->y, 1.0f);
    }
}

TEST(Edges, ThePointerAlongTheEdgeHoversAndStartsThatItem) {
    for (const Edge edge : kEdges) {
        SCOPED_TRACE(name(edge));
        dock::DockState state = on_edge(edge);
        const dock::Geometry g = dock::geometry(state);
        for (size_t i = 0; i < state.items.size(); ++i) {
            SCOPED_TRACE(i);
            const ui::Point p = window_point(g, g.resting_center(i), 20.0f);
            dock::update(state, dock::Event{ui::PointerMoved{p.x, p.y}});
            ASSERT_TRUE(state.pointer_inside);
            EXPECT_EQ(state.hovered, state.items[i].id);
            // The icon under the pointer is the largest.
            EXPECT_FLOAT_EQ(state.scales[i], 2.0f);
            const dock::Effects effects =
                dock::update(state, dock::Event{ui::ButtonPressed{ui::Button::primary, 7}});
            ASSERT_EQ(effects.size(), 1u);
            const dock::Effect launch = dock::Launch{state.items[i].id, 7};
            EXPECT_EQ(effects[0], launch);
        }
        // Beyond the window's far side, across the edge, the pointer is out.
        const ui::Point out = window_point(g, g.resting_center(0), g.window_height() + 5.0f);
        dock::update(state, dock::Event{ui::PointerMoved{out.x, out.y}});
        EXPECT_FALSE(state.pointer_inside);
        EXPECT_FALSE(state.hovered);
    }
}

TEST(Edges, TheViewStandsOnItsEdgeWithTheLabelBesideTheHoveredIcon) {
    for (const Edge edge : kEdges) {
        SCOPED_TRACE(name(edge));
        dock::DockState state = on_edge(edge);
        state.items[2].name = "Files";
        const dock::Geometry g = dock::geometry(state);
        const ui::Size size = g.window_size();
        // The pointer a little past the centre of the third icon.
        const ui::Point p = window_point(g, g.resting_center(2) + 10.0f, 30.0f);
        dock::update(state, dock::Event{ui::PointerMoved{p.x, p.y}});
        ASSERT_EQ(state.hovered, state.items[2].id);

        const ui::Element root = dock::view(state, state.scales);
        const auto boxes = ui::layout(root, {0, 0, size.width, size.height}, measure);
        const ui::Theme theme = dock::theme(state);
        std::optional<Rect> panel;
        std::optional<Rect> label;
        std::vector<Rect> icons;
        for (const ui::Placed& placed : boxes) {
            if (const auto* c = std::get_if<ui::Container>(&placed.element->kind)) {
                if (c->style == dock::panel_style(theme)) panel = placed.bounds;
                if (c->style == dock::label_style(theme)) label = placed.bounds;
            }
            if (std::holds_alternative<ui::Image>(placed.element->kind)) {
                icons.push_back(placed.bounds);
            }
        }
        ASSERT_TRUE(panel && label);
        ASSERT_EQ(icons.size(), 6u);

        // The panel on the edge, as deep as a fully magnified icon in its
        // padding, centred along the edge and grown with the icons.
        const Span on_panel = span(g, *panel);
        EXPECT_NEAR(on_panel.near_edge, 0.0f, 1e-3);
        EXPECT_NEAR(on_panel.far_edge, g.panel_height(), 1e-3);
        EXPECT_NEAR(on_panel.start + on_panel.end, g.window_width(), 1e-3);
        EXPECT_GT(on_panel.end - on_panel.start, g.panel_width() + 48.0f);

        // Every icon inside the window, standing on the common line past
        // the marks' band, the third one the largest.
        for (size_t i = 0; i < icons.size(); ++i) {
            SCOPED_TRACE(i);
            const Span icon = span(g, icons[i]);
            EXPECT_NEAR(icon.near_edge, dock::kPanelPaddingY, 1e-3);
            EXPECT_NEAR(icon.far_edge - icon.near_edge, state.scales[i] * 48.0f, 1e-3);
            EXPECT_GE(icon.start, on_panel.start);
            EXPECT_LE(icon.end, on_panel.end);
            if (i > 0) {
                EXPECT_GT(icon.start, span(g, icons[i - 1]).end);
            }
        }
        EXPECT_FLOAT_EQ(icons[2].width,
                        *std::max_element(state.scales.begin(), state.scales.end()) * 48.0f);

        // The label 4 beyond the panel, its text across the window: on
        // the bottom and top centred on the window, on the sides on the
        // hovered icon.
        const Span beside = span(g, *label);
        EXPECT_NEAR(beside.near_edge, g.panel_height() + dock::kLabelGap, 1e-3);
        EXPECT_NEAR(label->width, 5 * 7.0f + 16.0f, 1e-3);
        EXPECT_LE(beside.far_edge, g.window_height() + 1e-3);
        const Span hovered = span(g, icons[2]);
        const float centre =
            ui::is_vertical(edge) ? (hovered.start + hovered.end) / 2.0f : g.window_width() / 2.0f;
        EXPECT_NEAR((beside.start + beside.end) / 2.0f, centre, 1e-3);
    }
}

TEST(Edges, AHiddenDockShowsAfterARestOnItsEdgeUnderThePanel) {
    for (const Edge edge : kEdges) {
        SCOPED_TRACE(name(edge));
        dock::DockState state = on_edge(edge, config::Hide::automatic);
        ASSERT_FALSE(state.visibility.shown);
        const dock::Geometry g = dock::geometry(state);
        const Rect panel = g.resting_panel();
        // Just beyond the panel's end along the edge, on the edge: no rest.
        const ui::Point beyond = window_point(g, panel.x + panel.width + 1.0f, 0.5f);
        EXPECT_TRUE(dock::update(state, dock::Event{ui::PointerMoved{beyond.x, beyond.y}}).empty());
        // One line in from the edge is off it.
        const ui::Point inside = window_point(g, panel.x + 40.0f, dock::kEdgeLine + 0.5f);
        EXPECT_TRUE(dock::update(state, dock::Event{ui::PointerMoved{inside.x, inside.y}}).empty());
        // On the outermost line under the panel the rest begins.
        const ui::Point rest = window_point(g, panel.x + 40.0f, 0.5f);
        const dock::Effects effects =
            dock::update(state, dock::Event{ui::PointerMoved{rest.x, rest.y}});
        ASSERT_EQ(effects.size(), 1u);
        EXPECT_EQ(effects[0], dock::Effect{dock::StartTimer{state.visibility.reveal_delay_ms}});
        dock::update(state, dock::TimerFired{});
        EXPECT_TRUE(state.visibility.shown);
        // Shown, the pointer on the edge is over the panel.
        EXPECT_TRUE(state.pointer_inside);
    }
}

TEST(Edges, AHiddenDockIsALineOnItsEdgeUnderThePanel) {
    for (const Edge edge : kEdges) {
        SCOPED_TRACE(name(edge));
        const dock::DockState state = on_edge(edge, config::Hide::automatic);
        const dock::Geometry g = dock::geometry(state);
        const ui::Size size = g.window_size();
        const ui::Element root = dock::view(state);
        const auto boxes = ui::layout(root, {0, 0, size.width, size.height}, measure);
        const ui::Theme theme = dock::theme(state);
        std::optional<Span> dark;
        std::optional<Span> light;
        for (const ui::Placed& placed : boxes) {
            const auto* c = std::get_if<ui::Container>(&placed.element->kind);
            if (!c) continue;
            if (c->style == dock::edge_style(theme, true)) dark = span(g, placed.bounds);
            if (c->style == dock::edge_style(theme, false)) light = span(g, placed.bounds);
        }
        ASSERT_TRUE(dark && light);
        // The dark row away from the edge, the light one on it.
        EXPECT_NEAR(dark->near_edge, dock::kEdgeLine / 2.0f, 1e-3);
        EXPECT_NEAR(light->near_edge, 0.0f, 1e-3);
        for (const Span& line : {*dark, *light}) {
            EXPECT_NEAR(line.far_edge - line.near_edge, dock::kEdgeLine / 2.0f, 1e-3);
            EXPECT_NEAR(line.start, g.resting_panel().x, 1e-3);
            EXPECT_NEAR(line.end - line.start, g.panel_width(), 1e-3);
        }
    }
}

TEST(Edges, SlidingAwayGoesBeyondTheEdge) {
    for (const Edge edge : kEdges) {
        SCOPED_TRACE(name(edge));
        dock::DockState state = on_edge(edge);
        state.visibility.position = 0.25f;
        const dock::Geometry g = dock::geometry(state);
        const ui::Size size = g.window_size();
        const ui::Element root = dock::view(state);
        const auto boxes = ui::layout(root, {0, 0, size.width, size.height}, measure);
        const ui::ContainerStyle panel_style = dock::panel_style(dock::theme(state));
        bool found = false;
        for (const ui::Placed& placed : boxes) {
            const auto* c = std::get_if<ui::Container>(&placed.element->kind);
            if (!c || !(c->style == panel_style)) continue;
            found = true;
            // Three quarters of its depth lie beyond the edge.
            EXPECT_NEAR(span(g, placed.bounds).near_edge, -0.75f * g.panel_height(), 1e-3);
        }
        EXPECT_TRUE(found);
    }
}

TEST(Edges, TheRowFitsTheMonitorsLengthAlongTheEdge) {
    // On the left edge of a monitor 1920 wide and 600 high, 12 icons of 48
    // do not fit along its 600 pixels: they shrink, as on the bottom of a
    // monitor 600 wide.
    const dock::RowFit side = dock::fit_row({600, 1920}, 48, 2.0f, true, 12, 0, Edge::left, 200.0f);
    const dock::RowFit bottom = dock::fit_row({600, 1920}, 48, 2.0f, true, 12);
    EXPECT_LT(side.icon_size, 48);
    EXPECT_EQ(side, bottom);
    // The room for the label counts across: a monitor too narrow for it
    // shrinks the icons too.
    EXPECT_LT(dock::fit_row({1000, 300}, 48, 2.0f, true, 3, 0, Edge::left, 200.0f).icon_size, 48);
    EXPECT_EQ(dock::fit_row({1000, 300}, 48, 2.0f, true, 3).icon_size, 48);
    EXPECT_FLOAT_EQ(dock::side_label_room(1920.0f), dock::kSideLabelRoom);
    EXPECT_FLOAT_EQ(dock::side_label_room(600.0f), 200.0f);
}

}  // namespace

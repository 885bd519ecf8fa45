// The real dock on each edge of its monitor: on Xvfb under openbox, with and
// without a compositing manager, looked at through the screen's pixels and
// window properties and driven through XTest; on Xorg with two monitors; and
// on headless sway, through its tree, its screenshots and a virtual pointer.
// The four edges are one table: every measure is said along the edge (left
// to right, or top to bottom) and in depth from it, into the screen.

// Before Xlib, whose macros (None, Bool) would break it.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <json-glib/json-glib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "client_window.hpp"
#include "dock_run.hpp"
#include "sway.hpp"
#include "temp_tree.hpp"
#include "virtual_pointer.hpp"
#include "worked.hpp"
#include "x_session.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using e2e::Box;
using e2e::Picture;
using e2e::XSession;
using Button = test::VirtualPointer::Button;

enum class Edge { bottom, top, left, right };

struct EdgeCase {
    Edge edge;
    const char* name;
};
constexpr EdgeCase kEdges[] = {
    {Edge::bottom, "bottom"}, {Edge::top, "top"}, {Edge::left, "left"}, {Edge::right, "right"}};

bool vertical(Edge edge) {
    return edge == Edge::left || edge == Edge::right;
}

// A monitor or an output, in screen pixels.
struct Area {
    int x, y, width, height;
};

int edge_length(Edge edge, const Area& area) {
    return vertical(edge) ? area.height : area.width;
}

struct Point {
    int x, y;
};

// The screen pixel of area at along from the edge's start and depth from
// the edge.
Point at(Edge edge, const Area& area, int along, int depth) {
    switch (edge) {
        case Edge::top:
            return {area.x + along, area.y + depth};
        case Edge::left:
            return {area.x + depth, area.y + along};
        case Edge::right:
            return {area.x + area.width - 1 - depth, area.y + along};
        case Edge::bottom:
            break;
    }
    return {area.x + along, area.y + area.height - 1 - depth};
}

// Along the edge and in depth from it, of the screen pixel x, y.
std::pair<int, int> along_and_depth(Edge edge, const Area& area, int x, int y) {
    switch (edge) {
        case Edge::top:
            return {x - area.x, y - area.y};
        case Edge::left:
            return {y - area.y, x - area.x};
        case Edge::right:
            return {y - area.y, area.x + area.width - 1 - x};
        case Edge::bottom:
            break;
    }
    return {x - area.x, area.y + area.height - 1 - y};
}

// A box in the edge's terms: from first to last along the edge, from near
// to far in depth from it, all included.
struct Span {
    int first, last, near, far;
    int length() const { return last - first + 1; }
    int depth() const { return far - near + 1; }
    bool operator==(const Span&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Span& span) {
    return out << "along " << span.first << " to " << span.last << ", deep " << span.near << " to "
               << span.far;
}
std::ostream& operator<<(std::ostream& out, const std::optional<Span>& span) {
    if (!span) return out << "nothing";
    return out << *span;
}

// Grows span, or makes it, to hold along, depth.
void add(std::optional<Span>& span, int along, int depth) {
    if (!span) {
        span = Span{along, along, depth, depth};
        return;
    }
    span->first = std::min(span->first, along);
    span->last = std::max(span->last, along);
    span->near = std::min(span->near, depth);
    span->far = std::max(span->far, depth);
}

Span span_of(Edge edge, const Area& area, const XSession::Geometry& g) {
    std::optional<Span> span;
    for (const auto& [x, y] :
         {std::pair(g.x, g.y), std::pair(g.x + g.width - 1, g.y + g.height - 1)}) {
        const auto [along, depth] = along_and_depth(edge, area, x, y);
        add(span, along, depth);
    }
    return *span;
}

// What is drawn in area of the picture (whose pixels are the screen's from
// its origin) at depths from the edge in [from, to): the pixels that differ
// from the background, the picture's top-left pixel.
std::optional<Span> drawn_at_depths(const Picture& picture, Edge edge, const Area& area, int from,
                                    int to) {
    std::optional<Span> span;
    if (picture.pixels.empty()) return span;
    const uint32_t background = picture.at(0, 0);
    for (int y = area.y; y < area.y + area.height; ++y) {
        for (int x = area.x; x < area.x + area.width; ++x) {
            if (picture.at(x, y) == background) continue;
            const auto [along, depth] = along_and_depth(edge, area, x, y);
            if (depth >= from && depth < to) add(span, along, depth);
        }
    }
    return span;
}
std::optional<Span> drawn(const Picture& picture, Edge edge, const Area& area) {
    return drawn_at_depths(picture, edge, area, 0, std::max(area.width, area.height));
}

// The pixels of exactly this colour, and how many there are.
std::optional<Span> colour_span(const Picture& picture, Edge edge, const Area& area, uint32_t rgb,
                                int* count = nullptr) {
    std::optional<Span> span;
    if (count) *count = 0;
    if (picture.pixels.empty()) return span;
    for (int y = area.y; y < area.y + area.height; ++y) {
        for (int x = area.x; x < area.x + area.width; ++x) {
            if (picture.at(x, y) != rgb) continue;
            const auto [along, depth] = along_and_depth(edge, area, x, y);
            add(span, along, depth);
            if (count) ++*count;
        }
    }
    return span;
}

// A label box wider than it is high on the screen: its text runs across the
// screen whichever edge the dock is on.
bool horizontal(Edge edge, const Span& box) {
    return vertical(edge) ? box.depth() > box.length() : box.length() > box.depth();
}

bool is_dark(uint32_t rgb) {
    return ((rgb >> 16) & 0xFF) < 100 && ((rgb >> 8) & 0xFF) < 100 && (rgb & 0xFF) < 100;
}
bool is_light(uint32_t rgb) {
    return ((rgb >> 16) & 0xFF) > 160 && ((rgb >> 8) & 0xFF) > 160 && (rgb & 0xFF) > 160;
}

// Six items of 48 at the default max_scale 1.67, each icon its own colour.
constexpr int kItems = 6;
constexpr uint32_t kColours[kItems] = {0xFF0000, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF, 0xFF8000};
constexpr const char* kNames[kItems] = {"Red App",     "Blue App", "Yellow App",
                                        "Magenta App", "Cyan App", "Orange App"};
// A fully magnified icon: 48 × 1.67 = 80.16.
constexpr int kMagnified = 80;
constexpr int kPanelDepth = e2e::worked::kPanelHeight;
// Every icon stands on the line 8 from the edge, and grows away from it.
constexpr int kCommonLine = e2e::worked::kPadY;
// The depth of a resting icon's centre.
constexpr int kIconMiddle = kCommonLine + e2e::worked::kIcon / 2;

// Where the dock of six items lies on an edge of area, worked out by hand:
// the window centred along the edge, flush with it, 462 long, as deep as
// the panel and the label's band (147) or, on the left and right edges, its
// room beside the panel (421); the resting panel 346 long and 96.16 deep,
// centred in it.
struct Expected {
    Edge edge;
    Area area;

    int length() const { return edge_length(edge, area); }
    int window_start() const { return (length() - e2e::worked::kSixItemsLength) / 2; }
    int window_depth() const {
        return vertical(edge) ? e2e::worked::kSideWindowDepth : e2e::worked::kWindowHeight;
    }
    Span window() const {
        return {window_start(), window_start() + e2e::worked::kSixItemsLength - 1, 0,
                window_depth() - 1};
    }
    int panel_start() const { return window_start() + e2e::worked::kSixItemsMargin; }
    Span panel() const {
        return {panel_start(), panel_start() + e2e::worked::panel_width(kItems) - 1, 0,
                kPanelDepth - 1};
    }
    // From the edge as deep as the panel: 96.16, so that its last row,
    // covered a sixth, may show or not.
    static bool panel_like(const Span& box) {
        return box.near == 0 && (box.far == kPanelDepth - 1 || box.far == kPanelDepth - 2);
    }
    // Item i's resting centre along the edge.
    int icon_along(int i) const {
        return panel_start() + e2e::worked::kFirstCentreInPanel + i * e2e::worked::kStep;
    }
    // The middle of item i's resting icon on the screen.
    Point icon(int i) const { return at(edge, area, icon_along(i), kIconMiddle); }
    // On the edge's outermost row or column, within the panel's extent.
    Point on_edge() const { return at(edge, area, panel_start() + 60, 0); }

    // The panel drawn at rest: flush with the edge, centred along it,
    // nothing else drawn.
    bool resting(const std::optional<Span>& drawn) const {
        return drawn && panel_like(*drawn) && drawn->first == panel().first &&
               drawn->last == panel().last;
    }
    bool resting(const Picture& picture) const { return resting(drawn(picture, edge, area)); }
    // Up: the panel's whole depth drawn from the edge (magnified, maybe,
    // with a label beyond).
    bool shown(const Picture& picture) const {
        const auto box = drawn_at_depths(picture, edge, area, 0, kPanelDepth);
        return box && panel_like(*box);
    }
    // Hidden: nothing drawn but the line two pixels deep along the edge,
    // within the resting panel's extent, light on the edge and dark inside.
    bool hidden(const Picture& picture) const {
        const auto box = drawn(picture, edge, area);
        if (!box || box->near != 0 || box->far != 1 || box->first < panel().first ||
            box->last > panel().last || box->length() < panel().length() / 2) {
            return false;
        }
        const int middle = (box->first + box->last) / 2;
        const Point outer = at(edge, area, middle, 0);
        const Point inner = at(edge, area, middle, 1);
        return is_light(picture.at(outer.x, outer.y)) && is_dark(picture.at(inner.x, inner.y));
    }
};

std::string dock_toml(const test::TempTree& dir, const EdgeCase& c, const std::string& settings,
                      const std::vector<std::string>& commands = {}) {
    std::vector<std::tuple<std::string, std::string, uint32_t>> items;
    for (int i = 0; i < kItems; ++i) {
        items.emplace_back(kNames[i], commands.empty() ? "true" : commands[i], kColours[i]);
    }
    return e2e::items_toml(dir.path(), items,
                           std::string("edge = \"") + c.name + "\"\n" + settings);
}

// The commands that mark item i started: each touches its own file in dir.
std::vector<std::string> touching(const test::TempTree& dir) {
    std::vector<std::string> commands;
    for (int i = 0; i < kItems; ++i) commands.push_back("touch " + dir.path(std::to_string(i)));
    return commands;
}

// Which of the items' files are there.
std::vector<bool> started(const test::TempTree& dir) {
    std::vector<bool> found;
    for (int i = 0; i < kItems; ++i) found.push_back(fs::exists(dir.path(std::to_string(i))));
    return found;
}

void keep(const Picture& picture, const std::string& name) {
    fs::create_directories(ARTIFACTS_DIR);
    picture.write_png(fs::path(ARTIFACTS_DIR) / name);
}

const char* name(bool composited) {
    return composited ? "with xcompmgr" : "without a compositor";
}

constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;
constexpr Area kScreen{0, 0, kScreenWidth, kScreenHeight};

// Xvfb with openbox and, when composited, xcompmgr: one for every dock of a
// test, each dock started with the pointer at the middle of the screen, away
// from every edge's dock.
struct Desktop {
    XSession x{kScreenWidth, kScreenHeight};
    e2e::Owned wm{e2e::start_openbox(x)};
    e2e::Owned compositor;

    explicit Desktop(bool composited)
        : compositor(composited ? e2e::Owned{e2e::start_xcompmgr(x)} : e2e::Owned{}) {}

    Picture screen() const { return x.capture(0, 0, kScreenWidth, kScreenHeight); }
    void point_at(Point p) const { x.move_pointer(p.x, p.y); }
    void away() const { x.move_pointer(kScreenWidth / 2, kScreenHeight / 2); }
};

// The dock of six items on the case's edge, with the given settings and
// commands.
struct EdgeDock {
    test::TempTree icons;
    e2e::DockRun run;
    EdgeDock(const EdgeCase& c, const std::string& settings,
             const std::vector<std::string>& commands = {})
        : run(dock_toml(icons, c, settings, commands)) {}
};

// At rest the panel alone is drawn, flush with the monitor's edge and
// centred along it. Over the first and the last icon, the icon under the
// pointer grows to its full size away from the edge, it and every other
// icon whole inside the window, and the item's name shows beside the
// panel on the screen's side: centred above a bottom dock's panel and
// below a top one's, on a left or right dock vertically centred on the
// icon. Leaving puts it all back.
TEST(EdgesOnX11, PanelFlushAndCentredIconsWholeAndTheLabelBeside) {
    for (const bool composited : {false, true}) {
        SCOPED_TRACE(name(composited));
        Desktop desk(composited);
        for (const EdgeCase& c : kEdges) {
            SCOPED_TRACE(c.name);
            const Expected e{c.edge, kScreen};
            EdgeDock dock(c, "");
            desk.away();
            const Window window = dock.run.start_and_wait(desk.x);
            const Span placed = span_of(c.edge, kScreen, desk.x.geometry(window));
            EXPECT_EQ(placed, e.window());

            Picture look;
            std::optional<Span> rest;
            EXPECT_TRUE(e2e::wait_for([&] {
                return e.resting(rest = drawn(look = desk.screen(), c.edge, kScreen));
            })) << "drawn at rest: "
                << rest << "; expected the panel " << e.panel();
            keep(look, std::string("edges-") + c.name + (composited ? "-composited" : "") + ".png");

            for (const int i : {0, kItems - 1}) {
                SCOPED_TRACE("over icon " + std::to_string(i));
                desk.point_at(e.icon(i));
                std::optional<Span> icon;
                std::optional<Span> label;
                const bool magnified = e2e::wait_for([&] {
                    look = desk.screen();
                    icon = colour_span(look, c.edge, kScreen, kColours[i]);
                    label = drawn_at_depths(look, c.edge, kScreen, kPanelDepth, e.window_depth());
                    return icon && icon->length() >= kMagnified - 1 &&
                           icon->depth() >= kMagnified - 1 && label;
                });
                keep(look, std::string("edges-") + c.name + "-" + std::to_string(i) +
                               (composited ? "-composited" : "") + ".png");
                ASSERT_TRUE(magnified) << "the icon: " << icon << "; the label: " << label;

                EXPECT_NEAR(icon->length(), kMagnified, 1);
                EXPECT_NEAR(icon->depth(), kMagnified, 1);
                EXPECT_EQ(icon->near, kCommonLine) << "not grown away from the edge";
                // Whole: every icon square, inside the window and the panel.
                for (int j = 0; j < kItems; ++j) {
                    const auto each = colour_span(look, c.edge, kScreen, kColours[j]);
                    ASSERT_TRUE(each) << "icon " << j << " not drawn";
                    EXPECT_LE(std::abs(each->length() - each->depth()), 1) << "icon " << j;
                    EXPECT_GE(each->first, placed.first) << "icon " << j;
                    EXPECT_LE(each->last, placed.last) << "icon " << j;
                    EXPECT_EQ(each->near, kCommonLine) << "icon " << j;
                    EXPECT_LT(each->far, kPanelDepth) << "icon " << j;
                }

                // The label: 4 beyond the panel's 96.16, within the window,
                // its text across the screen.
                EXPECT_GE(label->near, kPanelDepth + 2) << label;
                EXPECT_LE(label->near, kPanelDepth + 5) << label;
                EXPECT_LT(label->far, e.window_depth()) << label;
                EXPECT_TRUE(horizontal(c.edge, *label)) << label;
                const int label_twice = label->first + label->last;
                if (vertical(c.edge)) {
                    EXPECT_LE(std::abs(label_twice - (icon->first + icon->last)), 6)
                        << "the label " << label << ", the icon " << icon;
                } else {
                    EXPECT_LE(std::abs(label_twice + 1 - e.length()), 4)
                        << "the label " << label << " off the panel's centre";
                }
            }

            desk.away();
            EXPECT_TRUE(e2e::wait_for([&] {
                return e.resting(rest = drawn(desk.screen(), c.edge, kScreen));
            })) << "not back at rest: "
                << rest;
            EXPECT_EQ(dock.run.stderr_text(), "");
            EXPECT_TRUE(dock.run.process().running());
        }
    }
}

// A press on each icon in turn starts that item's command, and only it.
TEST(EdgesOnX11, APressOnEachIconStartsItsItem) {
    Desktop desk(false);
    for (const EdgeCase& c : kEdges) {
        SCOPED_TRACE(c.name);
        const Expected e{c.edge, kScreen};
        test::TempTree marks;
        EdgeDock dock(c, "", touching(marks));
        desk.away();
        dock.run.start_and_wait(desk.x);
        ASSERT_TRUE(e2e::wait_for([&] { return e.resting(desk.screen()); }))
            << "dock stderr: " << dock.run.stderr_text();

        std::string launched;
        for (int i = 0; i < kItems; ++i) {
            desk.point_at(e.icon(i));
            desk.x.click(1);
            std::vector<bool> expected(kItems, false);
            std::fill(expected.begin(), expected.begin() + i + 1, true);
            EXPECT_TRUE(e2e::wait_for([&] { return fs::exists(marks.path(std::to_string(i))); }))
                << "item " << i << " not started";
            EXPECT_EQ(started(marks), expected) << "after the press on icon " << i;
            launched += "quorvel: launching touch " + marks.path(std::to_string(i)) + "\n";
        }
        EXPECT_EQ(dock.run.stderr_text(), launched);
    }
}

// hide = "auto": hidden at first, only the line along the edge under the
// panel drawn; a rest of the pointer on the edge's outermost row or column
// under the panel shows the dock, and leaving hides it again.
TEST(EdgesOnX11, AutoHideRevealsForARestOnTheEdgeAndHidesAfterLeaving) {
    for (const bool composited : {false, true}) {
        SCOPED_TRACE(name(composited));
        Desktop desk(composited);
        for (const EdgeCase& c : kEdges) {
            SCOPED_TRACE(c.name);
            const Expected e{c.edge, kScreen};
            EdgeDock dock(c, "hide = \"auto\"\nreveal_delay_ms = 300\nhide_delay_ms = 300");
            desk.away();
            dock.run.start_and_wait(desk.x);
            Picture look;
            EXPECT_TRUE(e2e::wait_for([&] { return e.hidden(look = desk.screen()); }))
                << "not hidden at start: " << drawn(look, c.edge, kScreen);
            keep(look, std::string("edges-hidden-") + c.name + ".png");

            desk.point_at(e.on_edge());
            EXPECT_TRUE(e2e::wait_for([&] { return e.shown(look = desk.screen()); }))
                << "not revealed by a rest on the edge: " << drawn(look, c.edge, kScreen);

            desk.away();
            EXPECT_TRUE(e2e::wait_for([&] { return e.hidden(look = desk.screen()); }))
                << "not hidden after leaving: " << drawn(look, c.edge, kScreen);
            EXPECT_EQ(dock.run.stderr_text(), "");
            EXPECT_TRUE(dock.run.process().running());
        }
    }
}

// The light runs across the row of pixels at depth, within each resting
// icon's extent along the edge: the marks under each item.
std::vector<int> marks_at(const Picture& picture, const Expected& e, int depth) {
    std::vector<int> counts;
    if (picture.pixels.empty()) return counts;
    for (int i = 0; i < kItems; ++i) {
        int count = 0;
        bool in_mark = false;
        for (int along = e.icon_along(i) - 24; along < e.icon_along(i) + 24; ++along) {
            const Point p = at(e.edge, e.area, along, depth);
            const bool lit = is_light(picture.at(p.x, p.y));
            if (lit && !in_mark) ++count;
            in_mark = lit;
        }
        counts.push_back(count);
    }
    return counts;
}

// With running_apps, a window of an item's program marks its icon on the
// edge's side: in the panel's padding between the icon and the edge, and
// nowhere else.
TEST(EdgesOnX11, MarksOfRunningAppsStandBetweenTheirIconsAndTheEdge) {
    Desktop desk(false);
    test::TempTree programs;
    const std::string program = programs.link("qvone", APP_WINDOW_PATH);
    e2e::Owned app(e2e::spawn({program, "qvone", "qvone window"},
                              {{"DISPLAY", desk.x.display_name()}}, programs.path("app.log")));
    // A toolkit's first window can take long on a busy machine.
    ASSERT_TRUE(e2e::wait_for([&] { return desk.x.find_window("qvone window").has_value(); }, 30s));
    constexpr int kRunning = 2;
    std::vector<std::string> commands(kItems, "true");
    commands[kRunning] = program + " qvone";
    std::vector<int> expected(kItems, 0);
    expected[kRunning] = 1;
    for (const EdgeCase& c : kEdges) {
        SCOPED_TRACE(c.name);
        const Expected e{c.edge, kScreen};
        EdgeDock dock(c, "running_apps = true", commands);
        desk.away();
        dock.run.start_and_wait(desk.x);
        // The dash, 5 deep in the band of 6 on the edge's side of the
        // icons: lit 4 from the edge.
        std::vector<int> marks;
        EXPECT_TRUE(e2e::wait_for([&] {
            return (marks = marks_at(desk.screen(), e, 4)) == expected;
        })) << "marks under the items: "
            << testing::PrintToString(marks);
        const Picture look = desk.screen();
        keep(look, std::string("edges-marks-") + c.name + ".png");
        // Not on the far side of the icons, nor under them.
        for (const int depth : {kCommonLine + 2, kPanelDepth - 4}) {
            EXPECT_EQ(marks_at(look, e, depth), std::vector<int>(kItems, 0))
                << "at depth " << depth;
        }
        EXPECT_EQ(dock.run.stderr_text(), "");
    }
}

// The dock takes the pointer only where it draws: inside its window but
// beside the panel along the edge, and beyond the panel and the label
// across it, the pointer is on the window below and a press reaches it;
// on an icon the dock has it.
TEST(EdgesOnX11, WhereNothingIsDrawnPressesReachTheWindowBelow) {
    for (const bool composited : {false, true}) {
        SCOPED_TRACE(name(composited));
        Desktop desk(composited);
        e2e::ClientWindow below(desk.x, {300, 300, 200, 200}, 0x30A030);
        below.change_state(true, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ");
        ASSERT_TRUE(e2e::wait_for([&] {
            return below.has_state("_NET_WM_STATE_MAXIMIZED_VERT") &&
                   below.has_state("_NET_WM_STATE_MAXIMIZED_HORZ");
        }));
        for (const EdgeCase& c : kEdges) {
            SCOPED_TRACE(c.name);
            const Expected e{c.edge, kScreen};
            test::TempTree marks;
            EdgeDock dock(c, "", touching(marks));
            desk.away();
            const Window window = dock.run.start_and_wait(desk.x);
            desk.point_at(e.icon(0));
            EXPECT_TRUE(e2e::wait_for([&] { return desk.x.under_pointer() == window; }))
                << "the dock does not take the pointer on its first icon";

            // 10 into the window's room for magnified icons, which the
            // panel grown by the pointer there does not reach; and 15 short
            // of the window's far side, clear of the label of the first
            // icon.
            for (const Point clear :
                 {at(c.edge, kScreen, e.window_start() + 10, 40),
                  at(c.edge, kScreen, e.icon_along(0), e.window_depth() - 15)}) {
                SCOPED_TRACE("at " + std::to_string(clear.x) + ", " + std::to_string(clear.y));
                desk.point_at(clear);
                EXPECT_TRUE(e2e::wait_for([&] { return desk.x.under_pointer() == below.id(); }));
                desk.x.click(1);
                EXPECT_TRUE(e2e::wait_for([&] { return below.pressed(); }))
                    << "the press went elsewhere";
            }
            EXPECT_EQ(started(marks), std::vector<bool>(kItems, false));
            EXPECT_EQ(dock.run.stderr_text(), "");
        }
    }
}

bool same(const XSession::Geometry& a, const XSession::Geometry& b) {
    return std::tie(a.x, a.y, a.width, a.height) == std::tie(b.x, b.y, b.width, b.height);
}
std::string text(const XSession::Geometry& g) {
    return std::to_string(g.width) + "x" + std::to_string(g.height) + "+" + std::to_string(g.x) +
           "+" + std::to_string(g.y);
}

// Reserved space on each edge: the struts, read back whole, give the
// panel's depth on that edge's field alone and its extent along the edge
// (the resting panel, last pixel included); a maximised window under
// openbox takes the rest of the screen.
TEST(EdgesOnX11, ReservedSpaceOnEachEdgeKeepsMaximisedWindowsOffThePanel) {
    struct Case {
        EdgeCase edge;
        // left, right, top, bottom, left_start_y, left_end_y, right_start_y,
        // right_end_y, top_start_x, top_end_x, bottom_start_x, bottom_end_x
        std::vector<long> partial;
        XSession::Geometry maximised;
    };
    // The panel: 346 long from 339 on the bottom and top edges, from 211 on
    // the left and right; 97 deep.
    const Case cases[] = {
        {kEdges[0], {0, 0, 0, 97, 0, 0, 0, 0, 0, 0, 339, 684}, {0, 0, 1024, 768 - 97}},
        {kEdges[1], {0, 0, 97, 0, 0, 0, 0, 0, 339, 684, 0, 0}, {0, 97, 1024, 768 - 97}},
        {kEdges[2], {97, 0, 0, 0, 211, 556, 0, 0, 0, 0, 0, 0}, {97, 0, 1024 - 97, 768}},
        {kEdges[3], {0, 97, 0, 0, 0, 0, 211, 556, 0, 0, 0, 0}, {0, 0, 1024 - 97, 768}},
    };
    Desktop desk(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edge.name);
        EdgeDock dock(c.edge, "reserve_space = true");
        desk.away();
        const Window window = dock.run.start_and_wait(desk.x);
        EXPECT_EQ(desk.x.cardinal_property(window, "_NET_WM_STRUT_PARTIAL", XA_CARDINAL),
                  c.partial);
        EXPECT_EQ(desk.x.cardinal_property(window, "_NET_WM_STRUT", XA_CARDINAL),
                  std::vector<long>(c.partial.begin(), c.partial.begin() + 4));

        e2e::ClientWindow client(desk.x, {450, 300, 120, 120}, 0x30A030);
        client.change_state(true, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ");
        EXPECT_TRUE(e2e::wait_for([&] {
            return client.has_state("_NET_WM_STATE_MAXIMIZED_VERT") &&
                   client.has_state("_NET_WM_STATE_MAXIMIZED_HORZ");
        }));
        EXPECT_TRUE(e2e::wait_for([&] { return same(client.frame(), c.maximised); }))
            << "the maximised window: " << text(client.frame()) << ", expected "
            << text(c.maximised);
        EXPECT_EQ(dock.run.stderr_text(), "");
    }
}

// dock.toml rewritten with another edge, as an editor saves it: the dock
// moves there, the panel flush with the new edge and centred along it, and
// the space it reserves goes with it. Round all four edges and back.
TEST(EdgesOnX11, ADockTomlWithAnotherEdgeMovesTheDockThere) {
    Desktop desk(false);
    EdgeDock dock(kEdges[0], "reserve_space = true");
    desk.away();
    const Window window = dock.run.start_and_wait(desk.x);
    const fs::path file = dock.run.dir() / "home/.config/quorvel/dock.toml";
    // The struts' field of each edge: left, right, top, bottom.
    const std::pair<EdgeCase, size_t> round[] = {
        {kEdges[2], 0}, {kEdges[1], 2}, {kEdges[3], 1}, {kEdges[0], 3}};
    for (const auto& [c, field] : round) {
        SCOPED_TRACE(std::string("to the ") + c.name);
        const Expected e{c.edge, kScreen};
        std::ofstream(fs::path(file) += ".new") << dock_toml(dock.icons, c, "reserve_space = true");
        fs::rename(fs::path(file) += ".new", file);
        std::optional<Span> rest;
        EXPECT_TRUE(e2e::wait_for([&] {
            return e.resting(rest = drawn(desk.screen(), c.edge, kScreen));
        })) << "drawn: "
            << rest << "; expected the panel " << e.panel();
        EXPECT_EQ(span_of(c.edge, kScreen, desk.x.geometry(window)), e.window());
        std::vector<long> partial;
        EXPECT_TRUE(e2e::wait_for([&] {
            partial = desk.x.cardinal_property(window, "_NET_WM_STRUT_PARTIAL", XA_CARDINAL);
            return partial.size() == 12 && partial[field] == kPanelDepth &&
                   partial[4 + 2 * field] == e.panel().first &&
                   partial[5 + 2 * field] == e.panel().last &&
                   std::count(partial.begin(), partial.end(), 0) == 9;
        })) << "struts: "
            << testing::PrintToString(partial);
    }
    EXPECT_EQ(dock.run.stderr_text(), "");
    EXPECT_TRUE(dock.run.process().running());
}

// X11's struts count from the screen's edges: on a monitor with another
// beyond its edge, none could keep windows off the dock's place, so none
// is set and the dock says why, once. The dock still stands on its own
// monitor's edge.
TEST(EdgesOnX11, NoSpaceReservedWhereAnotherMonitorLiesBeyondTheEdge) {
    if (const auto why = XSession::monitors_unavailable()) GTEST_SKIP() << *why;
    struct Case {
        EdgeCase edge;
        // The dock's monitor, the primary one, and the other beyond its
        // edge.
        Area dock_monitor;
        Area beyond;
    };
    const Case cases[] = {
        {kEdges[0], {0, 0, 1024, 768}, {0, 768, 1024, 768}},
        {kEdges[1], {0, 768, 1024, 768}, {0, 0, 1024, 768}},
        {kEdges[2], {1024, 0, 1024, 768}, {0, 0, 1024, 768}},
        {kEdges[3], {0, 0, 1024, 768}, {1024, 0, 1024, 768}},
    };
    const auto monitors = [](const Case& c) {
        const Area& d = c.dock_monitor;
        const Area& b = c.beyond;
        return std::vector<e2e::Monitor>{{"DUMMY0", d.width, d.height, d.x, d.y, true},
                                         {"DUMMY1", b.width, b.height, b.x, b.y, false}};
    };
    XSession x = XSession::with_monitors(monitors(cases[0]));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edge.name);
        x.set_monitors(monitors(c));
        EdgeDock dock(c.edge, "reserve_space = true");
        const Window window = dock.run.start_and_wait(x);
        const Expected e{c.edge.edge, c.dock_monitor};
        EXPECT_EQ(span_of(c.edge.edge, c.dock_monitor, x.geometry(window)), e.window());
        EXPECT_TRUE(x.cardinal_property(window, "_NET_WM_STRUT_PARTIAL", XA_CARDINAL).empty());
        EXPECT_TRUE(x.cardinal_property(window, "_NET_WM_STRUT", XA_CARDINAL).empty());
        EXPECT_EQ(dock.run.stderr_text(),
                  std::string("quorvel: the dock's monitor does not reach the ") + c.edge.name +
                      " of the screen, so no space is reserved for it\n");
    }
}

// Where sway put each view of app_id: its "rect" with the title bar above
// it (its "deco_rect", as high as the bar).
std::vector<XSession::Geometry> view_frames(const e2e::Sway& sway, const std::string& app_id) {
    std::vector<XSession::Geometry> frames;
    e2e::for_each_view(sway, [&](JsonObject* view) {
        if (json_object_get_string_member(view, "app_id") != app_id) return;
        JsonObject* rect = json_object_get_object_member(view, "rect");
        const auto bar = static_cast<int>(
            json_object_get_int_member(json_object_get_object_member(view, "deco_rect"), "height"));
        frames.push_back({static_cast<int>(json_object_get_int_member(rect, "x")),
                          static_cast<int>(json_object_get_int_member(rect, "y")) - bar,
                          static_cast<int>(json_object_get_int_member(rect, "width")),
                          static_cast<int>(json_object_get_int_member(rect, "height")) + bar});
    });
    return frames;
}


// Headless sway with one output of 1280 × 720 at the given scale and a
// pointer the test moves, in the layout's logical pixels; screenshots are
// in the output's pixels, scale to one logical. The pointer starts at the
// middle of the output, away from every edge's dock.
struct SwayDesk {
    static constexpr int kOutputWidth = 1280;
    static constexpr int kOutputHeight = 720;
    int scale;
    e2e::Sway sway;
    test::VirtualPointer pointer;
    int x = 0;
    int y = 0;

    explicit SwayDesk(int output_scale = 1)
        : scale(output_scale),
          sway(kOutputWidth, kOutputHeight, 1, {.scale = output_scale}),
          pointer(sway.socket_path(), width(), height()) {
        away();
    }

    int width() const { return kOutputWidth / scale; }
    int height() const { return kOutputHeight / scale; }
    int px(int logical) const { return logical * scale; }

    std::map<std::string, std::optional<std::string>> dock_environment() const {
        return {{"WAYLAND_DISPLAY", sway.socket()},
                {"XDG_RUNTIME_DIR", sway.runtime_dir()},
                {"SWAYSOCK", sway.ipc_socket()}};
    }

    void move_to(int to_x, int to_y) {
        pointer.move_to(to_x, to_y);
        x = to_x;
        y = to_y;
    }
    // Moves there as a mouse does, in steps of a few pixels, so that the
    // dock hears motion once the pointer is on it.
    void glide_to(Point to) {
        constexpr int kStride = 6;
        while (x != to.x || y != to.y) {
            move_to(x + std::clamp(to.x - x, -kStride, kStride),
                    y + std::clamp(to.y - y, -kStride, kStride));
        }
    }
    void away() { glide_to({width() / 2, height() / 2}); }
    // One pixel to the side and back: motion where the pointer rests. (A
    // dock busy as the pointer came in can miss the motions that came with
    // the enter.)
    void nudge() {
        move_to(x + 1, y);
        move_to(x - 1, y);
    }

    // What the output shows, the cursor painted over with the background.
    Picture screen() const {
        Picture picture = sway.screenshot();
        e2e::paint_over_cursor(picture, x, y, scale);
        return picture;
    }
};

// On sway the layer surface is anchored to its edge alone, so the
// compositor puts the panel flush with that edge and centred along it, and
// its exclusive zone, the panel's depth, keeps a tiled window off that edge
// alone. A press through the pointer starts the item under it: another item
// on each edge.
TEST(EdgesOnSway, AnchoredToItsEdgeKeepingTiledWindowsClearAndPressesStartItems) {
    constexpr Area kOutput{0, 0, SwayDesk::kOutputWidth, SwayDesk::kOutputHeight};
    struct Case {
        EdgeCase edge;
        int pressed;
        // The tiled window: the output but for the panel's depth.
        XSession::Geometry tiled;
    };
    const Case cases[] = {
        {kEdges[0], 1, {0, 0, 1280, 720 - 97}},
        {kEdges[1], 2, {0, 97, 1280, 720 - 97}},
        {kEdges[2], 3, {97, 0, 1280 - 97, 720}},
        {kEdges[3], 4, {0, 0, 1280 - 97, 720}},
    };
    SwayDesk desk;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edge.name);
        const Expected e{c.edge.edge, kOutput};
        test::TempTree marks;
        EdgeDock dock(c.edge, "reserve_space = true", touching(marks));
        desk.away();
        dock.run.start(desk.dock_environment());
        Picture look;
        ASSERT_TRUE(e2e::wait_for([&] { return e.resting(look = desk.screen()); }, 30s))
            << "drawn: " << drawn(look, c.edge.edge, kOutput) << "; expected " << e.panel()
            << "; dock stderr: " << dock.run.stderr_text();

        desk.glide_to(e.icon(c.pressed));
        desk.pointer.click(Button::left);
        EXPECT_TRUE(e2e::wait_for([&] {
            return fs::exists(marks.path(std::to_string(c.pressed)));
        })) << "item "
            << c.pressed << " not started";
        std::vector<bool> expected(kItems, false);
        expected[static_cast<size_t>(c.pressed)] = true;
        EXPECT_EQ(started(marks), expected);
        desk.away();

        test::TempTree log;
        e2e::Owned app(e2e::spawn({APP_WINDOW_PATH, "other"}, desk.sway.client_environment(),
                                  log.path("app_window.log")));
        std::vector<XSession::Geometry> frames;
        EXPECT_TRUE(e2e::wait_for(
            [&] {
                frames = view_frames(desk.sway, "other");
                return frames.size() == 1 && same(frames[0], c.tiled);
            },
            30s))
            << "the tiled window: " << (frames.empty() ? "none" : text(frames[0])) << ", expected "
            << text(c.tiled);
        app.process.kill_now();
        ASSERT_TRUE(e2e::wait_for([&] { return view_frames(desk.sway, "other").empty(); }, 30s));
        EXPECT_EQ(dock.run.stderr_text(),
                  "quorvel: launching touch " + marks.path(std::to_string(c.pressed)) + "\n");
        EXPECT_TRUE(dock.run.process().running());
    }
}

// hide = "auto" on sway: hidden at first, the line alone along the edge
// under the panel; a rest on the edge's outermost row or column there shows
// the dock, and leaving hides it again.
TEST(EdgesOnSway, AutoHideRevealsForARestOnTheEdgeAndHidesAfterLeaving) {
    constexpr Area kOutput{0, 0, SwayDesk::kOutputWidth, SwayDesk::kOutputHeight};
    SwayDesk desk;
    for (const EdgeCase& c : kEdges) {
        SCOPED_TRACE(c.name);
        const Expected e{c.edge, kOutput};
        EdgeDock dock(c, "hide = \"auto\"\nreveal_delay_ms = 300\nhide_delay_ms = 300");
        desk.away();
        dock.run.start(desk.dock_environment());
        Picture look;
        ASSERT_TRUE(e2e::wait_for([&] { return e.hidden(look = desk.screen()); }, 30s))
            << "not hidden at start: " << drawn(look, c.edge, kOutput)
            << "; dock stderr: " << dock.run.stderr_text();

        desk.glide_to(e.on_edge());
        // A motion along the line, as a hand resting a mouse makes.
        const Point along = at(c.edge, kOutput, e.panel_start() + 61, 0);
        desk.move_to(along.x, along.y);
        EXPECT_TRUE(e2e::wait_for([&] { return e.shown(look = desk.screen()); }))
            << "not revealed by a rest on the edge: " << drawn(look, c.edge, kOutput);

        desk.away();
        EXPECT_TRUE(e2e::wait_for([&] { return e.hidden(look = desk.screen()); }))
            << "not hidden after leaving: " << drawn(look, c.edge, kOutput);
        EXPECT_EQ(dock.run.stderr_text(), "");
        EXPECT_TRUE(dock.run.process().running());
    }
}

// dock.toml rewritten with another edge: the compositor puts the layer
// surface, anchored anew, flush with the new edge and centred along it.
TEST(EdgesOnSway, ADockTomlWithAnotherEdgeMovesTheDockThere) {
    constexpr Area kOutput{0, 0, SwayDesk::kOutputWidth, SwayDesk::kOutputHeight};
    SwayDesk desk;
    EdgeDock dock(kEdges[0], "");
    dock.run.start(desk.dock_environment());
    const Expected bottom{Edge::bottom, kOutput};
    Picture look;
    ASSERT_TRUE(e2e::wait_for([&] { return bottom.resting(look = desk.screen()); }, 30s))
        << "drawn: " << drawn(look, Edge::bottom, kOutput)
        << "; dock stderr: " << dock.run.stderr_text();
    const fs::path file = dock.run.dir() / "home/.config/quorvel/dock.toml";
    for (const EdgeCase& c : {kEdges[2], kEdges[1], kEdges[3], kEdges[0]}) {
        SCOPED_TRACE(std::string("to the ") + c.name);
        const Expected e{c.edge, kOutput};
        std::ofstream(fs::path(file) += ".new") << dock_toml(dock.icons, c, "");
        fs::rename(fs::path(file) += ".new", file);
        EXPECT_TRUE(e2e::wait_for([&] { return e.resting(look = desk.screen()); }))
            << "drawn: " << drawn(look, c.edge, kOutput) << "; expected the panel " << e.panel();
    }
    EXPECT_EQ(dock.run.stderr_text(), "");
    EXPECT_TRUE(dock.run.process().running());
}

// At output scale 2 a left dock draws in the output's own pixels, twice as
// many as logical ones: its panel flush with the edge and centred, its
// resting icon a square of exactly 96 red pixels with no blended pixel
// round it, its hovered icon magnified to twice 80 and the label beside
// the panel on the icon's height.
TEST(EdgesOnSway, ALeftDockAtScaleTwoIsDrawnInTheOutputsOwnPixels) {
    SwayDesk desk(2);
    constexpr Area kOutput{0, 0, SwayDesk::kOutputWidth, SwayDesk::kOutputHeight};
    constexpr Edge kLeft = Edge::left;
    test::TempTree icons;
    e2e::DockRun run(e2e::items_toml(
        icons.path(), {{"Red App", "true", kColours[0]}, {"Blue App", "true", kColours[1]}},
        "edge = \"left\""));
    run.start(desk.dock_environment());

    // Two resting icons make a panel 130 long, centred on the 360 logical
    // pixels of the edge: from 115; 96.16 deep, 192.32 columns of which the
    // last may show or not.
    const int panel_start = (desk.height() - e2e::worked::panel_width(2)) / 2;
    const Span panel{desk.px(panel_start), desk.px(panel_start + e2e::worked::panel_width(2)) - 1,
                     0, 192};
    const auto resting = [&](const std::optional<Span>& box) {
        return box && box->first == panel.first && box->last == panel.last && box->near == 0 &&
               (box->far == panel.far || box->far == panel.far - 1);
    };
    Picture rest;
    ASSERT_TRUE(
        e2e::wait_for([&] { return resting(drawn(rest = desk.screen(), kLeft, kOutput)); }, 30s))
        << "drawn: " << drawn(rest, kLeft, kOutput) << "; expected " << panel
        << "; dock stderr: " << run.stderr_text();
    keep(rest, "edges-left-scale-2.png");

    // The red icon, 14 into the panel and 8 from the edge, every one of its
    // pixels red.
    const int first_icon = panel_start + e2e::worked::kPadX;
    int red = 0;
    const auto icon = colour_span(rest, kLeft, kOutput, kColours[0], &red);
    const int side = desk.px(e2e::worked::kIcon);
    EXPECT_EQ(icon, (Span{desk.px(first_icon), desk.px(first_icon) + side - 1, desk.px(kCommonLine),
                          desk.px(kCommonLine) + side - 1}));
    EXPECT_EQ(red, side * side);
    // Round it the panel's own colour, as two pixels further out: no pixel
    // blends the icon into the panel, as a picture drawn at half the size
    // and stretched would.
    if (icon) {
        const int along = (icon->first + icon->last) / 2;
        const int depth = (icon->near + icon->far) / 2;
        const std::pair<Point, Point> beside[] = {
            {at(kLeft, kOutput, icon->first - 1, depth),
             at(kLeft, kOutput, icon->first - 3, depth)},
            {at(kLeft, kOutput, icon->last + 1, depth), at(kLeft, kOutput, icon->last + 3, depth)},
            {at(kLeft, kOutput, along, icon->near - 1), at(kLeft, kOutput, along, icon->near - 3)},
            {at(kLeft, kOutput, along, icon->far + 1), at(kLeft, kOutput, along, icon->far + 3)},
        };
        for (const auto& [next, further] : beside) {
            EXPECT_EQ(rest.at(next.x, next.y), rest.at(further.x, further.y))
                << "at " << next.x << ", " << next.y;
        }
    }

    // Over the blue icon.
    desk.glide_to(at(kLeft, {0, 0, desk.width(), desk.height()},
                     first_icon + e2e::worked::kStep + e2e::worked::kIcon / 2, kIconMiddle));
    Picture hover;
    std::optional<Span> blue;
    std::optional<Span> label;
    const bool magnified = e2e::wait_for([&] {
        hover = desk.screen();
        blue = colour_span(hover, kLeft, kOutput, kColours[1]);
        label = drawn_at_depths(hover, kLeft, kOutput, desk.px(kPanelDepth),
                                desk.px(e2e::worked::kSideWindowDepthBeside640));
        if (blue && blue->length() >= desk.px(kMagnified) - 2 && label) return true;
        desk.nudge();
        return false;
    });
    keep(hover, "edges-left-scale-2-hover.png");
    ASSERT_TRUE(magnified) << "the icon: " << blue << "; the label: " << label;
    EXPECT_NEAR(blue->length(), desk.px(kMagnified), 2);
    EXPECT_NEAR(blue->depth(), desk.px(kMagnified), 2);
    EXPECT_EQ(blue->near, desk.px(kCommonLine));
    // 4 logical pixels right of the panel's 96.16, its text across.
    EXPECT_GE(label->near, desk.px(kPanelDepth) + 2) << label;
    EXPECT_LE(label->near, desk.px(kPanelDepth) + 8) << label;
    EXPECT_TRUE(horizontal(kLeft, *label)) << label;
    EXPECT_LE(std::abs(label->first + label->last - (blue->first + blue->last)), desk.px(6))
        << "the label " << label << ", the icon " << blue;

    desk.away();
    EXPECT_TRUE(e2e::wait_for([&] { return resting(drawn(desk.screen(), kLeft, kOutput)); }))
        << "not back at rest";
    EXPECT_EQ(run.stderr_text(), "");
    EXPECT_TRUE(run.process().running());
}

}  // namespace

// The dock getting out of the way on a real X server with openbox, with and
// without a compositing manager: hiding and the edge that reveals it, windows
// that cover its panel, fullscreen windows and the space it reserves, all
// seen from outside through the screen's pixels, window properties and
// where the pointer lands.

// Before Xlib, whose macros (None, Bool) would break it.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "client_window.hpp"
#include "dock_run.hpp"
#include "worked.hpp"
#include "x_session.hpp"

namespace {

namespace fs = std::filesystem;
using e2e::DockRun;
using e2e::XSession;
using namespace std::chrono_literals;

constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;
constexpr int kBottomRow = kScreenHeight - 1;

// Six items of 48 at the default max_scale 1.67: the resting panel is six
// icons with five gaps of 6 and 14 of padding on each side, and as high as a
// fully magnified icon with 8 above and below, rounded up.
constexpr uint32_t kColours[] = {0xFF0000, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF, 0xFF8000};
constexpr int kItems = 6;
constexpr int kPanelWidth = e2e::worked::panel_width(kItems);
constexpr int kPanelHeight = e2e::worked::kPanelHeight;
// What is looked at: the resting panel and this much beside it on each side.
constexpr int kSide = 8;
// The line of a hidden dock is checked away from its rounded ends.
constexpr int kLineEnds = 16;

// The test's own client windows.
constexpr uint32_t kClientColour = 0x30A030;

using Rect = XSession::Geometry;

bool is_dark(uint32_t rgb) {
    return ((rgb >> 16) & 0xFF) < 100 && ((rgb >> 8) & 0xFF) < 100 && (rgb & 0xFF) < 100;
}

bool contains(const e2e::Picture& picture, uint32_t rgb) {
    return std::find(picture.pixels.begin(), picture.pixels.end(), rgb) != picture.pixels.end();
}

// The panel, up where it rests: its colour at the top, its first two icons.
bool shows_panel(const e2e::Picture& look) {
    return is_dark(look.at(look.width / 2, 4)) && contains(look, kColours[0]) &&
           contains(look, kColours[1]);
}

bool is_light(uint32_t rgb) {
    return ((rgb >> 16) & 0xFF) > 160 && ((rgb >> 8) & 0xFF) > 160 && (rgb & 0xFF) > 160;
}

// Nothing of the dock but, with line, the line along the two bottom rows
// under the resting panel, dark over light; behind shows everywhere else.
bool shows_hidden(const e2e::Picture& look, uint32_t behind, bool line) {
    const int bottom = look.height - 1;
    for (int y = 0; y < bottom - 1; ++y) {
        for (int x = 0; x < look.width; ++x) {
            if (look.at(x, y) != behind) return false;
        }
    }
    for (const int y : {bottom - 1, bottom}) {
        for (int x = 0; x < look.width; ++x) {
            const bool beside = x < kSide - 1 || x > kSide + kPanelWidth;
            const bool on_line = x >= kSide + kLineEnds && x < kSide + kPanelWidth - kLineEnds;
            if ((beside || !line) && look.at(x, y) != behind) return false;
            const uint32_t pixel = look.at(x, y);
            if (line && on_line && !(y == bottom ? is_light(pixel) : is_dark(pixel))) return false;
        }
    }
    return true;
}

fs::path icons_dir() {
    const fs::path dir =
        fs::temp_directory_path() / ("quorvel-hide-icons." + std::to_string(getpid()));
    fs::create_directories(dir);
    return dir;
}

std::string dock_toml(const std::string& settings) {
    std::vector<std::tuple<std::string, std::string, uint32_t>> items;
    for (uint32_t colour : kColours) items.emplace_back("App", "true", colour);
    return e2e::items_toml(icons_dir(), items, settings);
}

std::vector<long> root_windows(const XSession& x, const char* property) {
    return x.cardinal_property(DefaultRootWindow(x.display()), property, XA_WINDOW);
}

// A test server with openbox, xcompmgr when composited, and the dock of six
// items with the given settings.
struct Desktop {
    XSession x{kScreenWidth, kScreenHeight};
    e2e::Owned wm{e2e::start_openbox(x)};
    e2e::Owned compositor;
    DockRun run;
    Window dock = 0;
    // The resting panel on the screen.
    Rect panel{};

    Desktop(const std::string& settings, bool composited)
        : compositor(composited ? e2e::Owned{e2e::start_xcompmgr(x)} : e2e::Owned{}),
          run(dock_toml(settings)) {
        x.move_pointer(5, 5);
        dock = run.start_and_wait(x);
        const auto g = x.geometry(dock);
        panel = {g.x + (g.width - kPanelWidth) / 2, g.y + g.height - kPanelHeight, kPanelWidth,
                 kPanelHeight};
        EXPECT_EQ(g.y + g.height, kScreenHeight);
    }
    ~Desktop() { fs::remove_all(icons_dir()); }

    // The resting panel and a little beside it, as the screen shows them.
    e2e::Picture look() const {
        return x.capture(panel.x - kSide, panel.y, panel.width + 2 * kSide, panel.height);
    }
    // The desktop where nothing covers it: the root window, or what the
    // compositor paints for it.
    uint32_t desktop_colour() const { return x.capture(2, kScreenHeight - 3, 1, 1).at(0, 0); }

    bool shown() const { return shows_panel(look()); }
    bool hidden(uint32_t behind, bool line = true) const {
        return shows_hidden(look(), behind, line);
    }

    // The pointer on the bottom row under the panel, and away from the dock.
    void rest_on_edge() const { x.move_pointer(panel.x + 60, kBottomRow); }
    void leave() const { x.move_pointer(100, 100); }

    // Replaces dock.toml, as an editor that writes a new file and renames it.
    void write_settings(const std::string& settings) const {
        const fs::path file = run.dir() / "home/.config/quorvel/dock.toml";
        std::ofstream(fs::path(file) += ".new") << dock_toml(settings);
        fs::rename(fs::path(file) += ".new", file);
    }
};

// A window of one colour on a connection of its own, as another application
// would make it, where the window manager puts it.
struct Client : e2e::ClientWindow {
    Client(const XSession& x, Rect at, bool takes_focus = true)
        : ClientWindow(x, at, kClientColour, takes_focus) {}

    // The bottom edge of the window with its frame, in screen rows.
    int frame_bottom() const {
        const auto g = frame();
        return g.y + g.height;
    }
};

// Where a client window covers the panel and what is beside it, whatever
// its frame; and the same size well away from the panel.
Rect over_panel(const Desktop& d) {
    return {d.panel.x - 40, d.panel.y - 100, d.panel.width + 80, 260};
}
Rect off_panel(const Desktop& d) {
    const Rect over = over_panel(d);
    return {40, 40, over.width, over.height};
}

// Whether the condition holds a while after since but before delay has
// passed since; on a machine too busy to look in time, nothing can be said
// and it counts as holding.
bool holds_before(const std::function<bool()>& condition,
                  std::chrono::steady_clock::time_point since, std::chrono::milliseconds delay) {
    std::this_thread::sleep_until(since + delay / 4);
    return condition() || std::chrono::steady_clock::now() - since >= delay;
}

const char* name(bool composited) {
    return composited ? "with xcompmgr" : "without a compositor";
}

TEST(HideOnX11, AutoRevealsAfterARestOnTheEdgeAndHidesAfterLeaving) {
    for (const bool composited : {false, true}) {
        SCOPED_TRACE(name(composited));
        Desktop d("hide = \"auto\"\nreveal_delay_ms = 1500\nhide_delay_ms = 1500", composited);
        const uint32_t behind = d.desktop_colour();
        EXPECT_TRUE(e2e::wait_for([&] { return d.hidden(behind); })) << "hidden at start";

        auto since = std::chrono::steady_clock::now();
        d.rest_on_edge();
        EXPECT_TRUE(holds_before([&] { return d.hidden(behind); }, since, 1500ms))
            << "revealed before the delay";
        EXPECT_TRUE(e2e::wait_for([&] { return d.shown(); })) << "not revealed by a rest";

        since = std::chrono::steady_clock::now();
        d.leave();
        EXPECT_TRUE(holds_before([&] { return d.shown(); }, since, 1500ms))
            << "hidden before the delay";
        EXPECT_TRUE(e2e::wait_for([&] { return d.hidden(behind); })) << "not hidden after leaving";
        EXPECT_TRUE(d.run.process().running());
    }
}

// The pointer passing along the bottom edge, as it does on its way to a
// corner, is no rest: the wait starts again at every move and ends when the
// pointer leaves the edge. A rest right after shows the edge works.
TEST(HideOnX11, AQuickPassAlongTheEdgeDoesNotReveal) {
    for (const bool composited : {false, true}) {
        SCOPED_TRACE(name(composited));
        // The pass takes longer than the reveal delay; a reveal would stay.
        Desktop d("hide = \"auto\"\nreveal_delay_ms = 400\nhide_delay_ms = 5000", composited);
        const uint32_t behind = d.desktop_colour();
        ASSERT_TRUE(e2e::wait_for([&] { return d.hidden(behind); }));

        const auto start = std::chrono::steady_clock::now();
        auto moved = start;
        std::chrono::steady_clock::duration longest{};
        int x = d.panel.x - 16;
        for (; x <= d.panel.x + d.panel.width + 16; x += 8) {
            d.x.move_pointer(x, kBottomRow);
            std::this_thread::sleep_for(15ms);
            longest = std::max(longest, std::chrono::steady_clock::now() - moved);
            moved = std::chrono::steady_clock::now();
        }
        d.x.move_pointer(x, kBottomRow - 60);
        d.x.move_pointer(x, 300);
        ASSERT_GT(moved - start, 400ms) << "the pass was too short to tell";
        ASSERT_LT(longest, 400ms) << "the machine was too busy for a quick pass";
        std::this_thread::sleep_for(1000ms);
        EXPECT_TRUE(d.hidden(behind)) << "revealed by a pass";

        d.rest_on_edge();
        EXPECT_TRUE(e2e::wait_for([&] { return d.shown(); }));
    }
}

// Hidden, the dock takes the pointer on its line only: a press just above
// it, inside the panel's resting place, reaches the window below.
TEST(HideOnX11, WhileHiddenOnlyTheLineTakesThePointer) {
    for (const bool composited : {false, true}) {
        SCOPED_TRACE(name(composited));
        Desktop d("hide = \"auto\"\nreveal_delay_ms = 5000", composited);
        Client below(d.x, over_panel(d));
        ASSERT_TRUE(e2e::wait_for([&] { return d.hidden(kClientColour); }))
            << "the window below covers the panel's place";

        const int middle = d.panel.x + d.panel.width / 2;
        for (const int y : {d.panel.y + 10, kBottomRow - 30, kBottomRow - 2}) {
            d.x.move_pointer(middle, y);
            EXPECT_EQ(d.x.under_pointer(), below.id()) << "at row " << y;
        }
        d.x.move_pointer(middle, kBottomRow - 30);
        d.x.click(1);
        EXPECT_TRUE(e2e::wait_for([&] { return below.pressed(); })) << "the press went elsewhere";

        d.x.move_pointer(d.panel.x - 4, kBottomRow);
        EXPECT_EQ(d.x.under_pointer(), below.id()) << "beside the line";
        for (const int y : {kBottomRow - 1, kBottomRow}) {
            d.x.move_pointer(middle, y);
            EXPECT_EQ(d.x.under_pointer(), d.dock) << "on the line, at row " << y;
        }
    }
}

TEST(HideOnX11, WindowsModeHidesWhileAWindowCoversThePanel) {
    for (const bool composited : {false, true}) {
        SCOPED_TRACE(name(composited));
        Desktop d("hide = \"windows\"\nreveal_delay_ms = 300\nhide_delay_ms = 300", composited);
        Client window(d.x, off_panel(d));
        EXPECT_TRUE(e2e::wait_for([&] { return d.shown(); })) << "shown beside a window";

        const Rect over = over_panel(d);
        window.move(over.x, over.y);
        EXPECT_TRUE(e2e::wait_for([&] { return d.hidden(kClientColour); })) << "covered";

        // Revealed by the edge while covered, hidden again once left.
        d.rest_on_edge();
        EXPECT_TRUE(e2e::wait_for([&] { return d.shown(); })) << "revealed while covered";
        d.leave();
        EXPECT_TRUE(e2e::wait_for([&] { return d.hidden(kClientColour); })) << "left";

        window.move(off_panel(d).x, off_panel(d).y);
        EXPECT_TRUE(e2e::wait_for([&] { return d.shown(); })) << "uncovered";

        window.move(over.x, over.y);
        EXPECT_TRUE(e2e::wait_for([&] { return d.hidden(kClientColour); })) << "covered again";
        window.minimise();
        EXPECT_TRUE(e2e::wait_for([&] { return d.shown(); })) << "minimised";
        EXPECT_TRUE(d.run.process().running());
    }
}

// Reserved space: the struts of a dock that never hides, none for one that
// does, as a maximised window shows.
TEST(HideOnX11, ReservedSpaceKeepsMaximisedWindowsAboveThePanel) {
    struct Case {
        const char* settings;
        bool reserved;
    };
    for (const Case& c :
         {Case{"reserve_space = true", true}, Case{"reserve_space = true\nhide = \"auto\"", false},
          Case{"reserve_space = true\nhide = \"windows\"", false},
          Case{"hide = \"never\"", false}}) {
        SCOPED_TRACE(c.settings);
        Desktop d(c.settings, false);
        const auto partial = d.x.cardinal_property(d.dock, "_NET_WM_STRUT_PARTIAL", XA_CARDINAL);
        const auto whole = d.x.cardinal_property(d.dock, "_NET_WM_STRUT", XA_CARDINAL);
        if (c.reserved) {
            const long left = d.panel.x;
            const long right = d.panel.x + d.panel.width - 1;
            EXPECT_EQ(partial,
                      (std::vector<long>{0, 0, 0, kPanelHeight, 0, 0, 0, 0, 0, 0, left, right}));
            EXPECT_EQ(whole, (std::vector<long>{0, 0, 0, kPanelHeight}));
        } else {
            EXPECT_TRUE(partial.empty());
            EXPECT_TRUE(whole.empty());
        }

        Client window(d.x, off_panel(d));
        window.change_state(true, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ");
        EXPECT_TRUE(e2e::wait_for([&] {
            return window.has_state("_NET_WM_STATE_MAXIMIZED_VERT") &&
                   window.has_state("_NET_WM_STATE_MAXIMIZED_HORZ");
        }));
        const int bottom = c.reserved ? kScreenHeight - kPanelHeight : kScreenHeight;
        EXPECT_TRUE(e2e::wait_for([&] { return window.frame_bottom() == bottom; }))
            << "the maximised window ends at " << window.frame_bottom();
        EXPECT_EQ(d.run.stderr_text(), "");
    }
}

// X11 struts count from the bottom of the whole screen: on a monitor with
// another below it, none could keep windows off the dock's place.
TEST(HideOnX11, NoSpaceReservedWhenAnotherMonitorIsBelow) {
    if (const auto why = XSession::monitors_unavailable()) GTEST_SKIP() << *why;
    XSession x = XSession::with_monitors(
        {{"DUMMY0", 1024, 768, 0, 0, true}, {"DUMMY1", 1024, 768, 0, 768, false}});
    DockRun run(dock_toml("reserve_space = true"));
    const Window dock = run.start_and_wait(x);
    const auto g = x.geometry(dock);
    EXPECT_EQ(g.y + g.height, 768) << "on the upper monitor";
    EXPECT_TRUE(x.cardinal_property(dock, "_NET_WM_STRUT_PARTIAL", XA_CARDINAL).empty());
    EXPECT_TRUE(x.cardinal_property(dock, "_NET_WM_STRUT", XA_CARDINAL).empty());
    EXPECT_EQ(run.stderr_text(),
              "quorvel: the dock's monitor does not reach the bottom of the screen, so no space "
              "is reserved for it\n");
    fs::remove_all(icons_dir());
}

// A fullscreen window over the panel hides the dock at once and whole, line
// and all, in every mode; the dock comes back as it was when the window
// stops covering the screen, whichever way.
TEST(HideOnX11, FullscreenWindowsAreNeverCovered) {
    enum class Leaves { fullscreen, minimised, closed };
    struct Case {
        const char* mode;
        bool composited;
        Leaves leaves;
    };
    for (const Case& c :
         {Case{"never", false, Leaves::fullscreen}, Case{"never", true, Leaves::minimised},
          Case{"auto", false, Leaves::closed}, Case{"windows", true, Leaves::fullscreen}}) {
        SCOPED_TRACE(std::string(c.mode) + ", " + name(c.composited));
        Desktop d(std::string("hide = \"") + c.mode + "\"", c.composited);
        const uint32_t behind = d.desktop_colour();
        const auto as_it_was = [&] {
            return std::string(c.mode) == "auto" ? d.hidden(behind) : d.shown();
        };
        // Openbox raises a fullscreen window above docks while it has the
        // focus, or while nothing has it; with another window focused it
        // stays under the dock, so that only the dock's hiding uncovers it.
        Client window(d.x, off_panel(d), false);
        Client focused(d.x, {700, 40, 100, 100});
        ASSERT_TRUE(e2e::wait_for([&] {
            return root_windows(d.x, "_NET_ACTIVE_WINDOW") ==
                   std::vector<long>{static_cast<long>(focused.id())};
        }));
        ASSERT_TRUE(e2e::wait_for(as_it_was));

        window.change_state(true, "_NET_WM_STATE_FULLSCREEN");
        ASSERT_TRUE(e2e::wait_for([&] { return window.has_state("_NET_WM_STATE_FULLSCREEN"); }));
        EXPECT_TRUE(e2e::wait_for([&] {
            const auto stacking = root_windows(d.x, "_NET_CLIENT_LIST_STACKING");
            const auto dock = std::find(stacking.begin(), stacking.end(), d.dock);
            return dock != stacking.end() && std::find(stacking.begin(), dock, window.id()) != dock;
        })) << "the dock is not stacked above the fullscreen window";
        EXPECT_TRUE(e2e::wait_for([&] { return d.hidden(kClientColour, false); }))
            << "the dock still shows over a fullscreen window";

        switch (c.leaves) {
            case Leaves::fullscreen:
                window.change_state(false, "_NET_WM_STATE_FULLSCREEN");
                break;
            case Leaves::minimised:
                window.minimise();
                break;
            case Leaves::closed:
                window.close();
                break;
        }
        EXPECT_TRUE(e2e::wait_for(as_it_was)) << "not back as it was";
        EXPECT_TRUE(d.run.process().running());
    }
}

// Bad input at the window system's pace: a window thrown over and off the
// panel a thousand times leaves the dock shown and working, and a reload
// that changes the mode of a hidden dock takes effect.
TEST(HideOnX11, MovingStormAndModeChangesWhileHidden) {
    for (const bool composited : {false, true}) {
        SCOPED_TRACE(name(composited));
        Desktop d("hide = \"windows\"\nreveal_delay_ms = 300\nhide_delay_ms = 300", composited);
        const uint32_t behind = d.desktop_colour();
        Client window(d.x, off_panel(d));
        const Rect over = over_panel(d);
        for (int i = 0; i < 1000; ++i) {
            window.move(i % 2 ? off_panel(d).x : over.x, i % 2 ? off_panel(d).y : over.y,
                        i % 50 == 0);
        }
        window.move(off_panel(d).x + 10, off_panel(d).y);
        window.sync();
        EXPECT_TRUE(e2e::wait_for([&] { return d.shown(); })) << "not shown after the storm";
        std::this_thread::sleep_for(800ms);
        EXPECT_TRUE(d.shown()) << "hid again after the storm";

        // Still answering the pointer: the first icon grows under it.
        const int first = 14 + 24;
        d.x.move_pointer(d.panel.x + first, d.panel.y + 50);
        EXPECT_TRUE(e2e::wait_for([&] {
            const e2e::Picture look = d.look();
            int red = 0;
            for (int y = 0; y < look.height; ++y) red += look.at(kSide + first, y) == kColours[0];
            return red > 60;
        })) << "no magnification";
        d.leave();
        EXPECT_TRUE(d.run.process().running());

        d.write_settings("hide = \"auto\"");
        EXPECT_TRUE(e2e::wait_for([&] { return d.hidden(behind); })) << "not hidden after a reload";
        d.write_settings("hide = \"never\"");
        EXPECT_TRUE(e2e::wait_for([&] { return d.shown(); })) << "not shown after a reload";
        EXPECT_TRUE(d.run.process().running());
        EXPECT_EQ(d.run.stderr_text(), "");
    }
}

}  // namespace

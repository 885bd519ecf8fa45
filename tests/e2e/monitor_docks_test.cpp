// The dock on a server of several monitors (Xorg with the dummy driver): a
// dock on every monitor as monitors come and go, and a dock on an edge
// between two monitors, where the pointer would pass on to the other one.

// Before Xlib, whose macros (None, Bool) would break it.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "dock_run.hpp"
#include "proc.hpp"
#include "x_session.hpp"

namespace {

namespace fs = std::filesystem;
using e2e::DockRun;
using e2e::Monitor;
using e2e::XSession;

#define SKIP_WITHOUT_XORG() \
    if (const auto why = XSession::monitors_unavailable()) GTEST_SKIP() << *why

// DUMMY1's left edge is DUMMY0's right one.
const std::vector<Monitor> kSideBySide{
    {"DUMMY0", 1280, 1024, 0, 0, true},
    {"DUMMY1", 1280, 1024, 1280, 0},
};

fs::path icons_dir() {
    const fs::path dir =
        fs::temp_directory_path() / ("quorvel-monitor-icons." + std::to_string(getpid()));
    fs::create_directories(dir);
    return dir;
}

std::string dock_toml(const std::string& settings) {
    return e2e::items_toml(
        icons_dir(),
        {{"Red", "true", 0xFF0000}, {"Blue", "true", 0x0000FF}, {"Green", "true", 0x00FF00}},
        settings);
}

// Every viewable window titled "Quorvel" among the root's children and
// theirs (a window manager's frames), by position.
std::vector<XSession::Geometry> docks_on(const XSession& x) {
    Display* display = x.display();
    std::vector<XSession::Geometry> found;
    const std::function<void(Window, int)> look = [&](Window window, int depth) {
        Window root, parent;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, window, &root, &parent, &children, &count)) return;
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes attributes;
            if (!XGetWindowAttributes(display, children[i], &attributes) ||
                attributes.map_state != IsViewable) {
                continue;
            }
            if (x.text_property(children[i], "_NET_WM_NAME") == "Quorvel") {
                found.push_back(x.geometry(children[i]));
            } else if (depth > 0) {
                look(children[i], depth - 1);
            }
        }
        if (children) XFree(children);
    };
    look(DefaultRootWindow(display), 1);
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.x < b.x; });
    return found;
}

// The top-level windows of the server, whoever made them.
size_t top_levels(const XSession& x) {
    Window root, parent;
    Window* children = nullptr;
    unsigned count = 0;
    XQueryTree(x.display(), DefaultRootWindow(x.display()), &root, &parent, &children, &count);
    if (children) XFree(children);
    return count;
}

size_t descriptors(pid_t pid) {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry :
         fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
        ++count;
    }
    return count;
}

std::pair<int, int> pointer(Display* display) {
    Window root, child;
    int x = 0, y = 0, wx, wy;
    unsigned mask;
    XQueryPointer(display, DefaultRootWindow(display), &root, &child, &x, &y, &wx, &wy, &mask);
    return {x, y};
}

// Moves the pointer as a mouse does, by steps relative to where it is.
void push_pointer(Display* display, int dx, int dy, int steps) {
    for (int i = 0; i < steps; ++i) {
        XTestFakeRelativeMotionEvent(display, dx, dy, CurrentTime);
        XSync(display, False);
    }
}

// The dock hides on the left edge of DUMMY1, between the two monitors: the
// pointer stops there over the panel, so that resting on the edge shows the
// dock, and passes on to DUMMY0 beside the panel; coming from DUMMY0 it
// passes onto DUMMY1 over the panel too.
TEST(MonitorDocks, APointerBarrierHoldsTheEdgeBetweenTwoMonitors) {
    SKIP_WITHOUT_XORG();
    XSession x = XSession::with_monitors(kSideBySide);
    Display* display = x.display();
    DockRun dock(
        dock_toml("edge = \"left\"\noutput = \"DUMMY1\"\nhide = \"auto\"\nreveal_delay_ms = 0\n"));
    const Window window = dock.start_and_wait(x);
    const XSession::Geometry g = x.geometry(window);
    EXPECT_EQ(g.x, 1280);
    EXPECT_EQ(g.y * 2 + g.height, 1024);
    const int middle = 512;

    // Over the panel, from DUMMY1 towards DUMMY0: held on DUMMY1's first
    // column, and the dock shows.
    x.move_pointer(1280 + 200, middle);
    push_pointer(display, -20, 0, 20);
    EXPECT_EQ(pointer(display), std::pair(1280, middle));
    EXPECT_TRUE(e2e::wait_for([&] {
        const e2e::Picture look = x.capture(1280, g.y, 60, g.height);
        return std::find(look.pixels.begin(), look.pixels.end(), 0xFF0000u) != look.pixels.end();
    }));

    // From DUMMY0 the pointer passes over the panel's stretch onto DUMMY1.
    x.move_pointer(1280 - 100, middle);
    push_pointer(display, 20, 0, 10);
    EXPECT_EQ(pointer(display), std::pair(1280 + 100, middle));
    // Beside the panel nothing holds it.
    x.move_pointer(1280 + 100, 20);
    push_pointer(display, -20, 0, 10);
    EXPECT_EQ(pointer(display), std::pair(1280 - 100, 20));
    EXPECT_EQ(dock.stderr_text(), "");
}

// With a dock on every monitor, the barrier goes with its dock: once the
// monitor beyond the edge is gone and the other one covers the whole width,
// nothing stops the pointer where the barrier was; once the monitor is
// back, the barrier is too.
TEST(MonitorDocks, ABarrierGoesWithTheDockOfAMonitorThatWent) {
    SKIP_WITHOUT_XORG();
    XSession x = XSession::with_monitors(kSideBySide);
    Display* display = x.display();
    DockRun dock(dock_toml("edge = \"left\"\noutput = \"all\"\nhide = \"auto\"\n"));
    dock.start_and_wait(x);
    ASSERT_TRUE(e2e::wait_for([&] { return docks_on(x).size() == 2; })) << dock.stderr_text();
    const auto pushed_left_from = [&](int from) {
        x.move_pointer(from, 512);
        push_pointer(display, -20, 0, 20);
        return pointer(display);
    };
    EXPECT_EQ(pushed_left_from(1280 + 200), std::pair(1280, 512));

    x.set_monitors({{"DUMMY0", 2560, 1024, 0, 0, true}});
    ASSERT_TRUE(e2e::wait_for([&] { return docks_on(x).size() == 1; }));
    EXPECT_TRUE(
        e2e::wait_for([&] { return pushed_left_from(1280 + 200) == std::pair(1280 - 200, 512); }));

    x.set_monitors(kSideBySide);
    ASSERT_TRUE(e2e::wait_for([&] { return docks_on(x).size() == 2; }));
    EXPECT_TRUE(
        e2e::wait_for([&] { return pushed_left_from(1280 + 200) == std::pair(1280, 512); }));
    EXPECT_EQ(dock.stderr_text(), "");
}

// Space cannot be reserved from an edge inside the screen: the dock says so
// and reserves nothing.
TEST(MonitorDocks, NothingIsReservedOnAnEdgeBetweenTwoMonitors) {
    SKIP_WITHOUT_XORG();
    XSession x = XSession::with_monitors(kSideBySide);
    DockRun dock(dock_toml("edge = \"left\"\noutput = \"DUMMY1\"\nreserve_space = true\n"));
    const Window window = dock.start_and_wait(x);
    EXPECT_TRUE(x.cardinal_property(window, "_NET_WM_STRUT_PARTIAL", XA_CARDINAL).empty());
    EXPECT_TRUE(x.cardinal_property(window, "_NET_WM_STRUT", XA_CARDINAL).empty());
    EXPECT_EQ(dock.stderr_text(),
              "quorvel: the dock's monitor does not reach the left of the screen, so no space is "
              "reserved for it\n");
}

// Three monitors, the middle one shorter, so that its bottom edge lies
// inside the screen: a dock on each, flush with its bottom and centred on
// it; the two on the screen's bottom reserve their space, the middle one
// cannot and says so once. A press on a dock starts that dock's item.
TEST(MonitorDocks, EveryMonitorHasADockOfItsOwn) {
    SKIP_WITHOUT_XORG();
    const std::vector<Monitor> three{{"DUMMY0", 1280, 1024, 0, 0, true},
                                     {"DUMMY1", 1024, 768, 1280, 0},
                                     {"DUMMY2", 1280, 1024, 2304, 0}};
    XSession x = XSession::with_monitors(three);
    const std::string marker = "monitor-docks-" + std::to_string(getpid());
    DockRun dock(e2e::items_toml(
        icons_dir(), {{"Red", LINGER_PATH " " + marker, 0xFF0000}, {"Blue", "true", 0x0000FF}},
        "output = \"all\"\nreserve_space = true\nmagnification = false\n"));
    dock.start_and_wait(x);
    std::vector<XSession::Geometry> docks;
    ASSERT_TRUE(e2e::wait_for([&] { return (docks = docks_on(x)).size() == 3; }))
        << dock.stderr_text();
    for (size_t i = 0; i < three.size(); ++i) {
        SCOPED_TRACE(three[i].output);
        const Monitor& m = three[i];
        EXPECT_EQ(docks[i].x * 2 + docks[i].width, m.x * 2 + m.width);
        EXPECT_EQ(docks[i].y + docks[i].height, m.y + m.height);
    }
    EXPECT_EQ(dock.stderr_text(),
              "quorvel: the dock's monitor does not reach the bottom of the screen, so no space is "
              "reserved for it\n");

    // A press on the red icon of the middle dock starts it.
    const int red_x = docks[1].x + (docks[1].width - 110) / 2 + 14 + 24;
    x.move_pointer(red_x, docks[1].y + docks[1].height - 30);
    x.click(1);
    EXPECT_TRUE(e2e::wait_for([&] {
        for (const pid_t pid : test::children(dock.process().pid)) {
            const auto args = test::cmdline(pid);
            if (args.size() == 2 && args[1] == marker) return true;
        }
        return false;
    }));
    EXPECT_TRUE(dock.process().running());
}

bool is_light(uint32_t rgb) {
    return ((rgb >> 16) & 0xFF) > 160 && ((rgb >> 8) & 0xFF) > 160 && (rgb & 0xFF) > 160;
}

bool has(const e2e::Picture& picture, const std::function<bool(uint32_t)>& wanted) {
    return std::any_of(picture.pixels.begin(), picture.pixels.end(), wanted);
}

// Under openbox, with running_apps: a window of the first item's app marks
// that item on both docks, and a launch from one dock hops on the other
// too.
TEST(MonitorDocks, EveryDockShowsTheSameRunningApps) {
    SKIP_WITHOUT_XORG();
    XSession x = XSession::with_monitors(kSideBySide);
    const e2e::Owned wm{e2e::start_openbox(x)};
    const fs::path bin = icons_dir() / "bin";
    fs::create_directories(bin);
    if (!fs::exists(bin / "qvone")) fs::create_symlink(APP_WINDOW_PATH, bin / "qvone");
    DockRun dock(e2e::items_toml(icons_dir(),
                                 {{"One", (bin / "qvone").string() + " qvone", 0xFF0000},
                                  {"Quiet", LINGER_PATH " quiet", 0x00FF00}},
                                 "output = \"all\"\nrunning_apps = true\nmagnification = false\n"));
    dock.start_and_wait(x);
    std::vector<XSession::Geometry> docks;
    ASSERT_TRUE(e2e::wait_for([&] { return (docks = docks_on(x)).size() == 2; }))
        << dock.stderr_text();
    // Without magnification the panel fills the window: the first icon 14 in
    // from its left, the second 6 after it, both 8 above its bottom, the
    // marks in those 8 rows.
    const auto marks_under = [&](const XSession::Geometry& g, int icon) {
        return x.capture(g.x + 14 + icon * 54, g.y + g.height - 8, 48, 7);
    };

    const e2e::Owned app{e2e::spawn({(bin / "qvone").string(), "qvone"},
                                    {{"DISPLAY", x.display_name()}}, "/dev/null")};
    for (const XSession::Geometry& g : docks) {
        EXPECT_TRUE(e2e::wait_for([&] { return has(marks_under(g, 0), is_light); }));
        EXPECT_FALSE(has(marks_under(g, 1), is_light));
    }

    // The quiet app never shows a window: it hops while it starts, on the
    // dock it was started from and on the other one.
    const XSession::Geometry& from = docks[0];
    x.move_pointer(from.x + 14 + 54 + 24, from.y + from.height - 30);
    x.click(1);
    x.move_pointer(from.x + 14 + 54 + 24, 10);
    for (const XSession::Geometry& g : docks) {
        // Green above where the resting icon stands.
        EXPECT_TRUE(e2e::wait_for([&] {
            const e2e::Picture above =
                x.capture(g.x + 14 + 54, g.y + g.height - 8 - 48 - 12, 48, 10);
            return has(above, [](uint32_t rgb) { return rgb == 0x00FF00u; });
        }));
    }
    EXPECT_TRUE(dock.process().running());
}

// Monitors turned off and on again, fifty times: each time the dock of the
// monitor turned off goes and another comes with it, and nothing is left
// behind: the dock holds as many descriptors as before, the server as many
// windows.
TEST(MonitorDocks, MonitorsComeAndGoAndNothingIsLeft) {
    SKIP_WITHOUT_XORG();
    XSession x = XSession::with_monitors(kSideBySide);
    DockRun dock(dock_toml("output = \"all\"\n"));
    dock.start_and_wait(x);
    ASSERT_TRUE(e2e::wait_for([&] { return docks_on(x).size() == 2; })) << dock.stderr_text();
    // A first round, so that whatever is made once for good is there.
    x.set_monitors({kSideBySide[0]});
    ASSERT_TRUE(e2e::wait_for([&] { return docks_on(x).size() == 1; }));
    x.set_monitors(kSideBySide);
    ASSERT_TRUE(e2e::wait_for([&] { return docks_on(x).size() == 2; }));
    const size_t held = descriptors(dock.process().pid);
    const size_t windows = top_levels(x);

    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        x.set_monitors({kSideBySide[0]});
        ASSERT_TRUE(e2e::wait_for([&] { return docks_on(x).size() == 1; }));
        x.set_monitors(kSideBySide);
        ASSERT_TRUE(e2e::wait_for([&] { return docks_on(x).size() == 2; }));
    }
    const std::vector<XSession::Geometry> docks = docks_on(x);
    EXPECT_EQ(docks[1].x * 2 + docks[1].width, 1280 * 3);
    EXPECT_TRUE(e2e::wait_for([&] { return descriptors(dock.process().pid) == held; }))
        << descriptors(dock.process().pid) << " descriptors, " << held << " before";
    EXPECT_EQ(top_levels(x), windows);
    EXPECT_TRUE(dock.process().running());
    EXPECT_EQ(dock.stderr_text(), "");
}

}  // namespace

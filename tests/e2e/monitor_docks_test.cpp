// The dock on a server of several monitors (Xorg with the dummy driver): on
// an edge between two monitors, where the pointer would pass on to the
// other one.

// Before Xlib, whose macros (None, Bool) would break it.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "dock_run.hpp"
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

}  // namespace

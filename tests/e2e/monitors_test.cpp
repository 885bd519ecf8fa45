// The multi-monitor test server: Xorg with the dummy driver, its outputs laid
// out and changed through RANDR, as Xlib and GDK see them.

// Before Xlib, whose macros (None, Bool) would break it.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#include <gdk/gdk.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "x_session.hpp"

namespace {

using e2e::Monitor;
using e2e::XSession;

const std::vector<Monitor> kSideBySide{
    {"DUMMY0", 1920, 1080, 0, 0, true},
    {"DUMMY1", 1920, 1080, 1920, 0},
};

// The size of the root window, which RANDR grows and shrinks to hold every
// monitor.
std::pair<int, int> root_size(Display* display) {
    Window root;
    int x, y;
    unsigned width, height, border, depth;
    XGetGeometry(display, DefaultRootWindow(display), &root, &x, &y, &width, &height, &border,
                 &depth);
    return {static_cast<int>(width), static_cast<int>(height)};
}

// The monitors as GDK lists them, ordered by output name.
std::vector<Monitor> gdk_monitors(GdkDisplay* display) {
    std::vector<Monitor> monitors;
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
        GdkMonitor* monitor = gdk_display_get_monitor(display, i);
        GdkRectangle r;
        gdk_monitor_get_geometry(monitor, &r);
        const char* model = gdk_monitor_get_model(monitor);
        monitors.push_back({model ? model : "", r.width, r.height, r.x, r.y,
                            gdk_monitor_is_primary(monitor) != 0});
    }
    std::sort(monitors.begin(), monitors.end(),
              [](const Monitor& a, const Monitor& b) { return a.output < b.output; });
    return monitors;
}

// A GDK connection to the session, closed before the server goes.
struct GdkConnection {
    GdkDisplay* display;
    explicit GdkConnection(const XSession& x) {
        // Whatever the environment says, the X11 backend at scale 1.
        unsetenv("GDK_BACKEND");
        unsetenv("GDK_SCALE");
        gdk_set_allowed_backends("x11");
        display = gdk_display_open(x.display_name().c_str());
    }
    ~GdkConnection() {
        if (display) gdk_display_close(display);
    }
};

#define SKIP_WITHOUT_XORG() \
    if (const auto why = XSession::monitors_unavailable()) GTEST_SKIP() << *why

TEST(Monitors, TwoSideBySideOnAServerFitForACompositedDock) {
    SKIP_WITHOUT_XORG();
    XSession x = XSession::with_monitors(kSideBySide);
    Display* display = x.display();

    EXPECT_EQ(x.monitors(), kSideBySide);
    EXPECT_EQ(root_size(display), std::pair(3840, 1080));

    for (const char* extension : {"RANDR", "Composite", "XTEST", "SHAPE", "DAMAGE", "XFIXES"}) {
        int opcode, event, error;
        EXPECT_TRUE(XQueryExtension(display, extension, &opcode, &event, &error)) << extension;
    }
    EXPECT_EQ(DefaultDepth(display, DefaultScreen(display)), 24);
    XVisualInfo argb;
    EXPECT_TRUE(XMatchVisualInfo(display, DefaultScreen(display), 32, TrueColor, &argb));
}

// GDK lists a monitor only for an output the driver reports connected, which
// the dummy driver does for one turned on only after a full probe.
TEST(Monitors, GdkListsEveryMonitorAndFollowsChanges) {
    SKIP_WITHOUT_XORG();
    XSession x = XSession::with_monitors(kSideBySide);
    GdkConnection gdk(x);
    ASSERT_NE(gdk.display, nullptr);
    EXPECT_EQ(gdk_monitors(gdk.display), kSideBySide);

    for (const std::vector<Monitor>& layout : std::vector<std::vector<Monitor>>{
             // Below the first and smaller, and primary.
             {{"DUMMY0", 1920, 1080, 0, 0}, {"DUMMY1", 1280, 1024, 320, 1080, true}},
             // Gone.
             {{"DUMMY0", 1920, 1080, 0, 0, true}},
             // Three, one of them an output never used before.
             {{"DUMMY0", 1920, 1080, 0, 0, true},
              {"DUMMY1", 1920, 1080, 1920, 0},
              {"DUMMY2", 2560, 1440, 3840, 0}},
         }) {
        x.set_monitors(layout);
        const bool followed = e2e::wait_for([&] {
            while (g_main_context_iteration(nullptr, FALSE)) {
            }
            return gdk_monitors(gdk.display) == layout;
        });
        EXPECT_TRUE(followed) << ::testing::PrintToString(gdk_monitors(gdk.display));
    }
}

TEST(Monitors, LayoutChangesAreReportedAndAnnounced) {
    SKIP_WITHOUT_XORG();
    XSession x = XSession::with_monitors(kSideBySide);
    // A client of its own that listens as a dock would.
    Display* client = XOpenDisplay(x.display_name().c_str());
    ASSERT_NE(client, nullptr);
    int rr_event, rr_error;
    ASSERT_TRUE(XRRQueryExtension(client, &rr_event, &rr_error));
    XRRSelectInput(client, DefaultRootWindow(client), RRScreenChangeNotifyMask);
    XSync(client, False);

    const auto announced = [&] {
        XEvent event;
        bool any = false;
        while (XCheckTypedEvent(client, rr_event + RRScreenChangeNotify, &event)) any = true;
        return any;
    };

    const std::vector<Monitor> below{{"DUMMY0", 1920, 1080, 0, 0, true},
                                     {"DUMMY1", 1920, 1080, 0, 1080}};
    x.set_monitors(below);
    EXPECT_EQ(x.monitors(), below);
    EXPECT_EQ(root_size(x.display()), std::pair(1920, 2160));
    EXPECT_TRUE(e2e::wait_for(announced));

    const std::vector<Monitor> only_second{{"DUMMY1", 1280, 1024, 0, 0}};
    x.set_monitors(only_second);
    EXPECT_EQ(x.monitors(), only_second);
    EXPECT_EQ(root_size(x.display()), std::pair(1280, 1024));
    EXPECT_TRUE(e2e::wait_for(announced));

    XCloseDisplay(client);
}

TEST(Monitors, AWindowOnTheSecondMonitorIsShownAndUnderThePointer) {
    SKIP_WITHOUT_XORG();
    XSession x = XSession::with_monitors(kSideBySide);
    Display* client = XOpenDisplay(x.display_name().c_str());
    ASSERT_NE(client, nullptr);

    constexpr unsigned long kRed = 0xFF0000;
    constexpr int kLeft = 1920 + 300, kTop = 400, kWidth = 120, kHeight = 80;
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = kRed;
    const Window window = XCreateWindow(client, DefaultRootWindow(client), kLeft, kTop, kWidth,
                                        kHeight, 0, CopyFromParent, InputOutput, CopyFromParent,
                                        CWOverrideRedirect | CWBackPixel, &attributes);
    const std::string title = "Probe";
    XChangeProperty(client, window, XInternAtom(client, "_NET_WM_NAME", False),
                    XInternAtom(client, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()),
                    static_cast<int>(title.size()));
    XMapWindow(client, window);
    XSync(client, False);

    const auto found = x.find_window(title);
    ASSERT_TRUE(found.has_value());
    const auto g = x.geometry(*found);
    EXPECT_EQ(std::tuple(g.x, g.y, g.width, g.height), std::tuple(kLeft, kTop, kWidth, kHeight));

    // The second monitor's part of the frame buffer holds the window.
    const e2e::Picture picture = x.capture(kLeft - 10, kTop - 10, kWidth + 20, kHeight + 20);
    int red = 0;
    for (uint32_t pixel : picture.pixels) red += pixel == kRed;
    EXPECT_EQ(red, kWidth * kHeight);

    // XTest moves the pointer there.
    x.move_pointer(kLeft + kWidth / 2, kTop + kHeight / 2);
    Window root, child;
    int root_x, root_y, window_x, window_y;
    unsigned mask;
    XQueryPointer(client, DefaultRootWindow(client), &root, &child, &root_x, &root_y, &window_x,
                  &window_y, &mask);
    EXPECT_EQ(child, window);
    EXPECT_EQ(std::pair(root_x, root_y), std::pair(kLeft + kWidth / 2, kTop + kHeight / 2));

    XCloseDisplay(client);
}

}  // namespace

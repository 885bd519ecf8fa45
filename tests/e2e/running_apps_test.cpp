// The dock following running applications on X11: openbox manages real
// client windows, the dock marks them, and presses bring them forward,
// cycle, minimise and launch, all seen from outside.

// Before Xlib, whose macros (None, Bool) would break it.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <signal.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "dock_run.hpp"
#include "worked.hpp"
#include "x_session.hpp"

namespace {

namespace fs = std::filesystem;
using e2e::DockRun;
using e2e::XSession;
using namespace std::chrono_literals;

// Two programs, qvone and qvtwo: the test's own application windows under
// names the dock's items run. Each opens windows of class qvone / qvtwo.
struct Programs {
    fs::path dir = fs::temp_directory_path() / ("quorvel-running." + std::to_string(getpid()));
    Programs() {
        fs::create_directories(dir);
        for (const char* name : {"qvone", "qvtwo", "qvthree"}) {
            fs::create_symlink(APP_WINDOW_PATH, dir / name);
        }
    }
    ~Programs() { fs::remove_all(dir); }
    std::string command(const std::string& name) const {
        return (dir / name).string() + " " + name;
    }
};

// A server with openbox (unless managed is false), and a dock whose two
// items run qvone and qvtwo (the third runs a process that never shows a
// window), or whose third runs qvthree showing windows of class qvone, as a
// terminal started to run an app shows the terminal's class.
struct Desktop {
    XSession x{1280, 720};
    e2e::Process wm;
    Programs programs;
    DockRun run;
    Window dock = 0;
    XSession::Geometry g{};
    std::vector<e2e::Process> apps;

    enum class Third { quiet, under_another_class };

    explicit Desktop(const std::string& settings = "running_apps = true",
                     Third third = Third::quiet, bool managed = true)
        : wm(managed ? start_wm() : e2e::Process{}),
          run(e2e::items_toml(
              run_dir(),
              {{"One", programs.command("qvone"), 0xFF0000},
               {"Two", programs.command("qvtwo"), 0x0000FF},
               third == Third::quiet
                   ? std::tuple{"Quiet", std::string(LINGER_PATH) + " quiet", 0x00FF00u}
                   : std::tuple{"Top", (programs.dir / "qvthree").string() + " qvone", 0x00FF00u}},
              settings)) {
        dock = run.start_and_wait(x);
        g = x.geometry(dock);
        x.move_pointer(5, 5);
    }
    ~Desktop() {
        for (e2e::Process& app : apps) app.kill_now();
        wm.kill_now();
        fs::remove_all(run_dir());
    }

    e2e::Process start_wm() { return e2e::start_openbox(x); }
    static fs::path run_dir() {
        const fs::path dir =
            fs::temp_directory_path() / ("quorvel-running-icons." + std::to_string(getpid()));
        fs::create_directories(dir);
        return dir;
    }

    std::vector<long> root_windows(const char* property) const {
        return x.cardinal_property(DefaultRootWindow(x.display()), property, XA_WINDOW);
    }
    Window active() const {
        const auto active = root_windows("_NET_ACTIVE_WINDOW");
        return active.empty() ? 0 : static_cast<Window>(active[0]);
    }
    // Opens an application window titled title; waits until openbox lists it.
    Window open(const std::string& name, const std::string& title) {
        apps.push_back(e2e::spawn({(programs.dir / name).string(), name, title},
                                  {{"DISPLAY", x.display_name()}}, "/dev/null"));
        std::optional<Window> window;
        EXPECT_TRUE(e2e::wait_for([&] { return (window = x.find_window(title)).has_value(); }));
        const Window frame_child = window.value_or(0);
        EXPECT_TRUE(e2e::wait_for([&] {
            for (long listed : root_windows("_NET_CLIENT_LIST")) {
                if (static_cast<Window>(listed) == frame_child) return true;
            }
            return false;
        }));
        return frame_child;
    }

    // The screen x of item i's resting centre, and the row of its marks.
    int item_x(int i) const { return g.x + g.width / 2 + (i - 1) * e2e::worked::kStep; }
    int mark_y() const { return g.y + g.height - 4; }
    // The number of marks under item i, from the screen's pixels.
    int dots(int i) const { return dots_at(item_x(i)); }
    // The number of marks under the icon centred at screen x center.
    int dots_at(int center) const {
        const e2e::Picture row = x.capture(center - 24, mark_y(), 48, 1);
        int count = 0;
        bool in_dot = false;
        for (int px = 0; px < row.width; ++px) {
            const uint32_t p = row.at(px, 0);
            const bool lit = ((p >> 16) & 0xff) > 140 && ((p >> 8) & 0xff) > 100;
            if (lit && !in_dot) ++count;
            in_dot = lit;
        }
        return count;
    }
    void click(int i, unsigned button = 1) const {
        x.move_pointer(item_x(i), g.y + g.height - 30);
        x.click(button);
        std::this_thread::sleep_for(50ms);
    }
    // Asks the window manager to activate window, as an application would.
    void activate(Window window) const {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(x.display(), "_NET_ACTIVE_WINDOW", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = 1;
        XSendEvent(x.display(), DefaultRootWindow(x.display()), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &event);
        XSync(x.display(), False);
    }
    bool minimised(Window window) const {
        for (const std::string& state : x.atom_list_property(window, "_NET_WM_STATE")) {
            if (state == "_NET_WM_STATE_HIDDEN") return true;
        }
        return false;
    }
    // Sets or clears the urgency hint of window, as its program would: the
    // window manager has no say in it, whether the window is active or not.
    void demand_attention(Window window, bool demands) const {
        XWMHints* hints = XGetWMHints(x.display(), window);
        XWMHints changed = hints ? *hints : XWMHints{};
        if (hints) XFree(hints);
        changed.flags = demands ? changed.flags | XUrgencyHint : changed.flags & ~XUrgencyHint;
        XSetWMHints(x.display(), window, &changed);
        XSync(x.display(), False);
    }
    // Whether a mark under item i is amber.
    bool amber(int i) const {
        const e2e::Picture row = x.capture(item_x(i) - 24, mark_y(), 48, 1);
        return std::ranges::any_of(row.pixels, [](uint32_t p) {
            return ((p >> 16) & 0xff) > 200 && ((p >> 8) & 0xff) > 120 && ((p >> 8) & 0xff) < 220 &&
                   (p & 0xff) < 120;
        });
    }
    // Returns once the dock has taken in every change of the windows made
    // so far: the dock shows one made after them, a window of item i
    // demanding attention and then no longer. The dock hears of changes in
    // the order they were made.
    void settle(Window window, int i) const {
        demand_attention(window, true);
        EXPECT_TRUE(e2e::wait_for([&] { return amber(i); }));
        demand_attention(window, false);
        EXPECT_TRUE(e2e::wait_for([&] { return !amber(i); }));
    }
    size_t listed(const std::string& title_prefix) const {
        size_t count = 0;
        for (long w : root_windows("_NET_CLIENT_LIST")) {
            if (x.text_property(static_cast<Window>(w), "_NET_WM_NAME").rfind(title_prefix, 0) ==
                0) {
                ++count;
            }
        }
        return count;
    }
};

TEST(RunningApps, MarksFollowTheWindowsOfEachItem) {
    Desktop d;
    // Once the dock's first picture is on the screen: the window may show
    // anything between its map and the first put of its pixels.
    EXPECT_TRUE(e2e::wait_for([&] { return d.dots(0) == 0; }));
    const auto before = std::chrono::steady_clock::now();
    d.open("qvone", "qvone A");
    EXPECT_TRUE(e2e::wait_for([&] { return d.dots(0) == 1; }));
    std::cout << "mark shown "
              << std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::steady_clock::now() - before)
                     .count()
              << " ms after the window was asked for\n";
    d.open("qvone", "qvone B");
    d.open("qvtwo", "qvtwo A");
    EXPECT_TRUE(e2e::wait_for([&] { return d.dots(0) == 2 && d.dots(1) == 1; }));
    EXPECT_EQ(d.dots(2), 0);
    // Four windows show three marks at most.
    d.open("qvone", "qvone C");
    d.open("qvone", "qvone D");
    EXPECT_TRUE(e2e::wait_for([&] { return d.dots(0) == 3; }));

    // Closing windows takes their marks away.
    for (e2e::Process& app : d.apps) app.kill_now();
    EXPECT_TRUE(e2e::wait_for([&] { return d.dots(0) == 0 && d.dots(1) == 0; }));
    EXPECT_TRUE(d.run.process().running());
}

// Each press waits until the dock has taken in the window manager's last
// change, so that it acts on the windows as they are.
TEST(RunningApps, PressesBringForwardCycleMinimiseAndLaunch) {
    Desktop d;
    const Window one_a = d.open("qvone", "qvone A");
    const Window one_b = d.open("qvone", "qvone B");
    const Window two = d.open("qvtwo", "qvtwo A");
    ASSERT_TRUE(e2e::wait_for([&] { return d.dots(0) == 2 && d.dots(1) == 1; }));
    d.activate(two);
    ASSERT_TRUE(e2e::wait_for([&] { return d.active() == two; }));

    // Not active: the most recent of its windows comes forward.
    d.settle(two, 1);
    d.click(0);
    EXPECT_TRUE(e2e::wait_for([&] { return d.active() == one_b; }));
    // Active: the next one, in the order they were opened.
    d.settle(one_b, 0);
    d.click(0);
    EXPECT_TRUE(e2e::wait_for([&] { return d.active() == one_a; }));
    d.settle(one_a, 0);
    d.click(0);
    EXPECT_TRUE(e2e::wait_for([&] { return d.active() == one_b; }));

    // A single window: forward, then minimised, then restored.
    d.settle(one_b, 0);
    d.click(1);
    EXPECT_TRUE(e2e::wait_for([&] { return d.active() == two; }));
    d.settle(two, 1);
    d.click(1);
    EXPECT_TRUE(e2e::wait_for([&] { return d.minimised(two) && d.active() != two; }));
    d.settle(one_b, 0);
    d.click(1);
    EXPECT_TRUE(e2e::wait_for([&] { return !d.minimised(two) && d.active() == two; }));

    // A middle press starts another copy of a running app only.
    d.click(1, 2);
    EXPECT_TRUE(e2e::wait_for([&] { return d.listed("qvtwo") == 2; }));
    d.click(2, 2);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(d.run.stderr_text().find("quiet"), std::string::npos) << d.run.stderr_text();
    EXPECT_EQ(d.listed("qvone"), 2u);
    EXPECT_TRUE(d.run.process().running());
}

// The launcher as it always was without the key: no marks, and a press on
// an app that runs starts another one.
TEST(RunningApps, WithoutTheKeyEveryPressLaunches) {
    Desktop d("");
    // Once the dock has drawn its row: the first icon's red shows.
    ASSERT_TRUE(e2e::wait_for([&] {
        return (d.x.capture(d.item_x(0), d.g.y + d.g.height - 30, 1, 1).at(0, 0) & 0xFFFFFF) ==
               0xFF0000;
    }));
    const e2e::Picture before = d.x.capture(d.g.x, d.g.y, d.g.width, d.g.height);
    d.open("qvone", "qvone A");
    std::this_thread::sleep_for(300ms);
    const e2e::Picture after = d.x.capture(d.g.x, d.g.y, d.g.width, d.g.height);
    EXPECT_EQ(before.pixels, after.pixels);
    d.click(0);
    EXPECT_TRUE(e2e::wait_for([&] { return d.listed("qvone") == 2; }));
    d.click(0, 2);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(d.listed("qvone"), 2u);
}

// A started app shows a mark while it starts; the mark goes with its
// process when no window comes.
TEST(RunningApps, LaunchFeedbackUntilTheProcessEnds) {
    Desktop d;
    d.click(2);
    EXPECT_TRUE(e2e::wait_for([&] { return d.dots(2) == 1; }));
    pid_t quiet = 0;
    ASSERT_TRUE(e2e::wait_for([&] {
        for (const auto& entry : fs::directory_iterator("/proc")) {
            std::ifstream cmdline(entry.path() / "cmdline");
            std::string text((std::istreambuf_iterator<char>(cmdline)), {});
            if (text.find(LINGER_PATH) == 0 && text.find("quiet") != std::string::npos) {
                quiet = std::stoi(entry.path().filename().string());
                return true;
            }
        }
        return false;
    }));
    kill(quiet, SIGKILL);
    EXPECT_TRUE(e2e::wait_for([&] { return d.dots(2) == 0; }));
}

// A window of a process the dock started for an item is that item's, what
// ever its class says: a terminal app's window has the terminal's class.
TEST(RunningApps, AWindowOfAProcessStartedForAnItemIsThatItems) {
    Desktop d("running_apps = true", Desktop::Third::under_another_class);
    d.click(2);
    std::optional<Window> window;
    ASSERT_TRUE(e2e::wait_for([&] { return (window = d.x.find_window("qvone")).has_value(); }));
    ASSERT_TRUE(e2e::wait_for([&] { return d.active() == *window; }));
    // Its only window, active: pressed again, the third item minimises it
    // rather than starting another.
    d.click(2);
    EXPECT_TRUE(e2e::wait_for([&] { return d.minimised(*window); }));
    EXPECT_EQ(d.listed("qvone"), 1u);
    // Its mark is under the third item, none under the first, whose program
    // its class names.
    EXPECT_TRUE(e2e::wait_for([&] { return d.dots(2) == 1 && d.dots(0) == 0; }));
}

// With show_unpinned, a running app that has no item shows after the items
// behind a separator, with its marks, and a press brings it forward; the
// dock grows for it and shrinks back when its last window closes.
TEST(RunningApps, AppsWithoutAnItemShowAfterTheItems) {
    Desktop d("running_apps = true\nshow_unpinned = true");
    const int width = d.g.width;
    d.open("qvone", "qvone A");
    EXPECT_TRUE(e2e::wait_for([&] { return d.dots(0) == 1; }));
    EXPECT_EQ(d.x.geometry(d.dock).width, width);

    const Window three = d.open("qvthree", "qvthree A");
    const Window three_b = d.open("qvthree", "qvthree B");
    // One more icon, its spacing and the separator's room, with the margin
    // its magnification needs.
    ASSERT_TRUE(e2e::wait_for([&] { return d.x.geometry(d.dock).width >= width + 48 + 6 + 8; }));
    d.g = d.x.geometry(d.dock);
    const int panel = 4 * 48 + 3 * 6 + 28 + 8;
    const int last = d.g.x + d.g.width / 2 + panel / 2 - 14 - 24;
    EXPECT_TRUE(e2e::wait_for([&] { return d.dots_at(last) == 2; }));
    d.activate(three_b);
    ASSERT_TRUE(e2e::wait_for([&] { return d.active() == three_b; }));
    d.x.move_pointer(last, d.g.y + d.g.height - 30);
    d.x.click(1);
    EXPECT_TRUE(e2e::wait_for([&] { return d.active() == three; }));
    d.x.move_pointer(5, 5);

    // Its last window closes: the dock is as it was.
    d.apps.back().kill_now();
    d.apps[d.apps.size() - 2].kill_now();
    EXPECT_TRUE(e2e::wait_for([&] { return d.x.geometry(d.dock).width == width; }));
    EXPECT_TRUE(d.run.process().running());
}

// Looks at the dock from a connection of its own, in a thread of its own,
// about every half millisecond, each look of the server as it was at one
// time: whether the dock's window (the window manager's frame of it, which
// is what shows) and the panel on the screen are centred. Keeps the longest
// time the screen went on showing the dock otherwise, and what it showed.
class Onlooker {
  public:
    Onlooker(const XSession& x, Window dock, uint32_t behind)
        : display_(XOpenDisplay(x.display_name().c_str())),
          frame_(top_level(display_, dock)),
          behind_(behind),
          thread_([this] {
              while (!stop_) {
                  look();
                  // A look holds every other client back: let them run.
                  std::this_thread::sleep_for(std::chrono::microseconds(300));
              }
          }) {}
    ~Onlooker() {
        stop_ = true;
        thread_.join();
        XCloseDisplay(display_);
    }
    Onlooker(const Onlooker&) = delete;
    Onlooker& operator=(const Onlooker&) = delete;

    size_t looks() const { return looks_; }
    // The longest time a wrong look went on, and what was wrong then.
    std::pair<std::chrono::microseconds, std::string> longest_wrong() {
        std::lock_guard<std::mutex> lock(mutex_);
        return {longest_, longest_what_};
    }

  private:
    // The child of the root that holds window.
    static Window top_level(Display* display, Window window) {
        for (;;) {
            Window root = 0, parent = 0;
            Window* children = nullptr;
            unsigned count = 0;
            XQueryTree(display, window, &root, &parent, &children, &count);
            if (children) XFree(children);
            if (parent == root || parent == 0) return window;
            window = parent;
        }
    }

    // What is wrong with the dock on the screen now; empty when nothing.
    std::string wrong() const {
        const int screen_width = DisplayWidth(display_, DefaultScreen(display_));
        const int screen_height = DisplayHeight(display_, DefaultScreen(display_));
        XWindowAttributes frame;
        XGetWindowAttributes(display_, frame_, &frame);
        // A row through the icons: everything of the dock there is the
        // panel or drawn on it.
        XImage* row = XGetImage(display_, DefaultRootWindow(display_), 0, screen_height - 40,
                                static_cast<unsigned>(screen_width), 1, AllPlanes, ZPixmap);
        int left = -1, right = -1;
        for (int px = 0; px < screen_width; ++px) {
            if ((XGetPixel(row, px, 0) & 0xFFFFFF) == behind_) continue;
            if (left < 0) left = px;
            right = px;
        }
        XDestroyImage(row);
        if (std::abs(2 * frame.x + frame.width - screen_width) > 2) {
            return "the window at x " + std::to_string(frame.x) + ", " +
                   std::to_string(frame.width) + " wide";
        }
        if (left < 0) return "no panel";
        if (std::abs(left + right - screen_width) > 2) {
            return "the panel from x " + std::to_string(left) + " to " + std::to_string(right);
        }
        return {};
    }

    void look() {
        XGrabServer(display_);
        const std::string what = wrong();
        XUngrabServer(display_);
        XFlush(display_);
        const auto now = std::chrono::steady_clock::now();
        ++looks_;
        if (what.empty()) {
            wrong_since_.reset();
            return;
        }
        if (!wrong_since_) wrong_since_ = now;
        const auto lasted =
            std::chrono::duration_cast<std::chrono::microseconds>(now - *wrong_since_);
        std::lock_guard<std::mutex> lock(mutex_);
        if (lasted >= longest_) {
            longest_ = lasted;
            longest_what_ = what;
        }
    }

    Display* display_;
    Window frame_;
    uint32_t behind_;
    std::atomic<bool> stop_ = false;
    std::atomic<size_t> looks_ = 0;
    std::optional<std::chrono::steady_clock::time_point> wrong_since_;
    std::mutex mutex_;
    std::chrono::microseconds longest_{0};
    std::string longest_what_;
    std::thread thread_;
};

// The dock grows for an app without an item and shrinks when it goes, under
// openbox with and without a compositor, looked at from outside all along.
// The dock asks for its new place and size in one request and shows the
// new picture only once the window manager has put the window there; what
// shows meanwhile is the window manager's and the server's doing for as
// long as the dock takes to answer an event, well under a frame of the
// display. Before, the new size showed at the old place first, and the new
// picture there, for a frame or more.
TEST(RunningApps, AResizeNeverShowsTheDockOffCentre) {
    for (const bool composited : {false, true}) {
        SCOPED_TRACE(composited ? "with xcompmgr" : "without a compositor");
        Desktop d("running_apps = true\nshow_unpinned = true");
        e2e::Owned compositor;
        if (composited) {
            compositor.process = e2e::start_xcompmgr(d.x);
            ASSERT_TRUE(e2e::wait_for([&] { return !d.x.shaped(d.dock); }));
        }
        // A grey desktop, told apart from the dock's dark panel.
        constexpr uint32_t kGrey = 0x808080;
        Display* display = d.x.display();
        XSetWindowBackground(display, DefaultRootWindow(display), kGrey);
        XClearWindow(display, DefaultRootWindow(display));
        XSync(display, False);
        const int width = d.g.width;
        Onlooker onlooker(d.x, d.dock, kGrey);
        // Looks enough for many of them to fall into every change.
        auto look_on = [&] {
            const size_t from = onlooker.looks();
            ASSERT_TRUE(e2e::wait_for([&] { return onlooker.looks() >= from + 200; }));
        };
        look_on();
        for (int round = 0; round < 3; ++round) {
            d.open("qvthree", "qvthree " + std::to_string(round));
            ASSERT_TRUE(e2e::wait_for([&] { return d.x.geometry(d.dock).width > width; }));
            look_on();
            d.apps.back().kill_now();
            d.apps.pop_back();
            ASSERT_TRUE(e2e::wait_for([&] { return d.x.geometry(d.dock).width == width; }));
            look_on();
        }
        const auto [longest, what] = onlooker.longest_wrong();
        EXPECT_LT(longest, std::chrono::milliseconds(10)) << what;
        std::cout << "longest wrong look: " << longest.count() << " us (" << what << ")\n";
    }
}

// Icons from WM_HINTS: pixmaps that programs without _NET_WM_ICON (Xt's,
// Motif's) hand the window manager. The dock has three items, so an app
// without one is the fourth icon, after the separator. Unmanaged, the test
// lists its windows as clients itself: openbox gives a window without a
// usable icon a _NET_WM_ICON of its own, which would hide the placeholder.
struct HintsDesktop : Desktop {
    explicit HintsDesktop(bool with_wm = true)
        : Desktop("running_apps = true\nshow_unpinned = true", Third::quiet, with_wm),
          managed(with_wm) {}
    ~HintsDesktop() {
        for (Window window : windows) XDestroyWindow(x.display(), window);
        for (Pixmap pixmap : pixmaps) XFreePixmap(x.display(), pixmap);
        XSync(x.display(), False);
    }

    // A pixmap of the test's own, filled by paint, freed with the desktop.
    template <class Paint>
    Pixmap pixmap(unsigned width, unsigned height, unsigned depth, Paint paint) {
        Display* display = x.display();
        const Pixmap pixmap =
            XCreatePixmap(display, DefaultRootWindow(display), width, height, depth);
        const GC gc = XCreateGC(display, pixmap, 0, nullptr);
        paint(gc, pixmap);
        XFreeGC(display, gc);
        pixmaps.push_back(pixmap);
        return pixmap;
    }
    Pixmap filled(unsigned width, unsigned height, unsigned depth, unsigned long value) {
        return pixmap(width, height, depth, [&](GC gc, Pixmap p) {
            XSetForeground(x.display(), gc, value);
            XFillRectangle(x.display(), p, gc, 0, 0, width, height);
        });
    }

    // A window of class name, with the icon pixmap and mask given (0 for
    // none), once openbox manages it.
    Window open_hinted(const std::string& name, Pixmap icon, Pixmap mask) {
        Display* display = x.display();
        const Window window =
            XCreateSimpleWindow(display, DefaultRootWindow(display), 300, 300, 100, 80, 0, 0, 0);
        std::string instance = name;
        std::string class_name = name;
        XClassHint class_hint{instance.data(), class_name.data()};
        XSetClassHint(display, window, &class_hint);
        XWMHints hints{};
        hints.flags = InputHint | (icon ? IconPixmapHint : 0) | (mask ? IconMaskHint : 0);
        hints.input = True;
        hints.icon_pixmap = icon;
        hints.icon_mask = mask;
        XSetWMHints(display, window, &hints);
        XMapWindow(display, window);
        windows.push_back(window);
        list_clients();
        EXPECT_TRUE(e2e::wait_for([&] {
            const auto clients = root_windows("_NET_CLIENT_LIST");
            return std::find(clients.begin(), clients.end(), static_cast<long>(window)) !=
                   clients.end();
        }));
        return window;
    }
    void close(Window window) {
        XDestroyWindow(x.display(), window);
        std::erase(windows, window);
        list_clients();
    }
    void list_clients() {
        if (!managed) {
            const std::vector<long> ids(windows.begin(), windows.end());
            XChangeProperty(x.display(), DefaultRootWindow(x.display()),
                            XInternAtom(x.display(), "_NET_CLIENT_LIST", False), XA_WINDOW, 32,
                            PropModeReplace, reinterpret_cast<const unsigned char*>(ids.data()),
                            static_cast<int>(ids.size()));
        }
        XSync(x.display(), False);
    }

    // Whether the fourth icon is on the dock, and where its centre is.
    bool shows_fourth() const { return x.geometry(dock).width >= g.width + 48 + 6 + 8; }
    int fourth_x() const {
        const auto now = x.geometry(dock);
        const int panel = 4 * 48 + 3 * 6 + 28 + 8;
        return now.x + now.width / 2 + panel / 2 - 14 - 24;
    }
    // The centre row of the resting icons, which end 8 above the window's
    // bottom: the marks' band and the padding under it.
    int icon_y() const { return g.y + g.height - 8 - 24; }
    // The fourth icon's square, from the screen.
    e2e::Picture fourth() const { return x.capture(fourth_x() - 24, icon_y() - 24, 48, 48); }
    // A pixel of the panel beside the icons, level with the icon's row y.
    uint32_t panel_at(int y) const { return x.capture(fourth_x() - 24 - 3, y, 1, 1).at(0, 0); }

    bool managed;
    std::vector<Window> windows;
    std::vector<Pixmap> pixmaps;
};

// A program's own pixmap of known colours, its mask cutting the top rows
// away: the dock shows those colours, and the panel where the mask is clear.
TEST(RunningApps, AnAppWithoutAnItemShowsItsWmHintsIcon) {
    HintsDesktop d;
    Display* display = d.x.display();
    // Left half red, right half blue, as the 24-bit TrueColor visual has them.
    const Pixmap icon = d.pixmap(48, 48, 24, [&](GC gc, Pixmap p) {
        XSetForeground(display, gc, 0xFF0000);
        XFillRectangle(display, p, gc, 0, 0, 24, 48);
        XSetForeground(display, gc, 0x0000FF);
        XFillRectangle(display, p, gc, 24, 0, 24, 48);
    });
    const Pixmap mask = d.pixmap(48, 48, 1, [&](GC gc, Pixmap p) {
        XSetForeground(display, gc, 0);
        XFillRectangle(display, p, gc, 0, 0, 48, 16);
        XSetForeground(display, gc, 1);
        XFillRectangle(display, p, gc, 0, 16, 48, 32);
    });
    d.open_hinted("qvhints", icon, mask);
    ASSERT_TRUE(e2e::wait_for([&] { return d.shows_fourth(); }));
    const int cx = d.fourth_x();
    const int cy = d.icon_y();
    auto shown = [&] {
        const e2e::Picture p = d.x.capture(cx - 24, cy - 24, 48, 48);
        return p.at(12, 36) == 0xFF0000 && p.at(36, 36) == 0x0000FF;
    };
    const bool matched = e2e::wait_for(shown);
    fs::create_directories(ARTIFACTS_DIR);
    d.fourth().write_png(fs::path(ARTIFACTS_DIR) / "wm-hints-icon.png");
    EXPECT_TRUE(matched);
    // Above the mask's cut the panel shows through, as it does beside the icon.
    const e2e::Picture p = d.fourth();
    EXPECT_EQ(p.at(12, 6), d.panel_at(cy - 24 + 6));
    EXPECT_EQ(p.at(36, 6), d.panel_at(cy - 24 + 6));
    EXPECT_TRUE(d.run.process().running());
}

// Real Xt programs, whose icons are bitmaps with masks: xclock's white face
// with black marks, drawn as it is (48 pixels), and xlogo's black logo
// masked by itself, scaled from 32 pixels. Neither has a pixel that is not
// black, white or the panel, or a blend of the icon's black and the panel.
TEST(RunningApps, XtProgramsShowTheirBitmapIcons) {
    struct Case {
        const char* program;
        int least_white;
        int least_black;
        int most_white;
    };
    for (const Case& c : {Case{"xclock", 600, 60, 48 * 48}, Case{"xlogo", 0, 150, 0}}) {
        SCOPED_TRACE(c.program);
        HintsDesktop d;
        d.apps.push_back(e2e::spawn({c.program}, {{"DISPLAY", d.x.display_name()}}, "/dev/null"));
        ASSERT_TRUE(e2e::wait_for([&] { return d.shows_fourth(); }));
        const uint32_t panel = d.panel_at(d.icon_y() - 24);
        const auto channels = [](uint32_t p) {
            return std::array<int, 3>{static_cast<int>(p >> 16 & 0xff),
                                      static_cast<int>(p >> 8 & 0xff), static_cast<int>(p & 0xff)};
        };
        auto shown = [&] {
            const e2e::Picture p = d.fourth();
            int black = 0;
            int white = 0;
            for (const uint32_t pixel : p.pixels) {
                const auto rgb = channels(pixel);
                const auto under = channels(panel);
                if (std::ranges::all_of(rgb, [](int v) { return v < 16; })) {
                    ++black;
                } else if (std::ranges::all_of(rgb, [](int v) { return v > 240; })) {
                    ++white;
                } else if (rgb[0] > under[0] + 2 || rgb[1] > under[1] + 2 ||
                           rgb[2] > under[2] + 2) {
                    return false;
                }
            }
            return black >= c.least_black && white >= c.least_white && white <= c.most_white;
        };
        const bool matched = e2e::wait_for(shown, 30s);
        fs::create_directories(ARTIFACTS_DIR);
        d.fourth().write_png(fs::path(ARTIFACTS_DIR) / (std::string(c.program) + "-icon.png"));
        EXPECT_TRUE(matched);
        EXPECT_TRUE(d.run.process().running());
    }
}

// Icons that cannot be had: the dock shows the placeholder it shows for a
// window with no icon at all, and goes on.
TEST(RunningApps, WmHintsIconsThatCannotBeReadGiveThePlaceholder) {
    HintsDesktop d(false);
    Display* display = d.x.display();
    const Window plain = d.open_hinted("qvbroken", 0, 0);
    ASSERT_TRUE(e2e::wait_for([&] { return d.shows_fourth(); }));
    // Once drawn: the dock's window, grown, shows one colour until the dock
    // puts its picture there; the placeholder's corners are cut.
    e2e::Picture placeholder;
    ASSERT_TRUE(e2e::wait_for([&] {
        placeholder = d.fourth();
        return placeholder.at(0, 0) != placeholder.at(24, 24);
    }));
    d.close(plain);
    ASSERT_TRUE(e2e::wait_for([&] { return !d.shows_fourth(); }));

    const Pixmap red = d.filled(48, 48, 24, 0xFF0000);
    const Pixmap freed = d.filled(48, 48, 24, 0xFF0000);
    const Pixmap freed_mask = d.filled(48, 48, 1, 1);
    XFreePixmap(display, freed);
    XFreePixmap(display, freed_mask);
    std::erase(d.pixmaps, freed);
    std::erase(d.pixmaps, freed_mask);
    const Window not_a_pixmap =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 48, 48, 0, 0, 0);
    d.windows.push_back(not_a_pixmap);
    struct Case {
        const char* what;
        Pixmap icon;
        Pixmap mask;
    };
    const Case cases[] = {
        {"a freed pixmap", freed, 0},
        {"a freed mask", red, freed_mask},
        {"a window that is not mapped", not_a_pixmap, 0},
        {"a pixmap wider than the 512 pixels the dock reads", d.filled(513, 8, 24, 0xFF0000), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Window window = d.open_hinted("qvbroken", c.icon, c.mask);
        EXPECT_TRUE(e2e::wait_for([&] { return d.fourth().pixels == placeholder.pixels; }));
        EXPECT_TRUE(d.run.process().running());
        d.close(window);
        ASSERT_TRUE(e2e::wait_for([&] { return !d.shows_fourth(); }));
    }
    EXPECT_TRUE(d.run.process().running());
}

// The startup messages broadcast on the root window, each as its text
// ("new: ID=... NAME=..."), in the order they came.
class StartupMessages {
  public:
    explicit StartupMessages(const XSession& x) : display_(XOpenDisplay(x.display_name().c_str())) {
        XSelectInput(display_, DefaultRootWindow(display_), PropertyChangeMask);
        begin_ = XInternAtom(display_, "_NET_STARTUP_INFO_BEGIN", False);
        more_ = XInternAtom(display_, "_NET_STARTUP_INFO", False);
        XSync(display_, False);
    }
    ~StartupMessages() { XCloseDisplay(display_); }
    StartupMessages(const StartupMessages&) = delete;
    StartupMessages& operator=(const StartupMessages&) = delete;

    const std::vector<std::string>& read() {
        while (XPending(display_)) {
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type != ClientMessage || event.xclient.format != 8) continue;
            const auto type = event.xclient.message_type;
            if (type != begin_ && type != more_) continue;
            std::string& text = partial_[event.xclient.window];
            if (type == begin_) text.clear();
            const char* bytes = event.xclient.data.b;
            const size_t length = strnlen(bytes, 20);
            text.append(bytes, length);
            if (length < 20) {
                done_.push_back(text);
                partial_.erase(event.xclient.window);
            }
        }
        return done_;
    }

  private:
    Display* display_;
    Atom begin_;
    Atom more_;
    std::map<Window, std::string> partial_;
    std::vector<std::string> done_;
};

// The value of a variable in a process's environment, if it has it.
std::optional<std::string> variable_of(pid_t pid, const std::string& name) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/environ");
    for (std::string entry; std::getline(file, entry, '\0');) {
        if (entry.rfind(name + "=", 0) == 0) return entry.substr(name.size() + 1);
    }
    return std::nullopt;
}

// The process running linger with the given word.
pid_t lingering(const std::string& word) {
    pid_t found = 0;
    e2e::wait_for([&] {
        for (const auto& entry : fs::directory_iterator("/proc")) {
            std::ifstream cmdline(entry.path() / "cmdline");
            std::string text((std::istreambuf_iterator<char>(cmdline)), {});
            if (text.find(LINGER_PATH) == 0 && text.find(word) != std::string::npos) {
                found = std::stoi(entry.path().filename().string());
                return true;
            }
        }
        return false;
    });
    return found;
}

// An entry with StartupNotify=true is started with a startup id made for
// the press, announced with "new:" and ended with "remove:" when its
// feedback ends; an entry without it, or a dock that follows nothing,
// starts its app as before, without an id.
TEST(RunningApps, StartupNotificationForEntriesThatAskForIt) {
    for (const bool following : {true, false}) {
        SCOPED_TRACE(following ? "running_apps = true" : "without the key");
        XSession x(1280, 720);
        const fs::path icons = Desktop::run_dir();
        const std::string word = "notify-" + std::to_string(following);
        std::ofstream(icons / "notes.desktop")
            << "[Desktop Entry]\nName=Notes\nExec=" << LINGER_PATH << " " << word
            << "\nStartupNotify=true\n";
        DockRun run(std::string(following ? "running_apps = true\n" : "") +
                    "[[app]]\ndesktop = \"" + (icons / "notes.desktop").string() +
                    "\"\n[[app]]\nexec = \"" + LINGER_PATH + " plain-" + word + "\"\n");
        const Window dock = run.start_and_wait(x);
        const auto g = x.geometry(dock);
        StartupMessages messages(x);

        x.move_pointer(g.x + g.width / 2 - 27, g.y + g.height - 30);
        x.click(1);
        const pid_t notes = lingering(word);
        ASSERT_GT(notes, 0);
        const auto id = variable_of(notes, "DESKTOP_STARTUP_ID");
        x.move_pointer(g.x + g.width / 2 + 27, g.y + g.height - 30);
        x.click(1);
        const pid_t plain = lingering("plain-" + word);
        ASSERT_GT(plain, 0);
        EXPECT_EQ(variable_of(plain, "DESKTOP_STARTUP_ID"), std::nullopt);
        if (!following) {
            EXPECT_EQ(id, std::nullopt);
            std::this_thread::sleep_for(200ms);
            EXPECT_TRUE(messages.read().empty());
            kill(notes, SIGKILL);
            kill(plain, SIGKILL);
            fs::remove_all(icons);
            continue;
        }
        ASSERT_TRUE(id);
        EXPECT_NE(id->find("_TIME"), std::string::npos) << *id;
        EXPECT_TRUE(e2e::wait_for([&] {
            const auto& got = messages.read();
            return !got.empty() && got[0].rfind("new:", 0) == 0 &&
                   got[0].find(*id) != std::string::npos;
        })) << (messages.read().empty() ? "" : messages.read()[0]);
        kill(notes, SIGKILL);
        EXPECT_TRUE(e2e::wait_for([&] {
            for (const std::string& message : messages.read()) {
                if (message.rfind("remove:", 0) == 0 && message.find(*id) != std::string::npos) {
                    return true;
                }
            }
            return false;
        }));
        kill(plain, SIGKILL);
        fs::remove_all(icons);
    }
}

// Other programs' windows at their worst, listed as a window manager's
// clients: no class, properties of the wrong type or format, a class of a
// mebibyte, ids of windows that are gone. The dock keeps going and marks
// the one good window.
TEST(RunningApps, BadWindowsInTheClientList) {
    XSession x(1280, 720);
    Programs programs;
    const fs::path icons = Desktop::run_dir();
    DockRun run(e2e::items_toml(icons, {{"One", programs.command("qvone"), 0xFF0000}},
                                "running_apps = true"));
    run.start_and_wait(x);
    Display* display = x.display();
    const Window root = DefaultRootWindow(display);
    std::vector<Window> listed;
    for (int i = 0; i < 6; ++i) {
        listed.push_back(XCreateSimpleWindow(display, root, 10 * i, 10, 50, 50, 0, 0, 0));
    }
    const long junk[] = {70000, 70000, 1, 2, 3};
    const std::string huge(1 << 20, 'q');
    auto set = [&](Window w, const char* name, Atom type, int format, const void* data, int n) {
        XChangeProperty(display, w, XInternAtom(display, name, False), type, format,
                        PropModeReplace, static_cast<const unsigned char*>(data), n);
    };
    set(listed[0], "WM_CLASS", XA_CARDINAL, 32, junk, 5);
    set(listed[1], "_NET_WM_STATE", XA_STRING, 8, "qvone", 5);
    set(listed[1], "WM_CLASS", XA_STRING, 8, "qvone", 5);  // no NUL, no class
    set(listed[2], "WM_CLASS", XA_STRING, 8, huge.data(), static_cast<int>(huge.size()));
    set(listed[3], "_NET_WM_WINDOW_TYPE", XA_ATOM, 8, "x", 1);
    set(listed[3], "WM_HINTS", XA_WM_HINTS, 8, "x", 1);
    set(listed[4], "_NET_WM_PID", XA_CARDINAL, 32, junk, 5);
    set(listed[5], "WM_CLASS", XA_STRING, 8, "qvone\0qvone\0", 12);
    std::vector<long> ids(listed.begin(), listed.end());
    const Window gone = XCreateSimpleWindow(display, root, 0, 0, 10, 10, 0, 0, 0);
    XDestroyWindow(display, gone);
    ids.insert(ids.begin(), {static_cast<long>(gone), 0x7fffffffL, 0L});
    set(root, "_NET_CLIENT_LIST", XA_WINDOW, 32, ids.data(), static_cast<int>(ids.size()));
    XSync(display, False);

    const auto g = x.geometry(*x.find_dock());
    const int mark_y = g.y + g.height - 4;
    auto marked = [&] {
        const e2e::Picture row = x.capture(g.x + g.width / 2 - 24, mark_y, 48, 1);
        return std::any_of(row.pixels.begin(), row.pixels.end(),
                           [](uint32_t p) { return ((p >> 16) & 0xff) > 140; });
    };
    EXPECT_TRUE(e2e::wait_for(marked));
    // Windows that go while they are listed, and a list that changes fast.
    for (int round = 0; round < 100; ++round) {
        const Window w = XCreateSimpleWindow(display, root, 0, 0, 10, 10, 0, 0, 0);
        set(w, "WM_CLASS", XA_STRING, 8, "qvone\0qvone\0", 12);
        std::vector<long> more = ids;
        more.push_back(static_cast<long>(w));
        set(root, "_NET_CLIENT_LIST", XA_WINDOW, 32, more.data(), static_cast<int>(more.size()));
        XDestroyWindow(display, w);
    }
    set(root, "_NET_CLIENT_LIST", XA_WINDOW, 32, ids.data(), 3);
    XSync(display, False);
    EXPECT_TRUE(e2e::wait_for([&] { return !marked(); }));
    EXPECT_TRUE(run.process().running());
    fs::remove_all(icons);
}

// Each property the dock follows, changed alone on a listed window, is read
// again, and set back or deleted, is as before: the mark moves to the other
// item, goes, or turns amber. A window that goes while a change of it is to
// be read takes its mark with it. No window manager: only the test sets
// them.
TEST(RunningApps, EachPropertyChangedAloneIsReadAgain) {
    Desktop d("running_apps = true", Desktop::Third::quiet, false);
    Display* display = d.x.display();
    const Window root = DefaultRootWindow(display);
    auto atom = [&](const char* name) { return XInternAtom(display, name, False); };
    auto set = [&](Window w, const char* name, Atom type, int format, const void* data, int n) {
        XChangeProperty(display, w, atom(name), type, format, PropModeReplace,
                        static_cast<const unsigned char*>(data), n);
    };
    auto set_atoms = [&](Window w, const char* name, std::vector<const char*> values) {
        std::vector<long> atoms;
        for (const char* value : values) atoms.push_back(static_cast<long>(atom(value)));
        set(w, name, XA_ATOM, 32, atoms.data(), static_cast<int>(atoms.size()));
    };
    auto list = [&](std::vector<Window> windows) {
        std::vector<long> ids(windows.begin(), windows.end());
        set(root, "_NET_CLIENT_LIST", XA_WINDOW, 32, ids.data(), static_cast<int>(ids.size()));
    };
    const Window window = XCreateSimpleWindow(display, root, 10, 10, 50, 50, 0, 0, 0);
    set(window, "WM_CLASS", XA_STRING, 8, "qvone\0qvone\0", 12);
    list({window});
    XSync(display, False);
    const auto as_before = [&] { return d.dots(0) == 1 && d.dots(1) == 0 && !d.amber(0); };
    ASSERT_TRUE(e2e::wait_for(as_before));

    struct Case {
        const char* what;
        std::function<void()> change;
        std::function<bool()> shows;
        std::function<void()> back;
    };
    const std::vector<Case> cases = {
        {"WM_CLASS", [&] { set(window, "WM_CLASS", XA_STRING, 8, "qvtwo\0qvtwo\0", 12); },
         [&] { return d.dots(0) == 0 && d.dots(1) == 1; },
         [&] { set(window, "WM_CLASS", XA_STRING, 8, "qvone\0qvone\0", 12); }},
        {"_NET_WM_WINDOW_TYPE",
         [&] { set_atoms(window, "_NET_WM_WINDOW_TYPE", {"_NET_WM_WINDOW_TYPE_UTILITY"}); },
         [&] { return d.dots(0) == 0; },
         [&] { set_atoms(window, "_NET_WM_WINDOW_TYPE", {"_NET_WM_WINDOW_TYPE_NORMAL"}); }},
        {"_NET_WM_STATE skipping the task bar",
         [&] { set_atoms(window, "_NET_WM_STATE", {"_NET_WM_STATE_SKIP_TASKBAR"}); },
         [&] { return d.dots(0) == 0; },
         [&] { XDeleteProperty(display, window, atom("_NET_WM_STATE")); }},
        {"_NET_WM_STATE demanding attention",
         [&] { set_atoms(window, "_NET_WM_STATE", {"_NET_WM_STATE_DEMANDS_ATTENTION"}); },
         [&] { return d.amber(0); }, [&] { set_atoms(window, "_NET_WM_STATE", {}); }},
        {"WM_HINTS", [&] { d.demand_attention(window, true); }, [&] { return d.amber(0); },
         [&] { d.demand_attention(window, false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        XSync(display, False);
        EXPECT_TRUE(e2e::wait_for(c.shows));
        c.back();
        XSync(display, False);
        EXPECT_TRUE(e2e::wait_for(as_before));
    }

    // A second window whose change and whose end come together, then one
    // that goes while it stays listed.
    // Another window of the first app, listed beside the first and marked.
    const auto another = [&] {
        const Window other = XCreateSimpleWindow(display, root, 70, 10, 50, 50, 0, 0, 0);
        set(other, "WM_CLASS", XA_STRING, 8, "qvone\0qvone\0", 12);
        list({window, other});
        XSync(display, False);
        EXPECT_TRUE(e2e::wait_for([&] { return d.dots(0) == 2; }));
        return other;
    };
    const Window second = another();
    d.demand_attention(second, true);
    XDestroyWindow(display, second);
    list({window});
    XSync(display, False);
    EXPECT_TRUE(e2e::wait_for(as_before));
    const Window third = another();
    // Held together, so that the dock reads the class only once the window
    // is gone.
    XGrabServer(display);
    set(third, "WM_CLASS", XA_STRING, 8, "qvtwo\0qvtwo\0", 12);
    XDestroyWindow(display, third);
    XUngrabServer(display);
    XSync(display, False);
    EXPECT_TRUE(e2e::wait_for(as_before));
    EXPECT_TRUE(d.run.process().running());
}

// The window manager dies and another takes over: the dock goes on
// following the windows.
TEST(RunningApps, AWindowManagerThatCrashes) {
    Desktop d;
    d.open("qvone", "qvone A");
    EXPECT_TRUE(e2e::wait_for([&] { return d.dots(0) == 1; }));
    kill(d.wm.pid, SIGKILL);
    d.wm.wait_exit();
    EXPECT_TRUE(d.run.process().running());
    d.wm = d.start_wm();
    d.open("qvtwo", "qvtwo A");
    EXPECT_TRUE(e2e::wait_for([&] { return d.dots(0) == 1 && d.dots(1) == 1; }));
    EXPECT_TRUE(d.run.process().running());
}

}  // namespace

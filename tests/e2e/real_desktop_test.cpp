// The dock on a desktop as people use it: clicks through what it does not
// show, and a configuration edited while it runs.

// Before Xlib, whose macros (None, Bool) would break it.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "dock_run.hpp"
#include "worked.hpp"
#include "x_session.hpp"

namespace {

namespace fs = std::filesystem;
using e2e::DockRun;
using e2e::items_toml;
using e2e::XSession;
using namespace std::chrono_literals;

// Captured pixels are compared with these values for exact equality, so a test reading one must
// sample the flat inside of an icon, not an edge or a blend.
constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kBlue = 0x0000FF;
constexpr uint32_t kGreen = 0x00FF00;

// The top-level window that takes the pointer at a point of the screen.
Window window_taking_pointer_at(const XSession& x, int px, int py) {
    // The pointer really moves there, so the dock reacts to it as to a user's hover. A caller that
    // polls this repeats the move on each try.
    x.move_pointer(px, py);
    Window root, child;
    int root_x, root_y, win_x, win_y;
    unsigned mask;
    // The child reported is a direct child of the root, or 0 when only the root is under the
    // pointer. Comparing it with the dock's window works as long as no window manager has put the
    // dock inside a frame, and 0 counts as "not the dock".
    XQueryPointer(x.display(), DefaultRootWindow(x.display()), &root, &child, &root_x, &root_y,
                  &win_x, &win_y, &mask);
    return child;
}

// A directory for icon files, named after the process id. Two of these alive at once in one
// process would share the directory, and the first one destroyed would delete it for both.
struct Icons {
    fs::path dir =
        fs::temp_directory_path() / ("quorvel-desktop-icons." + std::to_string(getpid()));
    Icons() { fs::create_directories(dir); }
    ~Icons() { fs::remove_all(dir); }
};

TEST(RealDesktop, PointerGoesThroughWhatTheDockDoesNotShow) {
    // Each round has its own X server, icons and dock, so nothing the first leaves behind can help
    // the second pass.
    for (const bool composited : {true, false}) {
        SCOPED_TRACE(composited ? "with a compositing manager" : "without one");
        XSession x(1920, 1080);
        Icons icons;
        DockRun run(
            items_toml(icons.dir, {{"Red App", "true", kRed}, {"Blue App", "true", kBlue}}));
        e2e::Owned compositor;
        // Started after run exists, because its log goes into the run's directory, and before the
        // dock, so that the dock finds the compositing manager there when it starts.
        if (composited) compositor.process = e2e::start_xcompmgr(x, run.dir() / "xcompmgr.log");
        const Window dock = run.start_and_wait(x);
        const auto g = x.geometry(dock);
        const int panel_y = g.y + g.height - 50;
        const int centre = g.x + g.width / 2;

        // Over the panel the dock takes the pointer, as it always did.
        EXPECT_TRUE(
            e2e::wait_for([&] { return window_taking_pointer_at(x, centre, panel_y) == dock; }));
        // The room left for magnified icons beside the panel, and the band
        // above it away from the label, belong to what is below.
        for (const auto& [px, py] :
             {std::pair{g.x + 3, panel_y}, std::pair{g.x + g.width - 3, panel_y},
              std::pair{g.x + 3, g.y + 3}, std::pair{g.x + g.width - 3, g.y + 10}}) {
            // The shape that takes the pointer may change a little after the window appears, hence
            // the polling. The points 3 pixels in from the sides lie in the magnification margin,
            // which is 31 wide for two icons of 48.
            EXPECT_TRUE(e2e::wait_for([&] { return window_taking_pointer_at(x, px, py) != dock; }))
                << "at (" << px - g.x << ", " << py - g.y << ") of the window";
        }
        // The label shown above the hovered icon takes the pointer too.
        const int label_x = centre - 27, label_y = g.y + 34;
        // Taken while the pointer is still away from the icon. Sampled after the move, the pixel
        // might already belong to the label, and the wait below for a change would time out.
        const uint32_t without_label = x.capture(label_x, label_y, 1, 1).at(0, 0);
        x.move_pointer(label_x, panel_y);
        EXPECT_TRUE(e2e::wait_for([&] {
            return x.capture(label_x, label_y, 1, 1).at(0, 0) != without_label;
        })) << "the label shows";
        // A single look without retries: once the label's pixel has changed, the area that takes
        // the pointer must already include it.
        EXPECT_EQ(window_taking_pointer_at(x, label_x, label_y), dock) << "the hover label";
        compositor.process.kill_now();
    }
}

// Found by ordinary lookup from the code below. The gtest comparison macros would not see it in
// this unnamed namespace, so the tests compare geometries field by field.
bool operator==(const XSession::Geometry& a, const XSession::Geometry& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// The window's geometry once it has settled on one other than before.
std::optional<XSession::Geometry> changed_geometry(const XSession& x, Window window,
                                                   const XSession::Geometry& before) {
    std::optional<XSession::Geometry> now;
    e2e::wait_for(
        [&] {
            // Two equal readings 50 ms apart count as settled. If the dock goes from A to B
            // between them, the pair A, B is rejected and the next pair B, B accepted, so a
            // half-finished move and resize is not returned.
            const XSession::Geometry first = x.geometry(window);
            std::this_thread::sleep_for(50ms);
            now = x.geometry(window);
            return !(*now == before) && *now == first;
        },
        3s);
    // After a timeout this is simply the last reading, possibly equal to before. Callers use it
    // without checking, and their own expectations then fail.
    return now;
}

// A dock with two items, its configuration rewritten while it runs.
struct Edited {
    // The order of the members matters: each initialiser below uses earlier ones, and destruction
    // in reverse ends the run before its icons and its X server go.
    XSession x{1920, 1080};
    Icons icons;
    DockRun run{items_toml(icons.dir, {{"Red App", "true", kRed}, {"Blue App", "true", kBlue}})};
    fs::path file = run.dir() / "home/.config/quorvel/dock.toml";
    Window window = run.start_and_wait(x);
    // Read before any edit, as the baseline that changed_geometry must see the dock leave.
    XSession::Geometry before = x.geometry(window);
    // Nothing magnified.
    Edited() { x.move_pointer(10, 10); }
};

// The first two items are the same as in Edited, so without settings the only difference the dock
// can show is the green one at the end.
std::string three_items(const fs::path& dir, const std::string& settings = "") {
    return items_toml(
        dir,
        {{"Red App", "true", kRed}, {"Blue App", "true", kBlue}, {"Green App", "true", kGreen}},
        settings);
}

TEST(RealDesktop, EditedConfigurationIsShownHoweverTheEditorSaves) {
    // The three ways look different to whoever watches the file: the same file emptied and
    // refilled, another file put in its place in one step, and a moment with no file at all.
    const std::pair<const char*, std::function<void(const fs::path&, const std::string&)>> saves[] =
        {
            {"written in place",
             [](const fs::path& f, const std::string& t) { std::ofstream(f) << t; }},
            {"written beside and renamed over",
             [](const fs::path& f, const std::string& t) {
                 // The temporary stream is closed at the end of this statement, so the text is
                 // complete on disk before the rename makes it visible.
                 std::ofstream(f.string() + ".new") << t;
                 fs::rename(f.string() + ".new", f);
             }},
            {"removed and created",
             [](const fs::path& f, const std::string& t) {
                 fs::remove(f);
                 std::ofstream(f) << t;
             }},
        };
    for (const auto& [how, save] : saves) {
        SCOPED_TRACE(how);
        // A new dock for each way of saving, so that each starts from two items and has a change
        // to show.
        Edited dock;
        save(dock.file, three_items(dock.icons.dir));
        const auto after = changed_geometry(dock.x, dock.window, dock.before);
        // Wider by one more item and the room it needs to magnify, still
        // centred and on the bottom edge.
        EXPECT_GT(after->width, dock.before.width + e2e::worked::kStep);
        // One more item makes the dock wider only; its height does not depend on their number.
        EXPECT_EQ(after->height, dock.before.height);
        // Integer division rounds down, and the dock must round the same way: a width of 193 would
        // need x 863, not 864.
        EXPECT_EQ(after->x, (1920 - after->width) / 2);
        EXPECT_EQ(after->y + after->height, 1080);
        // The new item shows, resting right of the others.
        EXPECT_TRUE(e2e::wait_for([&] {
            // With three items the second rests at the window's centre and the third one step to
            // its right. Polled, because the window can have its new size before the new picture
            // is drawn.
            return dock.x.capture(after->x + after->width / 2 + e2e::worked::kStep, 1080 - 32, 1, 1)
                       .at(0, 0) == kGreen;
        }));
        EXPECT_EQ(dock.x.find_dock(), dock.window) << "the same window, not a new one";
        // A file without items is reported on stderr, as a later test shows, so silence here means
        // that no emptied or missing file was reported during the save.
        EXPECT_EQ(dock.run.stderr_text(), "");
    }
}

TEST(RealDesktop, NewSizesAndPlaceAreShownWhole) {
    Edited dock;
    std::ofstream(dock.file) << three_items(dock.icons.dir, "icon_size = 64\nmax_scale = 2.0");
    const auto after = changed_geometry(dock.x, dock.window, dock.before);
    // The first icon, resting 64 high, whole.
    auto red_height = [&] {
        const e2e::Picture shown = dock.x.capture(after->x, after->y, after->width, after->height);
        int height = 0;
        // Counts the red pixels in one column. Icons of 64 with a spacing of 6 stand 70 apart, so
        // the first of three is centred 70 left of the middle. A cut icon gives fewer than 64, a
        // magnified one more.
        for (int y = 0; y < shown.height; ++y) height += shown.at(after->width / 2 - 70, y) == kRed;
        return height;
    };
    EXPECT_TRUE(e2e::wait_for([&] { return red_height() == 64; })) << red_height();
    // The first term is an icon of 64 at the max_scale of 2.0, so the window is 128 + 16 + 50 =
    // 194 high and its top is at 1080 - 194 = 886.
    EXPECT_EQ(after->height, 2 * 64 + 16 + 50);
    EXPECT_EQ(after->y + after->height, 1080);
}

TEST(RealDesktop, UnusableConfigurationKeepsTheDockAsItWas) {
    Edited dock;
    // The array is left open, so the file is not valid TOML.
    std::ofstream(dock.file) << "icon_size = [\n";
    EXPECT_TRUE(e2e::wait_for(
        [&] { return dock.run.stderr_text().find("quorvel: config parse error") == 0; }, 3s));
    // Valid TOML this time but without items. Its icon size must not be taken over either, which
    // the width checked below would show.
    std::ofstream(dock.file) << "icon_size = 40\n";
    EXPECT_TRUE(e2e::wait_for(
        [&] {
            // Searched for anywhere, as the parse error is still in front of it. Waiting for this
            // message also gives the geometry checks their meaning: made earlier, they would pass
            // before the dock had read the file.
            return dock.run.stderr_text().find(
                       "quorvel: no dock items configured, keeping the dock as it was\n") !=
                   std::string::npos;
        },
        3s));
    const auto now = dock.x.geometry(dock.window);
    EXPECT_EQ(now.width, dock.before.width);
    EXPECT_EQ(now.x, dock.before.x);
    EXPECT_TRUE(dock.run.process().running());
    EXPECT_EQ(dock.x.find_dock(), dock.window);

    // A usable file again is shown.
    std::ofstream(dock.file) << three_items(dock.icons.dir);
    EXPECT_GT(changed_geometry(dock.x, dock.window, dock.before)->width,
              dock.before.width + e2e::worked::kStep);
}

TEST(RealDesktop, HangupReadsEverythingAgain) {
    // An item from a desktop entry: changing the entry changes nothing the
    // dock watches, a hangup signal makes it look again.
    XSession x(1920, 1080);
    Icons icons;
    e2e::write_icon(icons.dir / "red.png", 48, kRed);
    e2e::write_icon(icons.dir / "blue.png", 48, kBlue);
    const fs::path entry = icons.dir / "app.desktop";
    // Rewrites the same entry with another icon path. The configuration names only the entry, so
    // its own text stays unchanged.
    auto write_entry = [&](const char* icon) {
        std::ofstream(entry) << "[Desktop Entry]\nType=Application\nName=App\nExec=true\nIcon="
                             << (icons.dir / icon).string() << "\n";
    };
    write_entry("red.png");
    DockRun run("[[app]]\ndesktop = \"" + entry.string() + "\"\n");
    const Window window = run.start_and_wait(x);
    const auto g = x.geometry(window);
    auto icon_colour = [&] {
        // A single item rests at the window's centre, and 32 above the bottom edge is inside it.
        return x.capture(g.x + g.width / 2, g.y + g.height - 32, 1, 1).at(0, 0);
    };
    EXPECT_TRUE(e2e::wait_for([&] { return icon_colour() == kRed; }));

    write_entry("blue.png");
    // That nothing happens cannot be polled for, so the dock gets a fixed time in which a wrong
    // reaction would show.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(icon_colour(), kRed) << "nothing watched changed";
    // Unhandled, this signal would end the process, which is why the test also checks that the
    // dock still runs.
    kill(run.process().pid, SIGHUP);
    EXPECT_TRUE(e2e::wait_for([&] { return icon_colour() == kBlue; }, 3s));
    EXPECT_TRUE(run.process().running());
    EXPECT_EQ(run.stderr_text(), "");
}

// A file named with --config is read instead of dock.toml, and followed as
// dock.toml is: an edit is shown, and so is what a hangup finds.
TEST(RealDesktop, TheFileNamedOnTheCommandLineIsFollowed) {
    XSession x(1920, 1080);
    Icons icons;
    e2e::write_icon(icons.dir / "red.png", 48, kRed);
    const fs::path file = icons.dir / "elsewhere.toml";
    // Identical items, so the width of the dock alone tells how many were read.
    auto items = [&](int count) {
        std::string toml;
        for (int i = 0; i < count; ++i) {
            toml +=
                "[[app]]\nexec = \"true\"\nicon = \"" + (icons.dir / "red.png").string() + "\"\n";
        }
        return toml;
    };
    std::ofstream(file) << items(2);
    // The user's own dock.toml, which the named file replaces.
    DockRun run(items(5));
    // Must be set before start_and_wait, which starts the dock with these arguments.
    run.arguments = {"--config", file.string()};
    const Window window = run.start_and_wait(x);
    // Two items of 48 with their magnification margins: 130 + 2 x 31.
    const auto before = x.geometry(window);
    // The panel is 2 x 48 + 6 + 28 = 130 wide and the window 192. With the five items of dock.toml
    // it would be wider.
    EXPECT_EQ(before.width, e2e::worked::kTwoItemsWidth);
    std::ofstream(file) << items(3);
    EXPECT_TRUE(e2e::wait_for(
        [&] { return x.geometry(window).width > before.width + e2e::worked::kStep; }, 5s))
        << x.geometry(window).width << " after " << before.width;
    EXPECT_EQ(run.stderr_text(), "");
}

}  // namespace

namespace {

using e2e::Monitor;

// Whether the window stands centred on the bottom edge of the monitor.
bool at_bottom_centre_of(const XSession::Geometry& g, const Monitor& m) {
    // Compares twice the centres, to stay in whole numbers; the tolerance of 1 is half a pixel. On
    // a monitor 1280 wide at x 1920, twice the centre is 5120, and a dock 193 wide at x 2463 gives
    // 5119, which passes.
    return std::abs(2 * g.x + g.width - (2 * m.x + m.width)) <= 1 &&
           g.y + g.height == m.y + m.height;
}

std::string described(const XSession::Geometry& g) {
    return std::to_string(g.width) + "x" + std::to_string(g.height) + "+" + std::to_string(g.x) +
           "+" + std::to_string(g.y);
}

// The monitors are written as name, width, height, x, y and whether primary; expected is an index
// into that list.
struct MonitorCase {
    const char* what;
    std::vector<Monitor> monitors;
    std::string settings;
    size_t expected;  // the monitor the dock goes on
};

TEST(RealDesktop, SeveralMonitorsTheDockGoesOnThePrimaryOrTheNamedOne) {
    if (const auto reason = XSession::monitors_unavailable()) GTEST_SKIP() << *reason;
    // The sizes and places differ so that a wrong choice shows. On the shorter primary the dock
    // must end at y 720, not at the 1080 of its neighbour, and on the monitor below at 1080 + 1024
    // = 2104.
    const MonitorCase cases[] = {
        {"primary left",
         {{"DUMMY0", 1920, 1080, 0, 0, true}, {"DUMMY1", 1920, 1080, 1920, 0}},
         "",
         0},
        {"a shorter primary right",
         {{"DUMMY0", 1920, 1080, 0, 0}, {"DUMMY1", 1280, 720, 1920, 0, true}},
         "",
         1},
        {"none primary: the first",
         {{"DUMMY0", 1600, 900, 0, 0}, {"DUMMY1", 1920, 1080, 1600, 0}},
         "",
         0},
        {"output names the other one",
         {{"DUMMY0", 1920, 1080, 0, 0, true}, {"DUMMY1", 1280, 1024, 0, 1080}},
         "output = \"DUMMY1\"",
         1},
        {"output names no monitor",
         {{"DUMMY0", 1920, 1080, 0, 0}, {"DUMMY1", 1920, 1080, 1920, 0, true}},
         "output = \"HDMI-9\"",
         1},
    };
    for (const MonitorCase& c : cases) {
        SCOPED_TRACE(c.what);
        XSession x = XSession::with_monitors(c.monitors);
        Icons icons;
        DockRun run(items_toml(icons.dir, {{"Red App", "true", kRed}, {"Blue App", "true", kBlue}},
                               c.settings));
        const Window window = run.start_and_wait(x);
        const auto g = x.geometry(window);
        EXPECT_TRUE(at_bottom_centre_of(g, c.monitors[c.expected])) << described(g);
        const std::string message =
            c.settings.find("HDMI-9") != std::string::npos
                ? "quorvel: no monitor named \"HDMI-9\", using the primary monitor\n"
                : "";
        // Compared whole, so the cases without a wrong output name also require that the dock
        // prints nothing.
        EXPECT_EQ(run.stderr_text(), message);
    }
}

TEST(RealDesktop, TheDockFollowsChangesOfTheMonitors) {
    if (const auto reason = XSession::monitors_unavailable()) GTEST_SKIP() << *reason;
    const std::vector<Monitor> start{{"DUMMY0", 1920, 1080, 0, 0, true},
                                     {"DUMMY1", 1920, 1080, 1920, 0}};
    XSession x = XSession::with_monitors(start);
    Icons icons;
    DockRun run(items_toml(icons.dir, {{"Red App", "true", kRed}, {"Blue App", "true", kBlue}}));
    const Window window = run.start_and_wait(x);
    // Without this start on the first monitor, the first change below would not prove that the
    // dock moved.
    ASSERT_TRUE(at_bottom_centre_of(x.geometry(window), start[0]));

    // Applied in turn to one running dock, so each starts from the layout before it. Reordering
    // them changes what is tested: the resize keeps the place the primary was moved to just
    // before.
    const std::pair<const char*, std::vector<Monitor>> changes[] = {
        {"another primary", {{"DUMMY0", 1920, 1080, 0, 0}, {"DUMMY1", 1920, 1080, 1920, 0, true}}},
        {"the primary moved below and smaller",
         {{"DUMMY0", 1920, 1080, 0, 0}, {"DUMMY1", 1280, 720, 320, 1080, true}}},
        {"the primary resized",
         {{"DUMMY0", 1920, 1080, 0, 0}, {"DUMMY1", 1600, 900, 320, 1080, true}}},
        {"the primary removed", {{"DUMMY0", 1920, 1080, 0, 0, true}}},
        {"a new primary added",
         {{"DUMMY0", 1920, 1080, 0, 0}, {"DUMMY2", 2560, 1440, 1920, 0, true}}},
    };
    for (const auto& [what, monitors] : changes) {
        SCOPED_TRACE(what);
        x.set_monitors(monitors);
        // Dereferenced without a check, so every layout in changes must have a primary monitor.
        const Monitor& target = *std::find_if(monitors.begin(), monitors.end(),
                                              [](const Monitor& m) { return m.primary; });
        EXPECT_TRUE(
            e2e::wait_for([&] { return at_bottom_centre_of(x.geometry(window), target); }, 1s))
            << described(x.geometry(window));
        // Still drawn: its icons show where it now is.
        const auto g = x.geometry(window);
        // The red icon is the left of two, 54 / 2 = 27 from the centre. The position comes from
        // the geometry read after the move, and the picture may follow a little later.
        EXPECT_TRUE(e2e::wait_for([&] {
            return x.capture(g.x + g.width / 2 - 27, g.y + g.height - 32, 1, 1).at(0, 0) == kRed;
        }));
    }
    EXPECT_TRUE(run.process().running());
    EXPECT_EQ(run.stderr_text(), "");
}

}  // namespace

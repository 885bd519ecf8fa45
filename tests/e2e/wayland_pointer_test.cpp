// The pointer on the real dock on headless sway, moved and pressed through
// wlroots' virtual pointer: hover and the label, presses on items, and the
// edge that reveals a hidden dock, seen through the screen's pixels, sway's
// tree and the processes the dock starts.

#include <gtest/gtest.h>

#include <json-glib/json-glib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dock_run.hpp"
#include "sway.hpp"
#include "temp_tree.hpp"
#include "virtual_pointer.hpp"
#include "worked.hpp"
#include "x_session.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Button = test::VirtualPointer::Button;

constexpr int kOutputWidth = 1280;
constexpr int kOutputHeight = 720;
constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kBlue = 0x0000FF;
constexpr uint32_t kGreen = 0x00FF00;
// A fully magnified icon: 48 × 1.67 = 80.16; its neighbour 54 away is drawn
// at 75 and every other icon smaller still.
constexpr int kMagnified = 80;
constexpr int kResting = e2e::worked::kIcon;
// The cursor's image reaches this far left of and above the pointer.
constexpr int kCursorSlack = 4;

struct Item {
    std::string name;
    std::string exec;
    uint32_t colour;
};

using e2e::Box;
using e2e::drawn_box;

// The pixels of this colour in one column of the screen.
int column_run(const e2e::Picture& picture, int x, uint32_t rgb) {
    int count = 0;
    for (int y = 0; y < picture.height; ++y) count += picture.at(x, y) == rgb;
    return count;
}

// The real dock on sway, its output 1280 × 720 at the given scale, with
// the given items and settings, and a pointer that starts at the top of the
// output, far from the dock. Pointer positions are in the layout's logical
// pixels; screenshots are in the output's pixels, scale to one logical.
struct DockOnSway {
    int scale;
    e2e::Sway sway;
    test::TempTree dir;
    e2e::DockRun run;
    test::VirtualPointer pointer;
    size_t items;
    int x = 0;
    int y = 0;

    DockOnSway(const std::vector<Item>& list, const std::string& settings, int output_scale = 1)
        : scale(output_scale),
          sway(kOutputWidth, kOutputHeight, 1, {.scale = output_scale}),
          run(toml(dir, list, settings)),
          pointer(sway.socket_path(), width(), height()),
          items(list.size()) {
        move_to(width() / 2, 10);
        e2e::wait_for([&] { return !sway.ipc_socket().empty(); });
        run.start({{"WAYLAND_DISPLAY", sway.socket()},
                   {"XDG_RUNTIME_DIR", sway.runtime_dir()},
                   {"SWAYSOCK", sway.ipc_socket()}});
    }
    static std::string toml(const test::TempTree& dir, const std::vector<Item>& list,
                            const std::string& settings) {
        std::vector<std::tuple<std::string, std::string, uint32_t>> items;
        for (const Item& item : list) items.emplace_back(item.name, item.exec, item.colour);
        return e2e::items_toml(dir.path(), items, settings);
    }

    // The layout, in logical pixels.
    int width() const { return kOutputWidth / scale; }
    int height() const { return kOutputHeight / scale; }
    // The resting panel, centred by the compositor on the bottom edge (its
    // width and the output's are even).
    int panel_width() const { return e2e::worked::panel_width(static_cast<int>(items)); }
    int panel_left() const { return (width() - panel_width()) / 2; }
    int panel_top() const { return height() - e2e::worked::kPanelHeight; }
    // Item i's resting centre, and a row through the resting icons.
    int item_x(size_t i) const {
        return panel_left() + e2e::worked::kFirstCentreInPanel +
               static_cast<int>(i) * e2e::worked::kStep;
    }
    int icon_y() const { return height() - e2e::worked::kPadY - kResting / 2; }
    // The bottom edge: the layout's last row.
    int edge_y() const { return height() - 1; }

    // One move of the pointer, straight there.
    void move_to(int to_x, int to_y) {
        pointer.move_to(to_x, to_y);
        x = to_x;
        y = to_y;
    }
    // Moves there as a mouse does, in steps of a few pixels, so that the
    // dock hears motion once the pointer is on it.
    void glide_to(int to_x, int to_y) {
        constexpr int kStride = 6;
        while (x != to_x || y != to_y) {
            move_to(x + std::clamp(to_x - x, -kStride, kStride),
                    y + std::clamp(to_y - y, -kStride, kStride));
        }
    }
    // Far above the dock, at the top of the output.
    void leave() { glide_to(width() / 2, 10); }
    // One pixel to the side and back: motion where the pointer rests. (A
    // dock busy as the pointer came in can miss the motions that came with
    // the enter.)
    void nudge() {
        move_to(x + 1, y);
        move_to(x - 1, y);
    }

    // Output pixels of a logical position or length.
    int px(int logical) const { return logical * scale; }
    // What the dock draws, through grim, without the cursor.
    e2e::Picture screen() const {
        e2e::Picture picture = sway.screenshot();
        e2e::paint_over_cursor(picture, x, y, scale);
        return picture;
    }
    // Whether the icon of this colour is drawn fully magnified, or at rest,
    // under the pointer: its height in a column just left of the cursor.
    int icon_height(const e2e::Picture& picture, uint32_t colour) const {
        return column_run(picture, px(x - 2 * kCursorSlack), colour);
    }
    bool magnified(const e2e::Picture& picture, uint32_t colour) const {
        const int height = icon_height(picture, colour);
        return height >= px(kMagnified - 1) && height <= px(kMagnified + 1);
    }

    // The panel drawn as it rests: as wide as its icons, flush with the
    // bottom edge, centred, and nothing drawn above it.
    bool resting(const e2e::Picture& picture) const {
        const std::optional<Box> box = drawn_box(picture);
        return box && box->left == px(panel_left()) &&
               box->right == px(panel_left() + panel_width()) - 1 &&
               box->bottom == kOutputHeight - 1 && box->top >= px(panel_top());
    }
    bool rests() const { return resting(screen()); }

    // The first item's icon, drawn where it rests.
    bool shown(const e2e::Picture& picture) const {
        return !picture.pixels.empty() && picture.at(px(item_x(0)), px(icon_y())) == kRed;
    }
    // Hidden: nothing drawn but the line along the bottom edge, two rows
    // high, under the resting panel.
    bool hidden(const e2e::Picture& picture) const {
        const std::optional<Box> box = drawn_box(picture);
        return box && box->top >= kOutputHeight - 2 * scale && box->bottom == kOutputHeight - 1 &&
               box->left >= px(panel_left()) && box->right < px(panel_left() + panel_width()) &&
               box->width() > px(panel_width()) / 2;
    }

    // The label band, above the panel: the window's top 50 rows, in output
    // rows [from, to).
    int band_from() const { return px(height() - e2e::worked::kWindowHeight); }
    int band_to() const { return px(panel_top()); }
    std::optional<Box> label(const e2e::Picture& picture) const {
        return drawn_box(picture, band_from(), band_to());
    }

    void keep(const e2e::Picture& picture, const std::string& name) const {
        fs::create_directories(ARTIFACTS_DIR);
        picture.write_png(fs::path(ARTIFACTS_DIR) / name);
    }
};

// Hovering an icon draws it magnified under the pointer and the item's
// name in a label above the panel; leaving puts everything back. At scale
// 2 the dock draws in twice the pixels where the pointer's logical position
// says.
TEST(WaylandPointer, HoverMagnifiesTheIconAndLabelsItAboveThePanel) {
    for (const int scale : {1, 2}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        DockOnSway d({{"One", "true", kRed}, {"A much longer name", "true", kBlue}}, "", scale);
        e2e::Picture before;
        ASSERT_TRUE(e2e::wait_for([&] { return d.resting(before = d.screen()); }, 30s))
            << "dock stderr: " << d.run.stderr_text();
        EXPECT_FALSE(d.label(before)) << "a label before any hover";
        EXPECT_EQ(column_run(before, d.px(d.item_x(0)), kRed), d.px(kResting));
        EXPECT_EQ(column_run(before, d.px(d.item_x(1)), kBlue), d.px(kResting));

        // On the first icon: it grows to its full size, the second less.
        d.glide_to(d.item_x(0), d.icon_y());
        e2e::Picture first;
        EXPECT_TRUE(e2e::wait_for([&] {
            first = d.screen();
            if (d.magnified(first, kRed) && d.label(first)) return true;
            d.nudge();
            return false;
        })) << "no magnified icon and label under the pointer: the icon "
            << d.icon_height(first, kRed) << " high";
        d.keep(first, "wayland-hover-" + std::to_string(scale) + ".png");
        const std::optional<Box> short_label = d.label(first);
        ASSERT_TRUE(short_label);
        // The label stands clear above the panel, and the panel still rests
        // on the bottom edge.
        EXPECT_LT(short_label->bottom, d.px(d.panel_top()));
        EXPECT_GT(short_label->width(), d.px(20));
        const std::optional<Box> panel = drawn_box(first, d.px(d.panel_top()), kOutputHeight);
        ASSERT_TRUE(panel);
        EXPECT_EQ(panel->bottom, kOutputHeight - 1);

        // On the second: its longer name makes a wider label.
        d.glide_to(d.item_x(1), d.icon_y());
        std::optional<Box> long_label;
        EXPECT_TRUE(e2e::wait_for([&] {
            const e2e::Picture second = d.screen();
            long_label = d.label(second);
            if (d.magnified(second, kBlue) && long_label &&
                long_label->width() > short_label->width() + d.px(40)) {
                return true;
            }
            d.nudge();
            return false;
        })) << "the second item's label: "
            << (long_label ? long_label->width() : 0) << " wide, the first's "
            << short_label->width();

        d.leave();
        EXPECT_TRUE(e2e::wait_for([&] { return d.rests(); })) << "not back at rest";
        EXPECT_FALSE(d.label(d.screen()));
        EXPECT_EQ(d.run.stderr_text(), "");
        EXPECT_TRUE(d.run.process().running());
    }
}

// A left press starts the command of the item under the pointer, and only
// that one; at scale 2 too, where the pointer's position is in logical
// pixels.
TEST(WaylandPointer, LeftPressLaunchesTheItemUnderThePointer) {
    for (const int scale : {1, 2}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        test::TempTree marks;
        const std::string first = marks.path("first");
        const std::string second = marks.path("second");
        DockOnSway d({{"First", "touch " + first, kRed}, {"Second", "touch " + second, kBlue}}, "",
                     scale);
        ASSERT_TRUE(e2e::wait_for([&] { return d.rests(); }, 30s))
            << "dock stderr: " << d.run.stderr_text();

        d.glide_to(d.item_x(1), d.icon_y());
        d.pointer.click(Button::left);
        EXPECT_TRUE(e2e::wait_for([&] { return fs::exists(second); }));
        EXPECT_FALSE(fs::exists(first));
        d.glide_to(d.item_x(0), d.icon_y());
        d.pointer.click(Button::left);
        EXPECT_TRUE(e2e::wait_for([&] { return fs::exists(first); }));
        EXPECT_EQ(d.run.stderr_text(), "quorvel: launching touch " + second +
                                           "\nquorvel: launching touch " + first + "\n");
    }
}

// Runs swaymsg with the given words against the session's sway; its
// output, or nothing when it failed.
std::optional<std::string> swaymsg(const e2e::Sway& sway, const std::vector<std::string>& words) {
    test::TempTree dir;
    std::vector<std::string> argv = {"swaymsg", "-s", sway.ipc_socket()};
    argv.insert(argv.end(), words.begin(), words.end());
    const e2e::Outcome outcome = e2e::run_to_end(argv, {}, dir.path(), 30s);
    if (outcome.status != 0) return std::nullopt;
    return outcome.out;
}

// What sway's tree says of its views: the process of each of app_id, and
// the focused one's.
struct Views {
    std::vector<int64_t> pids;
    std::optional<int64_t> focused;
};
Views views_of(const e2e::Sway& sway, const std::string& app_id) {
    Views found;
    e2e::for_each_view(sway, [&](JsonObject* view) {
        if (json_object_get_string_member(view, "app_id") != app_id) return;
        const int64_t pid = json_object_get_int_member(view, "pid");
        found.pids.push_back(pid);
        if (json_object_get_boolean_member(view, "focused")) found.focused = pid;
    });
    return found;
}

// The test's application window on sway, whose app id is its name, gone
// with the object.
class AppWindow {
  public:
    AppWindow(const e2e::Sway& sway, const std::string& name) {
        process_ = e2e::spawn({APP_WINDOW_PATH, name}, sway.client_environment(),
                              log_.path("app_window.log"));
    }
    ~AppWindow() { process_.kill_now(); }
    AppWindow(const AppWindow&) = delete;
    AppWindow& operator=(const AppWindow&) = delete;

    int64_t pid() const { return process_.pid; }

  private:
    test::TempTree log_;
    e2e::Process process_;
};

// With running_apps, two items whose programs, qvone and qvtwo, are the
// test's application window under those names: its app id.
struct RunningApps {
    test::TempTree programs;
    std::unique_ptr<DockOnSway> dock;

    RunningApps() {
        for (const char* name : {"qvone", "qvtwo"}) programs.link(name, APP_WINDOW_PATH);
        dock = std::make_unique<DockOnSway>(
            std::vector<Item>{{"One", programs.path("qvone") + " qvone", kRed},
                              {"Two", programs.path("qvtwo") + " qvtwo", kBlue}},
            "running_apps = true");
        // Moving the pointer over windows on its way to the dock must not
        // focus them.
        swaymsg(dock->sway, {"focus_follows_mouse no"});
    }

    // The dashes of running windows under item i, in the panel's bottom
    // padding (runs of lit pixels on the fourth row from the bottom under
    // its icon).
    int dashes(const e2e::Picture& picture, size_t i) const {
        if (picture.pixels.empty()) return 0;
        const DockOnSway& d = *dock;
        const int row = kOutputHeight - 4;
        int count = 0;
        bool lit_before = false;
        for (int x = d.px(d.item_x(i) - 24); x < d.px(d.item_x(i) + 24); ++x) {
            const uint32_t p = picture.at(x, row);
            const bool lit = ((p >> 16) & 0xff) > 140 && ((p >> 8) & 0xff) > 100;
            if (lit && !lit_before) ++count;
            lit_before = lit;
        }
        return count;
    }
    bool marks(int first, int second) const {
        const e2e::Picture picture = dock->screen();
        return dashes(picture, 0) == first && dashes(picture, 1) == second;
    }

    // The dock's "launching" lines naming the program.
    int launches(const std::string& program) const {
        const std::string text = dock->run.stderr_text();
        const std::string line = "quorvel: launching " + programs.path(program);
        int count = 0;
        for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) {
            ++count;
        }
        return count;
    }
};

// A middle press on an item with a window starts another copy of its
// program; on an item without one it does nothing. The press on the item
// without a window comes first, so that once the other copy is up the dock
// has handled both.
TEST(WaylandPointer, MiddlePressStartsAnotherCopyOfARunningApp) {
    RunningApps apps;
    DockOnSway& d = *apps.dock;
    ASSERT_TRUE(e2e::wait_for([&] { return d.rests(); }, 30s))
        << "dock stderr: " << d.run.stderr_text();
    AppWindow window(d.sway, "qvone");
    ASSERT_TRUE(e2e::wait_for([&] { return apps.marks(1, 0); }, 30s))
        << "the dock did not mark the window";

    d.glide_to(d.item_x(1), d.icon_y());
    d.pointer.click(Button::middle);
    d.glide_to(d.item_x(0), d.icon_y());
    d.pointer.click(Button::middle);
    Views one;
    EXPECT_TRUE(
        e2e::wait_for([&] { return (one = views_of(d.sway, "qvone")).pids.size() == 2; }, 30s))
        << "qvone has " << one.pids.size() << " views";
    EXPECT_NE(std::find(one.pids.begin(), one.pids.end(), window.pid()), one.pids.end());
    EXPECT_EQ(apps.launches("qvone"), 1);
    EXPECT_EQ(apps.launches("qvtwo"), 0);
    EXPECT_TRUE(views_of(d.sway, "qvtwo").pids.empty());
    EXPECT_TRUE(d.run.process().running());
}

// With two windows of an app, each left press on its item activates the
// other: sway's focus goes back and forth between them, and nothing is
// started.
TEST(WaylandPointer, LeftPressesGoThroughTheWindowsOfARunningApp) {
    RunningApps apps;
    DockOnSway& d = *apps.dock;
    ASSERT_TRUE(e2e::wait_for([&] { return d.rests(); }, 30s))
        << "dock stderr: " << d.run.stderr_text();
    AppWindow older(d.sway, "qvone");
    ASSERT_TRUE(e2e::wait_for([&] { return views_of(d.sway, "qvone").pids.size() == 1; }, 30s));
    AppWindow newer(d.sway, "qvone");
    // Sway focuses the newer window as it maps; the press that follows
    // must find the dock knowing both windows.
    ASSERT_TRUE(
        e2e::wait_for([&] { return views_of(d.sway, "qvone").focused == newer.pid(); }, 30s));
    ASSERT_TRUE(e2e::wait_for([&] { return apps.marks(2, 0); }, 30s))
        << "the dock does not show the two windows";

    d.glide_to(d.item_x(0), d.icon_y());
    for (const AppWindow* expected : {&older, &newer, &older}) {
        d.pointer.click(Button::left);
        std::optional<int64_t> focused;
        EXPECT_TRUE(e2e::wait_for(
            [&] { return (focused = views_of(d.sway, "qvone").focused) == expected->pid(); }, 30s))
            << "focused: " << focused.value_or(-1) << ", expected " << expected->pid();
    }
    EXPECT_EQ(views_of(d.sway, "qvone").pids.size(), 2u);
    EXPECT_EQ(apps.launches("qvone"), 0);
    EXPECT_TRUE(d.run.process().running());
}

// hide = "auto": hidden at first; the pointer arriving on the bottom edge
// under the panel and resting there after a motion reveals the dock once
// the delay has passed; leaving hides it again.
TEST(WaylandPointer, AutoHideRevealsAfterARestOnTheEdgeAndHidesAfterLeaving) {
    DockOnSway d({{"One", "true", kRed}, {"Two", "true", kBlue}},
                 "hide = \"auto\"\nreveal_delay_ms = 1500\nhide_delay_ms = 1500");
    e2e::Picture look;
    ASSERT_TRUE(e2e::wait_for([&] { return d.hidden(look = d.screen()); }, 30s))
        << "not hidden at start; dock stderr: " << d.run.stderr_text();
    d.keep(look, "wayland-hidden-line.png");

    d.glide_to(d.item_x(0), d.edge_y());
    // A motion along the line, as a hand resting a mouse makes.
    d.move_to(d.x + 1, d.edge_y());
    const auto rested = std::chrono::steady_clock::now();
    look = d.screen();
    if (std::chrono::steady_clock::now() - rested < 1500ms) {
        EXPECT_TRUE(d.hidden(look)) << "revealed before the delay";
    }
    // Up, with the first icon magnified over the pointer.
    EXPECT_TRUE(e2e::wait_for([&] {
        const e2e::Picture up = d.screen();
        return d.shown(up) && d.magnified(up, kRed);
    })) << "not revealed by a rest";

    d.leave();
    const auto left = std::chrono::steady_clock::now();
    look = d.screen();
    if (std::chrono::steady_clock::now() - left < 1500ms) {
        EXPECT_TRUE(d.shown(look)) << "hidden before the delay";
    }
    EXPECT_TRUE(e2e::wait_for([&] { return d.hidden(d.screen()); })) << "not hidden after leaving";
    EXPECT_EQ(d.run.stderr_text(), "");
    EXPECT_TRUE(d.run.process().running());
}

// The pointer put onto the edge line in one move from far above: sway
// tells the dock only that it entered there, with no motion after, and the
// pointer then rests. That is a rest on the edge all the same.
TEST(WaylandPointer, AutoHideRevealsForARestThatBeganWithAnEnter) {
    DockOnSway d({{"One", "true", kRed}, {"Two", "true", kBlue}}, "hide = \"auto\"");
    ASSERT_TRUE(e2e::wait_for([&] { return d.hidden(d.screen()); }, 30s))
        << "not hidden at start; dock stderr: " << d.run.stderr_text();
    // The pointer has not moved since it was put far above at the start.
    d.move_to(d.item_x(0), d.edge_y());
    EXPECT_TRUE(e2e::wait_for([&] { return d.shown(d.screen()); })) << "not revealed by a rest";
    EXPECT_TRUE(d.run.process().running());
}

// A pass across the whole dock at the height of its icons: the icon under
// the pointer is the magnified one wherever the pointer is, the panel
// stays on the bottom edge, centred, as high as ever, and once the pointer
// has gone the dock is back at rest.
TEST(WaylandPointer, APassAcrossTheDockIsFollowedAndTheDockComesBackToRest) {
    const std::vector<Item> items = {
        {"One", "true", kRed}, {"Two", "true", kBlue}, {"Three", "true", kGreen}};
    DockOnSway d(items, "");
    ASSERT_TRUE(e2e::wait_for([&] { return d.rests(); }, 30s))
        << "dock stderr: " << d.run.stderr_text();
    const int centre = kOutputWidth / 2;

    // Steps of 3 from a step of an icon before the first: the pointer
    // passes every resting centre exactly.
    d.glide_to(d.item_x(0) - e2e::worked::kStep, d.icon_y());
    size_t next = 0;
    while (d.x < d.panel_left() + d.panel_width() + 20) {
        d.move_to(d.x + 3, d.y);
        const e2e::Picture look = d.screen();
        // The panel's rows: whatever the pointer does, it keeps its place.
        const std::optional<Box> panel = drawn_box(look, d.px(d.panel_top()), kOutputHeight);
        ASSERT_TRUE(panel) << "at x " << d.x;
        EXPECT_EQ(panel->bottom, kOutputHeight - 1) << "at x " << d.x;
        EXPECT_LE(std::abs(panel->left + panel->right + 1 - 2 * centre), 2) << "at x " << d.x;
        EXPECT_LE(panel->top, d.px(d.panel_top()) + d.scale) << "at x " << d.x;
        // At each resting centre, that item is the one magnified under the
        // pointer.
        if (next < items.size() && d.x >= d.item_x(next)) {
            const uint32_t colour = items[next].colour;
            EXPECT_TRUE(e2e::wait_for([&] { return d.magnified(d.screen(), colour); }))
                << items[next].name << " not magnified under the pointer at x " << d.x;
            ++next;
        }
    }
    EXPECT_EQ(next, items.size());

    d.leave();
    EXPECT_TRUE(e2e::wait_for([&] { return d.rests(); })) << "not back at rest";
    const e2e::Picture rest = d.screen();
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(column_run(rest, d.px(d.item_x(i)), items[i].colour), d.px(kResting))
            << items[i].name;
    }
    EXPECT_EQ(d.run.stderr_text(), "");
}

}  // namespace

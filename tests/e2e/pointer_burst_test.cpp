// The dock under bursts of pointer motion, as a fast mouse sends them: what
// it shows once the pointer stops, and what a press in the middle of a burst
// starts. On X11 the dock asks where the pointer is once a frame behind
// motion hints, so it never sees most of these positions; what it shows and
// starts must not depend on that.

// Before Xlib, whose macros (None, Bool) would break it.
#include <gtest/gtest.h>

#include <X11/extensions/XTest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "dock_run.hpp"
#include "worked.hpp"
#include "x_session.hpp"

namespace {

namespace fs = std::filesystem;
using e2e::DockRun;
using e2e::Picture;
using e2e::XSession;
using namespace std::chrono_literals;

constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;

// Four items of 48: the resting panel is 14 + 4 x 48 + 3 x 6 + 14 wide,
// icon j's centre 14 + 24 + 54 j into it, and the icons rest 8 above the
// window's bottom edge.
constexpr int kItems = 4;
constexpr int kPanelWidth = e2e::worked::panel_width(kItems);
constexpr int kIconCentreFromBottom = e2e::worked::kPadY + e2e::worked::kIcon / 2;
constexpr uint32_t kColours[kItems] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00};

struct Point {
    int x = 0;
    int y = 0;
};

// Where the pointer goes from `from` through each waypoint, in steps of 1
// to 3 pixels along the longer axis, as a fast mouse reports it.
std::vector<Point> path(Point from, const std::vector<Point>& waypoints) {
    std::vector<Point> moves;
    int stride = 0;
    for (const Point& to : waypoints) {
        const int dx = to.x - from.x, dy = to.y - from.y;
        const int length = std::max(std::abs(dx), std::abs(dy));
        for (int done = 0; done < length;) {
            done = std::min(length, done + 1 + stride++ % 3);
            moves.push_back({from.x + dx * done / length, from.y + dy * done / length});
        }
        from = to;
    }
    return moves;
}

// Sends the moves (and a press and release of the primary button after
// the move of index click_after, if given) through XTest as fast as the
// connection takes them: nothing waits for the server between them.
void burst(const XSession& x, const std::vector<Point>& moves,
           std::optional<size_t> click_after = std::nullopt) {
    Display* display = x.display();
    for (size_t i = 0; i < moves.size(); ++i) {
        XTestFakeMotionEvent(display, DefaultScreen(display), moves[i].x, moves[i].y, CurrentTime);
        if (click_after == i) {
            XTestFakeButtonEvent(display, 1, True, CurrentTime);
            XTestFakeButtonEvent(display, 1, False, CurrentTime);
        }
        XFlush(display);
    }
    XSync(display, False);
}

bool compositing(const XSession& x) {
    const Atom selection = XInternAtom(x.display(), "_NET_WM_CM_S0", False);
    return XGetSelectionOwner(x.display(), selection) != 0;
}

// A test server with the dock of four items; item j's command is
// `touch <marks>/j`.
struct Dock {
    XSession x{kScreenWidth, kScreenHeight};
    fs::path icons =
        fs::temp_directory_path() / ("quorvel-burst-icons." + std::to_string(getpid()));
    fs::path marks =
        fs::temp_directory_path() / ("quorvel-burst-marks." + std::to_string(getpid()));
    DockRun run{toml()};
    e2e::Owned compositor;
    Window window = 0;
    XSession::Geometry g{};
    // What the dock shows while the pointer is nowhere near it.
    Picture rest;

    explicit Dock(bool composited) {
        if (composited) start_compositor();
        x.move_pointer(away().x, away().y);
        window = run.start_and_wait(x);
        g = x.geometry(window);
        wait_until_shaped(!composited);
        look_at_rest();
    }
    ~Dock() {
        run.process().kill_now();
        compositor.process.kill_now();
        fs::remove_all(icons);
        fs::remove_all(marks);
    }

    std::string toml() {
        fs::create_directories(icons);
        fs::create_directories(marks);
        std::vector<std::tuple<std::string, std::string, uint32_t>> items;
        for (int j = 0; j < kItems; ++j) {
            items.emplace_back("App " + std::to_string(j), "touch " + mark(j).string(),
                               kColours[j]);
        }
        return e2e::items_toml(icons, items);
    }
    fs::path mark(int item) const { return marks / std::to_string(item); }

    void start_compositor() {
        compositor.process = e2e::start_xcompmgr(x, run.dir() / "xcompmgr.log");
    }
    void stop_compositor() {
        compositor.process.kill_now();
        ASSERT_TRUE(e2e::wait_for([&] { return !compositing(x); }));
    }
    // Without a compositing manager the window is cut to what it shows;
    // this waits until the dock has followed the change.
    void wait_until_shaped(bool shaped) const {
        EXPECT_TRUE(e2e::wait_for([&] { return x.shaped(window) == shaped; }))
            << (shaped ? "still unshaped" : "still shaped");
    }

    // Points of the screen, from points of the window.
    Point at(int wx, int wy) const { return {g.x + wx, g.y + wy}; }
    int margin() const { return (g.width - kPanelWidth) / 2; }
    // Item j's resting centre, in window coordinates.
    int centre(int item) const {
        return margin() + e2e::worked::kFirstCentreInPanel + e2e::worked::kStep * item;
    }
    int icon_row() const { return g.height - kIconCentreFromBottom; }
    Point away() const { return {kScreenWidth / 2, 200}; }

    Picture look() const { return x.capture(g.x, g.y, g.width, g.height); }
    // What the dock shows once it no longer changes: the same twice, a
    // little apart.
    Picture settled() const {
        Picture last = look();
        EXPECT_TRUE(e2e::wait_for(
            [&] {
                std::this_thread::sleep_for(150ms);
                Picture now = look();
                const bool same = now.pixels == last.pixels;
                last = std::move(now);
                return same;
            },
            15s))
            << "the dock never settled";
        return last;
    }

    // What a direct move to the point shows: the pointer first leaves the
    // dock and the dock is back at rest, then goes to the point in one move.
    // hovered: the point is over what the dock shows, so the picture must
    // change.
    Picture direct_move(Point to, bool hovered) const {
        x.move_pointer(away().x, away().y);
        EXPECT_TRUE(e2e::wait_for([&] { return look().pixels == rest.pixels; }, 15s))
            << "no return to rest";
        x.move_pointer(to.x, to.y);
        if (!hovered) return settled();
        Picture changed;
        EXPECT_TRUE(e2e::wait_for(
            [&] {
                changed = look();
                return changed.pixels != rest.pixels;
            },
            15s))
            << "nothing changed under the pointer";
        return settled();
    }

    // Takes what the dock shows with the pointer away from it, as it is
    // now drawn.
    void look_at_rest() {
        x.move_pointer(away().x, away().y);
        rest = settled();
    }

    // At least count moves from the point where the pointer is, back and
    // forth across the whole window, through the icons, the label band and
    // past both ends, then to the end point.
    std::vector<Point> burst_to(Point from, Point end, size_t count) const {
        std::vector<Point> waypoints{end};
        std::vector<Point> moves;
        for (int i = 0; moves.size() < count; ++i) {
            const bool rightward = i % 2 == 0;
            waypoints.insert(waypoints.end() - 1,
                             {at(rightward ? g.width + 15 : -15, icon_row() - 10 * (i % 4)),
                              at(g.width / 2, 30 + 5 * (i % 3))});
            moves = path(from, waypoints);
        }
        return moves;
    }
};

void save(const Picture& picture, const std::string& name) {
    fs::create_directories(ARTIFACTS_DIR);
    picture.write_png(fs::path(ARTIFACTS_DIR) / name);
}

int differing_pixels(const Picture& a, const Picture& b) {
    if (a.pixels.size() != b.pixels.size()) return -1;
    int count = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) count += a.pixels[i] != b.pixels[i];
    return count;
}

// Where a burst ends, in window coordinates of the dock, and how long it is.
struct Stop {
    const char* name;
    Point (*end)(const Dock&);
    bool hovered;
    size_t moves;
};

const Stop kStops[] = {
    {"icon-centre",
     [](const Dock& d) {
         return Point{d.centre(1), d.icon_row()};
     },
     true, 400},
    {"between-icons",
     [](const Dock& d) {
         return Point{(d.centre(1) + d.centre(2)) / 2, d.icon_row() + 5};
     },
     true, 400},
    {"last-icon",
     [](const Dock& d) {
         return Point{d.centre(kItems - 1) + 7, d.icon_row() + 12};
     },
     true, 400},
    // Beside the panel, in the room left for magnified icons, but beyond
    // where the panel reaches when magnified for a pointer there: nothing
    // there is the dock's, however the pointer came. (Closer to the resting
    // panel, a pointer that slides out sideways stays on the magnified
    // panel, which a pointer coming straight there never widens.)
    {"beside-panel",
     [](const Dock& d) {
         return Point{d.margin() / 3, d.icon_row()};
     },
     false, 400},
    // Long bursts back and forth, about 2000 moves.
    {"long-off-dock",
     [](const Dock& d) {
         return Point{d.g.width / 2, -40};
     },
     false, 2000},
    {"long-on-icon",
     [](const Dock& d) {
         return Point{d.centre(2) - 9, d.icon_row() - 4};
     },
     true, 2000},
};

// A burst of motion that stops at the stop's point: once it settles, the
// dock shows what a direct move there shows, and goes on showing it.
void expect_burst_settles_as_a_direct_move(const Dock& dock, const Stop& stop,
                                           const std::string& setting) {
    SCOPED_TRACE(std::string(stop.name) + ", " + setting);
    const Point local = stop.end(dock);
    const Point end = dock.at(local.x, local.y);
    const Picture reference = dock.direct_move(end, stop.hovered);
    if (!stop.hovered) {
        EXPECT_EQ(differing_pixels(reference, dock.rest), 0) << "something hovered";
    }

    const auto moves = dock.burst_to(end, end, stop.moves);
    ASSERT_GE(moves.size(), stop.moves);
    burst(dock.x, moves);

    Picture after;
    const bool same = e2e::wait_for(
        [&] {
            after = dock.look();
            return after.pixels == reference.pixels;
        },
        15s);
    if (!same) {
        save(after, std::string("burst-") + stop.name + "-" + setting + ".png");
        save(reference, std::string("direct-") + stop.name + "-" + setting + ".png");
    }
    ASSERT_TRUE(same) << differing_pixels(after, reference)
                      << " pixels differ from a direct move after " << moves.size() << " moves";
    // No late frame from the burst shows up afterwards.
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(differing_pixels(dock.look(), reference), 0) << "changed after settling";
}

TEST(PointerBurst, SettlesOnWhatADirectMoveShows) {
    for (const bool composited : {false, true}) {
        const std::string setting = composited ? "xcompmgr" : "shaped";
        SCOPED_TRACE(setting);
        Dock dock(composited);

        // The comparison tells points 1 pixel apart from each other.
        const Point centre = dock.at(dock.centre(1) + 10, dock.icon_row());
        const Picture here = dock.direct_move(centre, true);
        const Picture beside = dock.direct_move({centre.x + 1, centre.y}, true);
        EXPECT_GT(differing_pixels(here, beside), 0) << "1 pixel to the right looks the same";

        for (const Stop& stop : kStops) expect_burst_settles_as_a_direct_move(dock, stop, setting);
        EXPECT_TRUE(dock.run.process().running());
        EXPECT_EQ(dock.run.stderr_text(), "");
    }
}

// The items whose marks exist.
std::vector<int> started(const Dock& dock) {
    std::vector<int> items;
    for (int j = 0; j < kItems; ++j) {
        if (fs::exists(dock.mark(j))) items.push_back(j);
    }
    return items;
}

size_t launches(const Dock& dock) {
    const std::string text = dock.run.stderr_text();
    size_t count = 0;
    for (size_t at = 0; (at = text.find("quorvel: launching ", at)) != std::string::npos; ++at) {
        ++count;
    }
    return count;
}

TEST(PointerBurst, APressInABurstStartsTheItemUnderThePointerAtThePress) {
    for (const bool composited : {false, true}) {
        const std::string setting = composited ? "xcompmgr" : "shaped";
        SCOPED_TRACE(setting);
        Dock dock(composited);
        for (int item = 0; item < kItems; ++item) {
            SCOPED_TRACE("item " + std::to_string(item));
            // Heading across the dock towards the far end from the item,
            // straight to the item and a press there, then on to the other
            // end and away: the position the dock last asked for is never
            // the item's.
            const int far = item < kItems / 2 ? kItems - 1 : 0;
            const Point far_end = dock.at(dock.centre(far), dock.icon_row());
            const Point target = dock.at(dock.centre(item), dock.icon_row());
            auto moves = path(dock.at(far == 0 ? dock.g.width - 5 : 5, dock.icon_row()),
                              {dock.at(dock.g.width / 2, dock.icon_row() - 20), far_end});
            const size_t press = moves.size();
            moves.push_back(target);
            const auto after = path(target, {dock.at(dock.centre(kItems - 1 - far), 40),
                                             dock.at(dock.g.width / 2, -60)});
            moves.insert(moves.end(), after.begin(), after.end());
            burst(dock.x, moves, press);

            ASSERT_TRUE(e2e::wait_for([&] { return !started(dock).empty(); }, 15s))
                << "nothing started; " << dock.run.stderr_text();
            // Time for a second launch, if the dock were to make one.
            std::this_thread::sleep_for(500ms);
            EXPECT_EQ(started(dock), std::vector<int>{item});
            EXPECT_EQ(launches(dock), static_cast<size_t>(item + 1)) << dock.run.stderr_text();
            fs::remove(dock.mark(item));
        }
        EXPECT_TRUE(dock.run.process().running());
    }
}

TEST(PointerBurst, SettlesAlikeAsACompositorStartsAndStops) {
    Dock dock(false);
    // Over an icon, and beside the panel.
    const Stop* stops[] = {&kStops[0], &kStops[3]};
    for (const Stop* stop : stops) expect_burst_settles_as_a_direct_move(dock, *stop, "before");

    dock.start_compositor();
    dock.wait_until_shaped(false);
    dock.look_at_rest();
    for (const Stop* stop : stops) expect_burst_settles_as_a_direct_move(dock, *stop, "xcompmgr");

    dock.stop_compositor();
    dock.wait_until_shaped(true);
    dock.look_at_rest();
    for (const Stop* stop : stops) expect_burst_settles_as_a_direct_move(dock, *stop, "after");
    EXPECT_TRUE(dock.run.process().running());
    EXPECT_EQ(dock.run.stderr_text(), "");
}

}  // namespace

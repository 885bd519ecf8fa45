// The pointer on the real dock on headless sway, moved and pressed through
// wlroots' virtual pointer: hover and the label, presses on items, and the
// edge that reveals a hidden dock, seen through the screen's pixels, sway's
// tree and the processes the dock starts.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "dock_on_sway.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Button = test::VirtualPointer::Button;

using e2e::AppWindow;
using e2e::Box;
using e2e::column_run;
using e2e::DockOnSway;
using e2e::drawn_box;
using e2e::Item;
using e2e::kBlue;
using e2e::kGreen;
using e2e::kOutputHeight;
using e2e::kOutputWidth;
using e2e::kRed;
using e2e::kResting;
using e2e::RunningApps;
using e2e::Views;
using e2e::views_of;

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
    // Sway focuses the newer window as it maps.
    ASSERT_TRUE(
        e2e::wait_for([&] { return views_of(d.sway, "qvone").focused == newer.pid(); }, 30s));
    ASSERT_TRUE(e2e::wait_for([&] { return apps.marks(2, 0); }, 30s))
        << "the dock does not show the two windows";

    // The dock hears of windows on a connection of its own, which on a
    // loaded machine it may read after the press that follows sway's
    // answer. A window of the other app, opened or closed without taking
    // the focus, comes after everything sway said before on that
    // connection: once its mark shows or goes, the dock knows which window
    // is active.
    d.sway.message({"no_focus [app_id=\"qvtwo\"]"});
    std::optional<AppWindow> other;
    // The marks are looked for under the resting icons: the pointer is away
    // from the dock meanwhile.
    const auto dock_caught_up = [&] {
        d.glide_to(d.item_x(0), d.icon_y() - 300);
        const bool had = other.has_value();
        if (had) {
            other.reset();
        } else {
            other.emplace(d.sway, "qvtwo");
        }
        return e2e::wait_for([&] { return apps.marks(2, had ? 0 : 1); }, 30s);
    };

    for (const AppWindow* expected : {&older, &newer, &older}) {
        ASSERT_TRUE(dock_caught_up()) << "the other app's mark did not follow its window";
        d.glide_to(d.item_x(0), d.icon_y());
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

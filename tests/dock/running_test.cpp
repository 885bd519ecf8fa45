// The dock that follows running applications: windows matched to items,
// what a press does to them, and the marks and feedback the state gives.
#include <gtest/gtest.h>

#include "dock/state.hpp"
#include "dock_items.hpp"

namespace {

using dock::DockState;

// Three items whose programs are "cmd0", "cmd1" and "cmd2", with the dock
// following running apps and the pointer over the item at index.
DockState hovering(size_t index, bool running_apps = true) {
    // The item ids stay as make_items gave them; only the programs are set here, since the tests
    // match windows by a program name such as "cmd1".
    DockState s = dock::initial_state(test::make_items(3), 48, 1.67f, true, running_apps);
    for (size_t i = 0; i < s.items.size(); ++i) s.items[i].program = "cmd" + std::to_string(i);
    // The x comes from the geometry rather than a fixed number, so it already holds the margin and
    // stays right when sizes change. The check below is an EXPECT because ASSERT cannot be used in
    // a function that returns a value.
    dock::update(s, dock::Event{ui::PointerMoved{dock::geometry(s).resting_center(index), 60}});
    EXPECT_EQ(dock::hovered_index(s), index);
    return s;
}

// Fields not named here (active, minimised, attention, pid) keep their defaults, and a test sets
// them on the returned copy. Designated initialisers must follow the order in which
// running::Window declares its members.
running::Window window(uint64_t id, std::string app_id, uint32_t recency = 0) {
    return {.id = id, .app_id = std::move(app_id), .recency = recency};
}

// The 777 is the press's time stamp; the expected Launch and Activate effects carry the same
// number, which shows that update passes it on. Minimise carries none.
dock::Effects press(DockState& s, ui::Button button = ui::Button::primary) {
    return dock::update(s, dock::Event{ui::ButtonPressed{button, 777}});
}

// Four windows go in and three are kept, in the order of the list: "other" matches no program, and
// "CMD1" matches "cmd1" because case is ignored.
TEST(RunningApps, WindowsAreMatchedToItemsAndTheRestLeftOut) {
    DockState s = hovering(0);
    dock::update(s, dock::WindowsChanged{{window(1, "cmd1"), window(2, "other"), window(3, "CMD1"),
                                          window(4, "cmd2")}});
    // An ASSERT, since the lines below index into the list and would read past its end if fewer
    // windows were kept.
    ASSERT_EQ(s.windows.size(), 3u);
    EXPECT_EQ(s.windows[0].item, test::item_id(1));
    // Window 3 at index 1 shows that the unmatched window 2 leaves no hole behind.
    EXPECT_EQ(s.windows[1].window.id, 3u);
    EXPECT_EQ(s.windows[2].item, test::item_id(2));
    EXPECT_EQ(dock::marks(s, test::item_id(0)).windows, 0u);
    EXPECT_EQ(dock::marks(s, test::item_id(1)).windows, 2u);
    EXPECT_EQ(dock::marks(s, test::item_id(2)).windows, 1u);

    // A later list replaces the earlier one.
    dock::update(s, dock::WindowsChanged{{window(4, "cmd2")}});
    // Windows 1 and 3 are missing from the new list, so the count for item 1 falls from 2 to 0.
    EXPECT_EQ(dock::marks(s, test::item_id(1)).windows, 0u);
}

// Each case sends a window list to a dock with the pointer on item 1, then presses once. With no
// window of the item the press launches; with none of them active it activates the one with the
// highest recency; with one of several active it steps to the next in list order, wrapping round;
// and when the only one is active it minimises it.
TEST(RunningApps, PressesActivateCycleAndMinimise) {
    struct Case {
        const char* what;
        std::vector<running::Window> windows;
        ui::Button button;
        // The whole list is compared, so an empty one states that the press asks for nothing at
        // all.
        dock::Effects expected;
    };
    // Both helpers take the window by value and return the changed copy, so they can wrap
    // window(...) inside the table.
    auto active = [](running::Window w) {
        w.active = true;
        return w;
    };
    auto minimised = [](running::Window w) {
        w.minimised = true;
        return w;
    };
    // The wrapping case is the one that tells list order from recency: with window 7 active,
    // recency would pick window 6 (2 against 1), but the expected answer is window 5, the first in
    // the list.
    const Case cases[] = {
        {"not running: launch",
         {window(9, "cmd2")},
         ui::Button::primary,
         {dock::Launch{test::item_id(1), 777}}},
        {"running, not active: the most recent comes forward",
         {window(5, "cmd1", 3), window(6, "cmd1", 8), window(7, "cmd1", 1)},
         ui::Button::primary,
         {dock::Activate{6, 777}}},
        {"minimised: activating restores it",
         {minimised(window(5, "cmd1", 2))},
         ui::Button::primary,
         {dock::Activate{5, 777}}},
        {"one of several active: the next in opening order",
         {window(5, "cmd1", 1), active(window(6, "cmd1", 9)), window(7, "cmd1", 2)},
         ui::Button::primary,
         {dock::Activate{7, 777}}},
        {"the last one active: back to the first",
         {window(5, "cmd1", 1), window(6, "cmd1", 2), active(window(7, "cmd1", 9))},
         ui::Button::primary,
         {dock::Activate{5, 777}}},
        {"its only window active: minimised",
         {window(4, "cmd0", 1), active(window(6, "cmd1", 9))},
         ui::Button::primary,
         {dock::Minimise{6}}},
        {"another app's window active: this one's comes forward",
         {active(window(4, "cmd0", 9)), window(6, "cmd1", 2)},
         ui::Button::primary,
         {dock::Activate{6, 777}}},
        {"middle press on a running app: another copy",
         {window(6, "cmd1")},
         ui::Button::middle,
         {dock::Launch{test::item_id(1), 777}}},
        {"middle press on an app that does not run: nothing",
         {window(9, "cmd2")},
         ui::Button::middle,
         {}},
        {"secondary press: nothing", {window(6, "cmd1")}, ui::Button::secondary, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new dock for each case, so no window or launch is carried over from the case before.
        DockState s = hovering(1);
        dock::update(s, dock::WindowsChanged{c.windows});
        EXPECT_EQ(press(s, c.button), c.expected);
    }
}

// Without running_apps the dock is the launcher: windows are not kept and
// every primary press launches, a middle press never does.
TEST(RunningApps, OffTheDockOnlyLaunches) {
    // The same set-up as in the other tests, except that following is off; window 6 would match
    // item 1 if windows were kept.
    DockState s = hovering(1, false);
    dock::update(s, dock::WindowsChanged{{window(6, "cmd1")}});
    EXPECT_TRUE(s.windows.empty());
    EXPECT_EQ(press(s), (dock::Effects{dock::Launch{test::item_id(1), 777}}));
    // The second press launches again although the first one was just answered: nothing is
    // remembered between presses.
    EXPECT_EQ(press(s), (dock::Effects{dock::Launch{test::item_id(1), 777}}));
    EXPECT_TRUE(press(s, ui::Button::middle).empty());
    // With following off the launch is not recorded either, so there is no feedback to animate and
    // starting_ms stays empty.
    dock::update(s, dock::Launched{test::item_id(1), 4242, 0});
    EXPECT_FALSE(dock::animating(s));
    EXPECT_FALSE(dock::marks(s, test::item_id(1)).starting_ms);
}

// A window belongs to an item also when the dock started its process for
// that item, whatever its class says; the process's end forgets it.
TEST(RunningApps, WindowsOfProcessesTheDockStarted) {
    // The pointer rests on item 0 so that it has no part in the match with item 2.
    DockState s = hovering(0);
    dock::update(s, dock::Launched{test::item_id(2), 4242, 0});
    running::Window w = window(8, "SomethingElse");
    // The class "SomethingElse" matches no program, which leaves the process id as the only link
    // to item 2.
    w.pid = 4242;
    dock::update(s, dock::WindowsChanged{{w}});
    ASSERT_EQ(s.windows.size(), 1u);
    EXPECT_EQ(s.windows[0].item, test::item_id(2));

    dock::update(s, dock::ProcessEnded{4242});
    // The very same list is sent again; with process 4242 forgotten, nothing ties the window to an
    // item any more and it is dropped.
    dock::update(s, dock::WindowsChanged{{w}});
    EXPECT_TRUE(s.windows.empty());
}

// A started app shows that it starts until a new window of it appears, its
// process ends, or the time is up; meanwhile the dock animates.
TEST(RunningApps, LaunchFeedbackEnds) {
    {
        SCOPED_TRACE("a new window of the item");
        DockState s = hovering(0);
        // Window 5 is known before the launch, so that its presence in later lists does not count
        // as the new window.
        dock::update(s, dock::WindowsChanged{{window(5, "cmd1")}});
        dock::update(s, dock::Launched{test::item_id(1), 100, 1000});
        EXPECT_TRUE(dock::animating(s));
        // The start is measured against the clock that ticks bring: launched at 1000, now 1250, so
        // 250 ms.
        dock::update(s, dock::Tick{1250});
        EXPECT_EQ(dock::marks(s, test::item_id(1)).starting_ms, 250);
        EXPECT_FALSE(dock::marks(s, test::item_id(0)).starting_ms);
        // The window that was already there does not end it, another
        // app's new window neither.
        dock::update(s, dock::WindowsChanged{{window(5, "cmd1"), window(6, "cmd2")}});
        EXPECT_TRUE(dock::animating(s));
        dock::update(
            s, dock::WindowsChanged{{window(5, "cmd1"), window(6, "cmd2"), window(7, "cmd1")}});
        EXPECT_FALSE(dock::animating(s));
        EXPECT_FALSE(dock::marks(s, test::item_id(1)).starting_ms);
    }
    {
        SCOPED_TRACE("the process ends");
        DockState s = hovering(0);
        dock::update(s, dock::Launched{test::item_id(1), 100, 1000});
        // Only the exact process id ends the feedback; 101 belongs to no launch and changes
        // nothing.
        dock::update(s, dock::ProcessEnded{101});
        EXPECT_TRUE(dock::animating(s));
        dock::update(s, dock::ProcessEnded{100});
        EXPECT_FALSE(dock::animating(s));
    }
    {
        SCOPED_TRACE("time is up");
        DockState s = hovering(0);
        dock::update(s, dock::Launched{test::item_id(1), 100, 1000});
        // The limit is reached at exactly kStartingMs after the launch: one millisecond earlier
        // the item still counts as starting.
        dock::update(s, dock::Tick{1000 + dock::kStartingMs - 1});
        EXPECT_TRUE(dock::animating(s));
        dock::update(s, dock::Tick{1000 + dock::kStartingMs});
        EXPECT_FALSE(dock::animating(s));
    }
}

// A launch's startup notification ends when its starting does, once; a
// dock that follows nothing ends it at once.
TEST(RunningApps, StartupNotificationsEndWithTheFeedback) {
    const dock::Effects ended{dock::EndStartup{"id-1"}};
    {
        SCOPED_TRACE("a window");
        DockState s = hovering(0);
        EXPECT_TRUE(dock::update(s, dock::Launched{test::item_id(1), 100, 0, "id-1"}).empty());
        // This launch has no notification id. When window 6 ends it below, it adds no effect, so
        // the list holds just the one EndStartup for "id-1".
        EXPECT_TRUE(dock::update(s, dock::Launched{test::item_id(2), 101, 0}).empty());
        EXPECT_EQ(dock::update(s, dock::WindowsChanged{{window(5, "cmd1"), window(6, "cmd2")}}),
                  ended);
        // Window 7 is new for item 1 and process 100 ends after it, yet neither gives a second
        // EndStartup: the launch was already settled.
        EXPECT_TRUE(dock::update(s, dock::WindowsChanged{{window(7, "cmd1")}}).empty());
        EXPECT_TRUE(dock::update(s, dock::ProcessEnded{100}).empty());
    }
    {
        SCOPED_TRACE("the process");
        DockState s = hovering(0);
        dock::update(s, dock::Launched{test::item_id(1), 100, 0, "id-1"});
        EXPECT_EQ(dock::update(s, dock::ProcessEnded{100}), ended);
    }
    {
        SCOPED_TRACE("the time");
        DockState s = hovering(0);
        dock::update(s, dock::Launched{test::item_id(1), 100, 0, "id-1"});
        // Launched at 0, so the ticks fall one before the limit, on it and one after it; only the
        // middle one yields the effect.
        EXPECT_TRUE(dock::update(s, dock::Tick{dock::kStartingMs - 1}).empty());
        EXPECT_EQ(dock::update(s, dock::Tick{dock::kStartingMs}), ended);
        EXPECT_TRUE(dock::update(s, dock::Tick{dock::kStartingMs + 1}).empty());
    }
    {
        SCOPED_TRACE("the oldest of too many forgotten");
        DockState s = hovering(0);
        dock::update(s, dock::Launched{test::item_id(1), 1, 0, "id-1"});
        // Together with process 1 this fills the list to exactly kMaxStarted. The next launch
        // pushes out the oldest, and its notification has to end then because no later event could
        // end it.
        for (int pid = 2; pid <= static_cast<int>(dock::kMaxStarted); ++pid) {
            dock::update(s, dock::Launched{test::item_id(1), pid, 0});
        }
        EXPECT_EQ(dock::update(s, dock::Launched{test::item_id(1), 999, 0}), ended);
    }
    {
        SCOPED_TRACE("nothing followed");
        DockState s = hovering(0, false);
        // With no windows followed, nothing later could tell that the app has appeared, so the
        // launch itself is answered with the end.
        EXPECT_EQ(dock::update(s, dock::Launched{test::item_id(1), 100, 0, "id-1"}), ended);
    }
}

TEST(RunningApps, AttentionAndStartedProcessesAreBounded) {
    DockState s = hovering(0);
    running::Window calling = window(5, "cmd1");
    calling.attention = true;
    // One calling window among two is enough to mark the whole item.
    dock::update(s, dock::WindowsChanged{{window(4, "cmd1"), calling}});
    EXPECT_TRUE(dock::marks(s, test::item_id(1)).attention);
    EXPECT_FALSE(dock::marks(s, test::item_id(0)).attention);

    for (int pid = 1; pid <= 1000; ++pid) dock::update(s, dock::Launched{test::item_id(0), pid, 0});
    EXPECT_EQ(s.started.size(), dock::kMaxStarted);
    // The newest launch is at the back and the oldest ones are dropped, so the latest of the 1000
    // processes must still be there.
    EXPECT_EQ(s.started.back().process.pid, 1000);
    // An item that is not in the dock (from an older configuration) is not taken.
    dock::update(s, dock::Launched{test::item_id(7), 5000, 0});
    EXPECT_EQ(s.started.back().process.pid, 1000);
}

}  // namespace

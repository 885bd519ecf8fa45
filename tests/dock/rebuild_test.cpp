// A new state in place of an old one, after a reload or when running apps
// come and go: items are found again by their ids, and what their apps do
// goes on.
#include <gtest/gtest.h>

#include "dock/state.hpp"
#include "dock_items.hpp"

namespace {

using dock::DockState;

config::Config following() {
    config::Config config;
    config.running_apps = true;
    return config;
}

// An item configured with a command line alone.
catalogue::DockItem command(std::string exec) {
    return {exec, exec, ui::IconImage::from_pixels({})};
}

// An item from a desktop entry.
catalogue::DockItem entry(std::string desktop_id, std::string exec = "run") {
    catalogue::DockItem item = command(std::move(exec));
    item.desktop_id = std::move(desktop_id);
    return item;
}

TEST(ItemIds, FromDesktopIdElseCommandLineWithOccurrences) {
    std::vector<catalogue::DockItem> items = {entry("a.desktop"), command("xterm -e top"),
                                              entry("a.desktop", "other"), command("xterm -e top"),
                                              entry("b.desktop")};
    // A running app's item after them comes with its key; one without keeps
    // the rule of the configured ones.
    catalogue::DockItem app = entry("gimp.desktop");
    app.id.key = "app:gimp";
    items.push_back(app);
    items.push_back(command("xterm -e top"));
    const DockState s = dock::initial_state(items, 48, 1.67f, true, true, 5);
    const std::vector<catalogue::ItemId> expected = {
        {"a.desktop", 0}, {"xterm -e top", 0}, {"a.desktop", 1},   {"xterm -e top", 1},
        {"b.desktop", 0}, {"app:gimp", 0},     {"xterm -e top", 2}};
    ASSERT_EQ(s.items.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(s.items[i].id, expected[i]) << i;
        EXPECT_EQ(dock::find_item(s, expected[i]), &s.items[i]);
    }
    EXPECT_EQ(dock::find_item(s, {"a.desktop", 2}), nullptr);
}

// A reload while an app starts: its item moved to another place, the
// launch goes on there, and its window, when it comes, ends it.
TEST(RebuildState, AStartingLaunchFollowsItsItemToItsNewPlace) {
    DockState old = dock::make_state({entry("a.desktop"), entry("b.desktop")}, following());
    const catalogue::ItemId b{"b.desktop", 0};
    running::Window existing{.id = 5, .app_id = "b"};
    dock::update(old, dock::WindowsChanged{{existing}});
    EXPECT_TRUE(dock::update(old, dock::Launched{b, 100, 1000, "id-b"}).empty());
    dock::update(old, dock::Tick{1300});

    dock::Rebuilt rebuilt = dock::rebuild_state(
        old, {entry("c.desktop"), entry("b.desktop"), entry("a.desktop")}, following());
    DockState& s = rebuilt.state;
    EXPECT_TRUE(rebuilt.effects.empty());
    EXPECT_EQ(dock::marks(s, b).starting_ms, 300);
    EXPECT_EQ(dock::marks(s, b).windows, 1u);
    EXPECT_TRUE(dock::animating(s));

    // The window that was there before the reload does not end it.
    EXPECT_TRUE(dock::update(s, dock::WindowsChanged{{existing}}).empty());
    EXPECT_TRUE(dock::animating(s));
    const dock::Effects ended{dock::EndStartup{"id-b"}};
    EXPECT_EQ(dock::update(s, dock::WindowsChanged{{existing, {.id = 6, .app_id = "b"}}}), ended);
    EXPECT_FALSE(dock::animating(s));
}

// The item is gone, or nothing follows running apps any more: its startup
// notification ends at once, once; other items' launches go on.
TEST(RebuildState, AStartingLaunchWhoseItemIsGoneEndsItsNotification) {
    config::Config launcher = following();
    launcher.running_apps = false;
    struct Case {
        const char* what;
        std::vector<catalogue::DockItem> items;
        config::Config config;
        dock::Effects effects;
        bool a_goes_on;
    };
    const Case cases[] = {
        {"b removed", {entry("a.desktop")}, following(), {dock::EndStartup{"id-b"}}, true},
        {"running apps turned off",
         {entry("a.desktop"), entry("b.desktop")},
         launcher,
         {dock::EndStartup{"id-b"}, dock::EndStartup{"id-a"}},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DockState old = dock::make_state({entry("a.desktop"), entry("b.desktop")}, following());
        dock::update(old, dock::Launched{{"a.desktop", 0}, 100, 0, "id-a"});
        dock::update(old, dock::Launched{{"b.desktop", 0}, 101, 0, "id-b"});
        dock::update(old, dock::ProcessEnded{100});
        dock::update(old, dock::Launched{{"a.desktop", 0}, 102, 0, "id-a"});

        dock::Rebuilt rebuilt = dock::rebuild_state(old, c.items, c.config);
        EXPECT_EQ(rebuilt.effects, c.effects);
        EXPECT_EQ(dock::animating(rebuilt.state), c.a_goes_on);
        // Nothing of b is left to end again.
        EXPECT_TRUE(dock::update(rebuilt.state, dock::ProcessEnded{101}).empty());
        EXPECT_EQ(dock::update(rebuilt.state, dock::Tick{dock::kStartingMs}).size(),
                  c.a_goes_on ? 1u : 0u);
    }
}

// Shown or hidden stays as it was while the way the dock hides is the same;
// a new way starts as a dock of that way starts.
TEST(RebuildState, VisibilityStaysUnlessTheWayOfHidingChanged) {
    config::Config automatic = following();
    automatic.hide = config::Hide::automatic;
    DockState old = dock::make_state(test::make_items(2), automatic);
    old.visibility.shown = true;
    old.visibility.position = 1.0f;
    old.visibility.slides = true;
    old.pointer_inside = true;
    old.hovered = test::item_id(1);

    const DockState same = dock::rebuild_state(old, test::make_items(3), automatic).state;
    EXPECT_EQ(same.visibility, old.visibility);
    EXPECT_FALSE(same.pointer_inside);
    EXPECT_FALSE(same.hovered);

    config::Config slower = automatic;
    slower.hide_delay_ms = 900;
    const DockState other = dock::rebuild_state(old, test::make_items(3), slower).state;
    EXPECT_FALSE(other.visibility.shown);
    EXPECT_EQ(other.visibility.hide_delay_ms, 900);
}

}  // namespace

// The item menu of the real dock on headless sway, a popup of its layer
// surface: where it opens and how high, choosing its entries with the
// pointer and the keyboard, what closes it; and dragging items to another
// place, seen through the screen's pixels, sway's tree, dock.toml and the
// processes the dock starts.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <numeric>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "dock_on_sway.hpp"
#include "virtual_keyboard.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Button = test::VirtualPointer::Button;
using Key = test::VirtualKeyboard::Key;

using e2e::AppWindow;
using e2e::Box;
using e2e::DockOnSway;
using e2e::Item;
using e2e::kBlue;
using e2e::kGreen;
using e2e::kRed;
using e2e::Picture;

// The menu's measures, worked out by hand: 4 of padding around the
// entries, a line of 26 for each, a band of 9 with a line in it between
// groups, at least 120 wide and 6 above the item's part of the panel.
constexpr int kMenuPadding = 4;
constexpr int kEntryHeight = 26;
constexpr int kGroupBand = 9;
constexpr int kMinMenuWidth = 120;
constexpr int kMenuGap = 6;

// A menu's entries, group by group: how many each group has.
using Groups = std::vector<int>;

int menu_height(const Groups& groups) {
    const int entries = std::accumulate(groups.begin(), groups.end(), 0);
    return 2 * kMenuPadding + entries * kEntryHeight +
           static_cast<int>(groups.size() - 1) * kGroupBand;
}

// The middle of entry index (counted over every group), down from the
// menu's top.
int entry_middle(const Groups& groups, int index) {
    int y = kMenuPadding;
    int before = 0;
    for (size_t group = 0; group < groups.size(); ++group) {
        if (group > 0) y += kGroupBand;
        if (index < before + groups[group]) return y + (index - before) * kEntryHeight + 13;
        y += groups[group] * kEntryHeight;
        before += groups[group];
    }
    return y;
}

// The test's other windows float above this row, clear of where the dock
// and its menus draw.
constexpr int kClearFrom = 300;
// A floating window of another application, up there: 300 × 200 at 100, 20.
constexpr int kWindowLeft = 100;
constexpr int kWindowTop = 20;
constexpr int kWindowWidth = 300;
constexpr int kWindowHeight = 200;

// Makes the app's window float up there, out of the way of the dock.
bool float_up_there(const e2e::Sway& sway, const std::string& app_id) {
    return sway
        .message({"[app_id=" + app_id + "]", "floating", "enable,", "resize", "set",
                  std::to_string(kWindowWidth), std::to_string(kWindowHeight) + ",", "move",
                  "position", std::to_string(kWindowLeft), std::to_string(kWindowTop)})
        .has_value();
}

// What is drawn between the test's windows and the panel: a menu, or the
// label of a hovered item.
std::optional<Box> above_panel(const DockOnSway& d, const Picture& picture) {
    if (picture.pixels.empty()) return Box{0, 0, 0, 0};
    return e2e::drawn_box(picture, d.px(kClearFrom), d.px(d.panel_top()));
}

// The menu's dark ground (the label's look, 0.92 opaque) over sway's grey.
bool dark(uint32_t rgb) {
    const auto channel = [&](int shift) { return static_cast<int>((rgb >> shift) & 0xff); };
    return channel(16) < 0x30 && channel(8) < 0x30 && channel(0) < 0x30;
}

// A menu of groups drawn above item i: its box ends kMenuGap above the
// panel, is as high as its entries make it, centred on the item, and its
// ground is dark.
struct MenuAt {
    size_t item;
    Groups groups;
};
bool drawn(const DockOnSway& d, const Picture& picture, const MenuAt& menu) {
    const std::optional<Box> box = above_panel(d, picture);
    if (!box || box->bottom != d.panel_top() - kMenuGap - 1) return false;
    if (box->bottom - box->top + 1 != menu_height(menu.groups)) return false;
    if (box->width() < kMinMenuWidth) return false;
    const int centre = d.item_x(menu.item);
    if (std::abs(box->left + box->right + 1 - 2 * centre) > 2) return false;
    // In its top padding, clear of the rounded corners.
    return dark(picture.at(centre, box->top + 1)) && dark(picture.at(box->left + 8, box->top + 2));
}

// Where the pointer goes to work entry index of the menu: the middle of
// its line, above the item.
struct Spot {
    int x;
    int y;
};
Spot entry_spot(const DockOnSway& d, const MenuAt& menu, int index) {
    const int top = d.panel_top() - kMenuGap - menu_height(menu.groups);
    return {d.item_x(menu.item), top + entry_middle(menu.groups, index)};
}

// Opens the menu with a right click on its item; true once it is drawn.
bool open(DockOnSway& d, const MenuAt& menu) {
    d.glide_to(d.item_x(menu.item), d.icon_y());
    d.pointer.click(Button::right);
    return e2e::wait_for([&] { return drawn(d, d.screen(), menu); });
}

// Nothing drawn between the test's windows and the panel, with the
// pointer far from the dock: no menu and no label.
bool quiet(DockOnSway& d) {
    return !above_panel(d, d.screen());
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

fs::path dock_toml(const DockOnSway& d) {
    return d.run.dir() / "home/.config/quorvel/dock.toml";
}

// The [[app]] tables of a dock.toml, and the text before them.
struct Tables {
    std::string head;
    std::vector<std::string> apps;
};
Tables tables_of(const std::string& toml) {
    Tables tables;
    size_t at = toml.find("[[app]]");
    tables.head = toml.substr(0, at);
    while (at != std::string::npos) {
        const size_t next = toml.find("[[app]]", at + 1);
        tables.apps.push_back(toml.substr(at, next == std::string::npos ? next : next - at));
        at = next;
    }
    return tables;
}

// The dock's lines on standard error that say it started something.
int launching_lines(const DockOnSway& d) {
    const std::string text = d.run.stderr_text();
    int count = 0;
    for (size_t at = text.find("quorvel: launching"); at != std::string::npos;
         at = text.find("quorvel: launching", at + 1)) {
        ++count;
    }
    return count;
}

// Two items: an application of a desktop entry with three actions, one of
// them without a command line, whose commands mark that they ran; and a
// plain command line.
struct ActionsDock {
    test::TempTree marks;
    std::string entry;
    std::unique_ptr<DockOnSway> dock;
    // The first item's menu: its two actions, then "Keep in dock"; the
    // second's: "Keep in dock" alone.
    const MenuAt first{0, {2, 1}};
    const MenuAt second{1, {1}};

    ActionsDock() {
        entry = marks.write("apps/marker.desktop",
                            "[Desktop Entry]\nType=Application\nName=Marker\n"
                            "Exec=touch " +
                                marks.path("main") + "\n" +
                                "Actions=first;broken;second;\n\n"
                                "[Desktop Action first]\nName=First action\n"
                                "Exec=touch " +
                                marks.path("first") +
                                "\n\n"
                                "[Desktop Action broken]\nName=Without a command\n\n"
                                "[Desktop Action second]\nName=Second action\n"
                                "Exec=touch " +
                                marks.path("second") + " %U\n");
        e2e::write_icon(marks.path("red.png"), 48, kRed);
        e2e::write_icon(marks.path("blue.png"), 48, kBlue);
        const std::string toml =
            "item_menu = true\n\n[[app]]\ndesktop = \"" + entry + "\"\nicon = \"" +
            marks.path("red.png") + "\"\n\n[[app]]\nname = \"Plain\"\nexec = \"touch " +
            marks.path("plain") + "\"\nicon = \"" + marks.path("blue.png") + "\"\n";
        dock = std::make_unique<DockOnSway>(toml, 2);
    }

    std::string launching(const std::string& mark) const {
        return "quorvel: launching touch " + marks.path(mark) + "\n";
    }
};

// A right click opens the item's menu above it, centred on it, as high as
// its entries: two of the desktop entry's three actions (the third has no
// command line) and "Keep in dock" in a group of its own, or "Keep in dock"
// alone. A click on the empty desktop takes it away; the right release and
// the dismissing press choose nothing.
TEST(WaylandMenu, OpensAboveTheItemAsHighAsItsEntries) {
    ActionsDock actions;
    DockOnSway& d = *actions.dock;
    ASSERT_TRUE(e2e::wait_for([&] { return d.rests(); }, 30s))
        << "dock stderr: " << d.run.stderr_text();
    const std::string before = read_file(dock_toml(d));

    for (const MenuAt& menu : {actions.first, actions.second}) {
        SCOPED_TRACE("item " + std::to_string(menu.item));
        EXPECT_TRUE(open(d, menu)) << "no menu " << menu_height(menu.groups) << " high";
        const Picture look = d.screen();
        d.keep(look, "wayland-menu-" + std::to_string(menu.item) + ".png");
        // Beside the menu the dock rests: no label, the icons at rest.
        EXPECT_EQ(e2e::column_run(look, d.item_x(menu.item) - 10, menu.item == 0 ? kRed : kBlue),
                  e2e::kResting);

        d.glide_to(200, 450);
        d.pointer.click(Button::left);
        EXPECT_TRUE(e2e::wait_for([&] { return quiet(d); })) << "the menu stayed";
    }
    EXPECT_EQ(d.run.stderr_text(), "");
    EXPECT_EQ(read_file(dock_toml(d)), before);
    EXPECT_TRUE(d.run.process().running());
}

// Each entry does what it says: a click on an action runs its command line
// (without its field codes), as does a right press on the item held down
// to the action and let go there; "Keep in dock", checked for a
// configured item, takes the item out of dock.toml and off the dock.
TEST(WaylandMenu, ChoosingAnEntryDoesWhatItSays) {
    ActionsDock actions;
    DockOnSway& d = *actions.dock;
    ASSERT_TRUE(e2e::wait_for([&] { return d.rests(); }, 30s))
        << "dock stderr: " << d.run.stderr_text();
    const MenuAt& menu = actions.first;
    const Tables before = tables_of(read_file(dock_toml(d)));
    ASSERT_EQ(before.apps.size(), 2u);

    // A click on the first action.
    ASSERT_TRUE(open(d, menu));
    Spot spot = entry_spot(d, menu, 0);
    d.glide_to(spot.x, spot.y);
    d.pointer.click(Button::left);
    EXPECT_TRUE(e2e::wait_for([&] { return fs::exists(actions.marks.path("first")); }));
    d.leave();
    EXPECT_TRUE(e2e::wait_for([&] { return quiet(d); })) << "the menu stayed";
    EXPECT_EQ(d.run.stderr_text(), actions.launching("first"));

    // The right button held from the item to the second action.
    d.glide_to(d.item_x(menu.item), d.icon_y());
    d.pointer.press(Button::right);
    EXPECT_TRUE(e2e::wait_for([&] { return drawn(d, d.screen(), menu); })) << "no menu";
    spot = entry_spot(d, menu, 1);
    d.glide_to(spot.x, spot.y);
    d.pointer.release(Button::right);
    EXPECT_TRUE(e2e::wait_for([&] { return fs::exists(actions.marks.path("second")); }));
    EXPECT_EQ(d.run.stderr_text(), actions.launching("first") + actions.launching("second"));
    EXPECT_FALSE(fs::exists(actions.marks.path("main")));

    // "Keep in dock": the first item goes, the plain one stays, alone in
    // the middle of the bottom edge.
    d.leave();
    ASSERT_TRUE(e2e::wait_for([&] { return quiet(d); })) << "the menu stayed";
    ASSERT_TRUE(open(d, menu));
    spot = entry_spot(d, menu, 2);
    d.glide_to(spot.x, spot.y);
    d.pointer.click(Button::left);
    d.leave();
    std::string written;
    EXPECT_TRUE(e2e::wait_for([&] {
        const Tables now = tables_of(written = read_file(dock_toml(d)));
        return now.head == before.head && now.apps == std::vector{before.apps[1]};
    })) << written;
    const int alone = e2e::kOutputWidth / 2;
    EXPECT_TRUE(e2e::wait_for([&] {
        const Picture look = d.screen();
        const std::optional<Box> panel = e2e::drawn_box(look, d.px(kClearFrom));
        return panel && panel->width() == e2e::worked::panel_width(1) &&
               look.at(alone, d.icon_y()) == kBlue;
    })) << "the dock does not show the plain item alone";
    EXPECT_EQ(d.run.stderr_text(), actions.launching("first") + actions.launching("second"));
    EXPECT_TRUE(d.run.process().running());
}

// With running apps, the menu of an item with a window lists the window,
// "New window" and "Close", then "Keep in dock"; "Close" asks the window to
// close, and it does: sway's tree has no view of the app left. Nothing is
// started.
TEST(WaylandMenu, CloseClosesTheAppsWindow) {
    e2e::RunningApps apps("item_menu = true");
    DockOnSway& d = *apps.dock;
    ASSERT_TRUE(e2e::wait_for([&] { return d.rests(); }, 30s))
        << "dock stderr: " << d.run.stderr_text();
    AppWindow window(d.sway, "qvone");
    ASSERT_TRUE(
        e2e::wait_for([&] { return e2e::views_of(d.sway, "qvone").pids.size() == 1; }, 30s));
    ASSERT_TRUE(float_up_there(d.sway, "qvone"));
    ASSERT_TRUE(e2e::wait_for([&] { return apps.marks(1, 0); }, 30s))
        << "the dock did not mark the window";

    const MenuAt menu{0, {3, 1}};
    ASSERT_TRUE(open(d, menu)) << "no menu of four entries in two groups";
    const Spot close = entry_spot(d, menu, 2);
    d.glide_to(close.x, close.y);
    d.pointer.click(Button::left);
    EXPECT_TRUE(e2e::wait_for([&] { return e2e::views_of(d.sway, "qvone").pids.empty(); }, 30s))
        << "the window is still there";
    d.leave();
    EXPECT_TRUE(e2e::wait_for([&] { return quiet(d) && apps.marks(0, 0); }))
        << "the menu or the window's mark stayed";
    EXPECT_EQ(apps.launches("qvone"), 0);
    EXPECT_TRUE(d.run.process().running());
}

// A press outside the menu closes it: on another application's window, on
// the empty desktop (the compositor takes the menu away), or on the dock
// itself (the dock does). That press does nothing else, and the next one
// is the dock's as ever: a left press on an item starts it.
TEST(WaylandMenu, APressOutsideClosesItAndTheNextPressIsTheDocks) {
    test::TempTree marks;
    const std::string second = marks.path("second");
    DockOnSway d(
        {{"First", "touch " + marks.path("first"), kRed}, {"Second", "touch " + second, kBlue}},
        "item_menu = true");
    ASSERT_TRUE(e2e::wait_for([&] { return d.rests(); }, 30s))
        << "dock stderr: " << d.run.stderr_text();
    AppWindow other(d.sway, "qvother");
    ASSERT_TRUE(
        e2e::wait_for([&] { return e2e::views_of(d.sway, "qvother").pids.size() == 1; }, 30s));
    ASSERT_TRUE(float_up_there(d.sway, "qvother"));

    struct Where {
        std::string name;
        Spot spot;
    };
    const std::vector<Where> presses = {
        {"another application's window",
         {kWindowLeft + kWindowWidth / 2, kWindowTop + kWindowHeight / 2}},
        {"the empty desktop", {200, 450}},
        {"the dock's other item", {d.item_x(1), d.icon_y()}},
    };
    const MenuAt menu{0, {1}};
    const std::string launching = "quorvel: launching touch " + second + "\n";
    std::string expected;
    for (const Where& where : presses) {
        SCOPED_TRACE(where.name);
        ASSERT_TRUE(open(d, menu)) << "no menu";
        d.glide_to(where.spot.x, where.spot.y);
        d.pointer.click(Button::left);
        d.leave();
        EXPECT_TRUE(e2e::wait_for([&] { return quiet(d); })) << "the menu stayed";

        d.glide_to(d.item_x(1), d.icon_y());
        d.pointer.click(Button::left);
        expected += launching;
        EXPECT_TRUE(e2e::wait_for([&] { return d.run.stderr_text() == expected; }))
            << "dock stderr: " << d.run.stderr_text();
        fs::remove(second);
    }
    EXPECT_FALSE(fs::exists(marks.path("first")));
    EXPECT_TRUE(d.run.process().running());
}

// The menu has the keyboard, taken from the window that had it and given
// back once the menu is closed: Escape closes it without choosing; Down
// lights the first entry, Down again the second, Enter chooses it.
TEST(WaylandMenu, TheKeyboardWorksTheMenu) {
    ActionsDock actions;
    DockOnSway& d = *actions.dock;
    test::VirtualKeyboard keyboard(d.sway.socket_path());
    ASSERT_TRUE(e2e::wait_for([&] { return d.rests(); }, 30s))
        << "dock stderr: " << d.run.stderr_text();
    AppWindow other(d.sway, "qvother");
    const auto focused = [&] { return e2e::views_of(d.sway, "qvother").focused.has_value(); };
    ASSERT_TRUE(e2e::wait_for(focused, 30s)) << "the window has not the keyboard";
    ASSERT_TRUE(float_up_there(d.sway, "qvother"));
    const MenuAt& menu = actions.first;

    ASSERT_TRUE(open(d, menu));
    EXPECT_FALSE(focused()) << "the window kept the keyboard";
    // Away from the menu, so that the pointer lights nothing.
    d.leave();
    keyboard.tap(Key::escape);
    EXPECT_TRUE(e2e::wait_for([&] { return quiet(d); })) << "Escape did not close the menu";
    EXPECT_TRUE(e2e::wait_for(focused)) << "the window did not get the keyboard back";

    ASSERT_TRUE(open(d, menu));
    d.leave();
    // An entry's line is lit left of its text, in its own padding.
    const auto lit = [&](const Picture& look, int entry) {
        const Spot spot = entry_spot(d, menu, entry);
        const std::optional<Box> box = above_panel(d, look);
        return box && !dark(look.at(box->left + kMenuPadding + 4, spot.y));
    };
    for (int entry : {0, 1}) {
        SCOPED_TRACE("Down to entry " + std::to_string(entry));
        keyboard.tap(Key::down);
        EXPECT_TRUE(e2e::wait_for([&] {
            const Picture look = d.screen();
            return drawn(d, look, menu) && lit(look, entry) && !lit(look, 1 - entry) &&
                   !lit(look, 2);
        })) << "not lit";
    }
    keyboard.tap(Key::enter);
    EXPECT_TRUE(e2e::wait_for([&] { return fs::exists(actions.marks.path("second")); }));
    EXPECT_TRUE(e2e::wait_for([&] { return quiet(d); })) << "the menu stayed";
    EXPECT_TRUE(e2e::wait_for(focused)) << "the window did not get the keyboard back";
    EXPECT_EQ(d.run.stderr_text(), actions.launching("second"));
}

// The resting centre of item i of a dock of count items.
int resting_centre(int count, int i) {
    const int left = (e2e::kOutputWidth - e2e::worked::panel_width(count)) / 2;
    return left + e2e::worked::kFirstCentreInPanel + i * e2e::worked::kStep;
}

// With drag_items, a left press on an item dragged elsewhere and let go
// moves the item there, or off the dock when let go far above the panel:
// the dock shows the new order, dock.toml has its [[app]] tables in it
// (the rest of the file as it was) and nothing was started.
TEST(WaylandMenu, DraggingAnItemMovesItAndWritesDockToml) {
    struct Drag {
        std::string name;
        // Where the press on the first item is let go, and the items left,
        // in their new order.
        std::function<Spot(const DockOnSway&)> to;
        std::vector<int> order;
    };
    const std::vector<Drag> drags = {
        {"past the next item",
         [](const DockOnSway& d) {
             return Spot{d.item_x(1) + 10, d.icon_y()};
         },
         {1, 0, 2}},
        {"past the last item",
         [](const DockOnSway& d) {
             return Spot{d.item_x(2) + 10, d.icon_y()};
         },
         {1, 2, 0}},
        {"far above the panel",
         [](const DockOnSway& d) {
             return Spot{d.item_x(0), d.panel_top() - 100};
         },
         {1, 2}},
    };
    const std::vector<uint32_t> colours = {kRed, kBlue, kGreen};
    for (const Drag& drag : drags) {
        SCOPED_TRACE(drag.name);
        test::TempTree marks;
        std::vector<Item> items;
        for (const char* name : {"One", "Two", "Three"}) {
            items.push_back({name, "touch " + marks.path(name), colours[items.size()]});
        }
        DockOnSway d(items, "drag_items = true\n# the order is the user's\n");
        ASSERT_TRUE(e2e::wait_for([&] { return d.rests(); }, 30s))
            << "dock stderr: " << d.run.stderr_text();
        const Tables before = tables_of(read_file(dock_toml(d)));
        ASSERT_EQ(before.apps.size(), 3u);

        d.glide_to(d.item_x(0), d.icon_y());
        d.pointer.press(Button::left);
        const Spot to = drag.to(d);
        d.glide_to(to.x, to.y);
        d.pointer.release(Button::left);
        d.leave();

        Tables expected{before.head, {}};
        for (const int i : drag.order) expected.apps.push_back(before.apps[static_cast<size_t>(i)]);
        std::string written;
        EXPECT_TRUE(e2e::wait_for([&] {
            const Tables now = tables_of(written = read_file(dock_toml(d)));
            return now.head == expected.head && now.apps == expected.apps;
        })) << written;
        const int count = static_cast<int>(drag.order.size());
        EXPECT_TRUE(e2e::wait_for([&] {
            const Picture look = d.screen();
            for (int i = 0; i < count; ++i) {
                const uint32_t colour =
                    colours[static_cast<size_t>(drag.order[static_cast<size_t>(i)])];
                if (look.pixels.empty() ||
                    look.at(resting_centre(count, i), d.icon_y()) != colour) {
                    return false;
                }
            }
            const std::optional<Box> panel = e2e::drawn_box(look);
            return panel && panel->width() == e2e::worked::panel_width(count);
        })) << "the dock does not show the new order";
        EXPECT_EQ(launching_lines(d), 0) << d.run.stderr_text();
        for (const char* name : {"One", "Two", "Three"}) EXPECT_FALSE(fs::exists(marks.path(name)));
        EXPECT_TRUE(d.run.process().running());
    }
}

}  // namespace

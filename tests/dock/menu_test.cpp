/*
 * Follows a dock item's menu from the dock's state to its place on the monitor. menu_for turns a
 * state and an item id into entries, menu_update feeds events to that menu and reports whether it
 * closes and what was chosen, and menu_view, menu_size, entry_rect and entry_at have to agree on
 * where each line lies. menu_rect and item_area then place the menu beside its item. Most tests
 * share one fixture state and a fake text measure of 8 per byte, so expected widths and entry
 * indices can be worked out by hand. Tables of cases carry a name that SCOPED_TRACE adds to a
 * failure.
 */
#include "dock/menu.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>
#include <sstream>

#include "base/overloaded.hpp"
#include "dock/theme.hpp"
#include "ui/layout.hpp"

namespace dock {

// Failures show entries as a reader of the menu would.
void PrintTo(const MenuCommand& command, std::ostream* out) {
    // The visitor has one lambda per kind of command and no catch-all, so a new kind added to
    // MenuCommand stops the build here until it gets its own wording. Closing windows 11 and 12
    // prints as close 11 12.
    std::visit(base::Overloaded{
                   [&](const RunAction& c) { *out << "run " << c.action; },
                   [&](const ActivateWindow& c) { *out << "activate " << c.window; },
                   [&](const NewWindow&) { *out << "new window"; },
                   [&](const CloseWindows& c) {
                       *out << "close";
                       for (uint64_t w : c.windows) *out << " " << w;
                   },
                   [&](const SetKept& c) { *out << (c.kept ? "keep" : "unkeep"); },
               },
               command);
}

// GoogleTest finds these printers by argument-dependent lookup, which is why they live in
// namespace dock and not in the unnamed one below. The fixture's last Browser entry prints as ----
// "Keep in dock" unkeep [x].
void PrintTo(const MenuEntry& entry, std::ostream* out) {
    *out << (entry.separated ? "---- " : "") << '"' << entry.label << "\" ";
    PrintTo(entry.command, out);
    // Being checked has three states: absent prints nothing, while a present false prints an empty
    // box. The outer test asks for presence, the inner one for the value.
    if (entry.checked) *out << (*entry.checked ? " [x]" : " [ ]");
    if (entry.marked) *out << " *";
}

void PrintTo(const MenuOutcome& outcome, std::ostream* out) {
    *out << (outcome.close ? "close" : "stay");
    // PrintTo for the command dereferences the optional, so an outcome without a choice must stop
    // at close or stay.
    if (outcome.chosen) {
        *out << ", chosen ";
        PrintTo(*outcome.chosen, out);
    }
}

}  // namespace dock

namespace {

using dock::MenuEntry;

// 8 wide per byte, on one line cut to the width: the menu's text never
// wraps.
ui::TextMetrics one_line(const ui::Text& text, float max_width) {
    // Width counts bytes, not characters: a label of 20 ASCII letters is 160 wide, and a tick,
    // three bytes in UTF-8, is 24.
    return {std::min(8.0f * static_cast<float>(text.content.size()), max_width), 1};
}

// The id is set by hand from the key, so that the windows of a state can name the item they belong
// to. The image has no pixels, since nothing here looks at the icon.
catalogue::DockItem item(std::string name, std::string key, std::string exec,
                         std::optional<std::string> desktop_id,
                         std::vector<catalogue::DesktopAction> actions = {}) {
    catalogue::DockItem made{std::move(name), std::move(exec), ui::IconImage::from_pixels({})};
    made.desktop_id = std::move(desktop_id);
    made.actions = std::move(actions);
    made.id = {std::move(key)};
    return made;
}

// The same key serves as the window's app id and as the id of the item it belongs to. The item's
// id is what ties the window to a menu, so it must equal the key given to item().
dock::ItemWindow window(uint64_t id, const std::string& key, bool active = false) {
    return {running::Window{.id = id, .app_id = key, .pid = std::nullopt, .active = active}, {key}};
}

// Two configured items, Browser with two actions and two windows (the
// second active) and Files with one; then two running apps' items, Term
// with a desktop entry and no window, and "x" without a desktop entry
// with one window.
dock::DockState fixture() {
    dock::DockState s;
    s.items = {
        item("Browser", "browser.desktop", "browser", "browser.desktop",
             {{"new-window", "New Window", "browser --new-window"},
              {"private", "New Private Window", "browser --private-window"}}),
        item("Files", "files.desktop", "files", "files.desktop"),
        item("Term", "app:term", "term", "term.desktop"),
        item("x", "app:x", "", std::nullopt),
    };
    s.pinned = 2;
    s.running_apps = true;
    // The Browser's windows, 11 and 12, stand apart with the Files window 20 between them. A menu
    // therefore has to pick out its own item's windows and keep their order, rather than take a
    // run of neighbours.
    s.windows = {window(11, "browser.desktop"), window(20, "files.desktop"),
                 window(12, "browser.desktop", true), window(30, "app:x")};
    return s;
}

MenuEntry entry(std::string label, dock::MenuCommand command, bool separated = false) {
    return {.label = std::move(label), .command = std::move(command), .separated = separated};
}

// The command carries the window's id because labels do not tell windows apart: both Browser
// windows are listed under the same label.
MenuEntry window_entry(std::string label, uint64_t id, bool marked, bool separated = false) {
    return {.label = std::move(label),
            .command = dock::ActivateWindow{id},
            .marked = marked,
            .separated = separated};
}

// The command asks for the opposite of what the tick shows: a checked entry carries SetKept with
// false, so choosing it stops keeping the item.
MenuEntry keep(bool checked, bool separated) {
    return {.label = "Keep in dock",
            .command = dock::SetKept{!checked},
            .checked = checked,
            .separated = separated};
}

// Each case gives a state and an item's key, with the exact entries expected in order; nullopt
// means that no menu is to be made at all, which is different from a menu with no entries.
TEST(MenuFor, Entries) {
    struct Case {
        std::string name;
        dock::DockState state;
        std::string item;
        std::optional<std::vector<MenuEntry>> entries;
    };
    // With one configured item left, Browser is the last of them and its menu has no "Keep in
    // dock". Files, at index 1, falls past pinned and counts as a running app, so its entry is
    // there but unchecked.
    dock::DockState last = fixture();
    last.pinned = 1;
    // The windows stay in this state on purpose: with running apps off they have to be ignored,
    // leaving Browser its two actions and "Keep in dock", and "x" no menu.
    dock::DockState off = fixture();
    off.running_apps = false;
    // This item has no actions, windows or desktop entry, and as the only configured one it cannot
    // offer "Keep in dock" either. With every source of entries dry, no menu is expected.
    dock::DockState alone;
    alone.items = {item("Only", "only", "only", std::nullopt)};
    alone.pinned = 1;
    dock::DockState empty_id = fixture();
    empty_id.items[2].desktop_id = "";
    // The first window carries the separator because the actions stand above it. Where a window is
    // the first entry, as for Files, it has none. The close entry takes the ids in the state's
    // order and puts their number in its label; for a single window the label is just "Close".
    const std::vector<MenuEntry> browser_windows = {
        window_entry("Browser", 11, false, true),
        window_entry("Browser", 12, true),
        entry("New window", dock::NewWindow{}),
        entry("Close 2 windows", dock::CloseWindows{{11, 12}}),
    };
    // RunAction holds the index of the action within the item, so 0 and 1 follow the order in
    // which the fixture lists them.
    const auto browser = [&](std::vector<MenuEntry> tail) {
        std::vector<MenuEntry> entries = {entry("New Window", dock::RunAction{0}),
                                          entry("New Private Window", dock::RunAction{1})};
        entries.insert(entries.end(), tail.begin(), tail.end());
        return entries;
    };
    std::vector<MenuEntry> browser_kept = browser_windows;
    browser_kept.push_back(keep(true, true));

    // "New window" needs both an open window and a desktop entry: Term has the entry but no window
    // and gets only "Keep in dock", while "x" has a window but no entry and gets only its window
    // and "Close".
    const Case cases[] = {
        {"actions, windows, kept", fixture(), "browser.desktop", browser(browser_kept)},
        {"one window, no actions", fixture(), "files.desktop",
         std::vector{window_entry("Files", 20, false), entry("New window", dock::NewWindow{}),
                     entry("Close", dock::CloseWindows{{20}}), keep(true, true)}},
        {"running app with a desktop entry", fixture(), "app:term",
         std::vector{keep(false, false)}},
        {"running app without one", fixture(), "app:x",
         std::vector{window_entry("x", 30, false), entry("Close", dock::CloseWindows{{30}})}},
        {"empty desktop id", empty_id, "app:term", std::nullopt},
        {"the last configured item", last, "browser.desktop", browser(browser_windows)},
        // The item after the last configured one now stands for a running app.
        {"no longer configured", last, "files.desktop",
         std::vector{window_entry("Files", 20, false), entry("New window", dock::NewWindow{}),
                     entry("Close", dock::CloseWindows{{20}}), keep(false, true)}},
        {"running apps off", off, "browser.desktop", browser({keep(true, true)})},
        {"running apps off, no window", off, "app:x", std::nullopt},
        {"nothing to list", alone, "only", std::nullopt},
        {"no such item", fixture(), "gone", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto menu = dock::menu_for(c.state, {c.item});
        // Comparing presence first makes both dereferences below valid: when this passes and there
        // is a menu, there are expected entries too. A mismatch leaves the whole test, so later
        // cases do not run.
        ASSERT_EQ(menu.has_value(), c.entries.has_value());
        if (!menu) continue;
        EXPECT_EQ(menu->item, catalogue::ItemId{c.item});
        EXPECT_EQ(menu->entries, *c.entries);
        EXPECT_EQ(menu->highlighted, std::nullopt);
    }
}

// Listing is capped while closing is not: the menu shows the first kMaxMenuWindows windows, yet
// its close entry has to count and carry every id.
TEST(MenuFor, ManyWindowsListTheFirstOpenedAndCloseThemAll) {
    dock::DockState s = fixture();
    s.windows.clear();
    const size_t count = dock::kMaxMenuWindows + 5;
    std::vector<uint64_t> ids;
    for (uint64_t id = 100; id < 100 + count; ++id) {
        // The last window, which falls outside the list, is the active one. Being active must not
        // win it a place among those listed.
        s.windows.push_back(window(id, "files.desktop", id == 100 + count - 1));
        ids.push_back(id);
    }
    const auto menu = dock::menu_for(s, {"files.desktop"});
    ASSERT_TRUE(menu);
    std::vector<uint64_t> listed;
    for (const MenuEntry& e : menu->entries) {
        if (const auto* activate = std::get_if<dock::ActivateWindow>(&e.command)) {
            listed.push_back(activate->window);
        }
    }
    EXPECT_EQ(listed, std::vector(ids.begin(), ids.begin() + dock::kMaxMenuWindows));
    const auto close = std::find_if(menu->entries.begin(), menu->entries.end(), [](const auto& e) {
        return std::holds_alternative<dock::CloseWindows>(e.command);
    });
    // Without this check a menu lacking the close entry would have its end iterator dereferenced
    // below.
    ASSERT_NE(close, menu->entries.end());
    EXPECT_EQ(close->label, "Close " + std::to_string(count) + " windows");
    EXPECT_EQ(std::get<dock::CloseWindows>(close->command).windows, ids);
}

// The Browser menu of the fixture: two actions, a line, two windows, "New
// window", "Close 2 windows", a line, "Keep in dock".
dock::Menu browser_menu() {
    // Entries 0 and 1 are the actions, 2 and 3 the windows, 4 "New window", 5 "Close 2 windows"
    // and 6 "Keep in dock"; separators belong to 2 and 6. Later tests rely on these indices, so a
    // change to the fixture moves them all. The dereference needs the fixture to yield a menu for
    // Browser.
    return *dock::menu_for(fixture(), {"browser.desktop"});
}

ui::Point middle_of(const ui::Rect& r) {
    return {r.x + r.width / 2, r.y + r.height / 2};
}

ui::Event move_to(ui::Point p) {
    return ui::PointerMoved{p.x, p.y};
}

TEST(MenuUpdate, PointerAndKeys) {
    const dock::Menu start = browser_menu();
    // The same size goes to entry_rect and to menu_update, so the points aimed at and the hit test
    // work from one layout.
    const ui::Size size = dock::menu_size(start, one_line);
    const auto over = [&](size_t i) {
        return move_to(middle_of(dock::entry_rect(start, i, size)));
    };
    // Half way down the line above entry 2 (the first window).
    const ui::Rect first_window = dock::entry_rect(start, 2, size);
    const ui::Rect second_action = dock::entry_rect(start, 1, size);
    // The y lies midway between the bottom of entry 1 and the top of entry 2. That puts the
    // pointer within the menu but on no entry, the case that tells a press on the line, which does
    // nothing, from a press outside, which closes.
    const ui::Event over_line = move_to(
        {first_window.x + 20, (second_action.y + second_action.height + first_window.y) / 2});
    // Button events carry no position. What a press or release hits depends on the earlier pointer
    // events, whose result the menu keeps between calls; a press before any motion, or after the
    // pointer left, counts as outside and closes.
    const ui::Event press{ui::ButtonPressed{ui::Button::primary}};
    const ui::Event release{ui::ButtonReleased{ui::Button::primary}};
    // The secondary button chooses on release as the primary does, even with no press before it.
    // The middle button's release does nothing.
    const ui::Event secondary_release{ui::ButtonReleased{ui::Button::secondary}};
    const auto key = [](ui::Key k) { return ui::Event{ui::KeyPressed{k}}; };
    using ui::Key;
    // A default outcome means that the menu stays open with nothing chosen.
    const dock::MenuOutcome stay{};
    const dock::MenuOutcome close{.close = true};
    // A choice also closes the menu, so both fields are set together.
    const auto chosen = [](dock::MenuCommand c) {
        return dock::MenuOutcome{.close = true, .chosen = std::move(c)};
    };

    struct Case {
        std::string name;
        std::vector<ui::Event> events;
        std::optional<size_t> highlighted;
        // Of the last event; every earlier one leaves the menu open and
        // chooses nothing.
        dock::MenuOutcome outcome;
    };
    // Keys step over separators, as these are part of an entry and not entries themselves: down
    // three times from nothing lands on 2. Wrapping goes between 0 and 6. The pointer and the keys
    // share one highlight, so down after pointing at 3 gives 4. A point at x equal to the width is
    // already outside. Outside the menu a press closes but a release does not.
    const Case cases[] = {
        {"down from nothing", {key(Key::down)}, 0, stay},
        {"up from nothing", {key(Key::up)}, 6, stay},
        {"down wraps round", {key(Key::end), key(Key::down)}, 0, stay},
        {"up wraps round", {key(Key::home), key(Key::up)}, 6, stay},
        {"down across a line", {key(Key::down), key(Key::down), key(Key::down)}, 2, stay},
        {"up across a line", {key(Key::end), key(Key::up)}, 5, stay},
        {"home", {key(Key::end), key(Key::home)}, 0, stay},
        {"other keys", {key(Key::down), key(Key::other)}, 0, stay},
        {"enter chooses",
         {key(Key::down), key(Key::down), key(Key::enter)},
         1,
         chosen(dock::RunAction{1})},
        {"enter without highlight", {key(Key::enter)}, std::nullopt, stay},
        {"escape", {key(Key::down), key(Key::escape)}, 0, close},
        {"motion highlights", {over(3)}, 3, stay},
        {"keys go on from the pointer's entry", {over(3), key(Key::down)}, 4, stay},
        {"over the line", {over(3), over_line}, std::nullopt, stay},
        {"over the padding", {over(3), move_to({1, 1})}, std::nullopt, stay},
        {"leaving", {over(3), ui::PointerLeft{}}, std::nullopt, stay},
        {"entering over an entry", {ui::PointerEntered{size.width / 2, 10}}, 0, stay},
        {"enter after moving off",
         {over(3), move_to({-5, -5}), key(Key::enter)},
         std::nullopt,
         stay},
        {"press outside", {move_to({-10, -10}), press}, std::nullopt, close},
        {"press beyond the far side", {move_to({size.width, 10}), press}, std::nullopt, close},
        {"press after leaving", {over(1), ui::PointerLeft{}, press}, std::nullopt, close},
        {"press before any motion", {press}, std::nullopt, close},
        {"press inside waits", {over(3), press}, 3, stay},
        {"release after the press chooses",
         {over(3), press, release},
         3,
         chosen(dock::ActivateWindow{12})},
        {"release on an entry", {over(4), secondary_release}, 4, chosen(dock::NewWindow{})},
        {"press, drag, release",
         {over(0), press, over(6), release},
         6,
         chosen(dock::SetKept{false})},
        {"release on the line", {over_line, release}, std::nullopt, stay},
        {"release outside", {move_to({-5, 10}), release}, std::nullopt, stay},
        {"middle release", {over(0), ui::ButtonReleased{ui::Button::middle}}, 0, stay},
        {"press on the line", {over_line, press}, std::nullopt, stay},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // menu_update changes the menu it is given, so each case starts from a fresh copy.
        dock::Menu menu = start;
        dock::MenuOutcome outcome;
        for (size_t i = 0; i < c.events.size(); ++i) {
            outcome = dock::menu_update(menu, c.events[i], size);
            // An early close or choice would otherwise go unseen, because the next event
            // overwrites the outcome.
            if (i + 1 < c.events.size()) {
                EXPECT_EQ(outcome, stay) << "event " << i;
            }
        }
        EXPECT_EQ(menu.highlighted, c.highlighted);
        EXPECT_EQ(outcome, c.outcome);
    }
}

// A row of the laid-out menu: a box of the whole line's width.
struct LaidOut {
    // The placed boxes point at elements of this tree. Holding the root on the heap keeps its
    // address when a LaidOut is moved, so the boxes stay valid for as long as the struct lives.
    std::unique_ptr<ui::Element> root;
    std::vector<ui::Placed> boxes;
};

LaidOut lay_out(const dock::Menu& menu, ui::Size size) {
    LaidOut out{std::make_unique<ui::Element>(dock::menu_view(menu)), {}};
    out.boxes = ui::layout(*out.root, {0, 0, size.width, size.height}, one_line);
    return out;
}

// The small tolerance absorbs float rounding in layout; edges that coincide count as within.
bool within(const ui::Rect& inner, const ui::Rect& outer) {
    return inner.x >= outer.x - 1e-3f && inner.y >= outer.y - 1e-3f &&
           inner.x + inner.width <= outer.x + outer.width + 1e-3f &&
           inner.y + inner.height <= outer.y + outer.height + 1e-3f;
}

const ui::Container* container(const ui::Placed& p) {
    return std::get_if<ui::Container>(&p.element->kind);
}

const ui::Text* text(const ui::Placed& p) {
    return std::get_if<ui::Text>(&p.element->kind);
}

TEST(MenuSize, GrowsWithTheLongestLabelUpToItsBound) {
    const auto width = [](std::vector<size_t> lengths) {
        dock::Menu menu;
        for (size_t length : lengths) menu.entries.push_back(entry(std::string(length, 'a'), {}));
        return dock::menu_size(menu, one_line).width;
    };
    const float medium = width({20});
    EXPECT_GT(medium, dock::kMinMenuWidth);
    // Five more letters at 8 each make 40. Comparing two widths cancels the fixed space around the
    // label, which the test need not know.
    EXPECT_FLOAT_EQ(width({25}) - medium, 40.0f);
    // The longest counts, wherever it stands.
    EXPECT_FLOAT_EQ(width({3, 25, 10}), width({25}));
    EXPECT_FLOAT_EQ(width({1}), dock::kMinMenuWidth);
    const float bounded = width({40});
    // The 20 letters of medium take 160, so the growth up to the bound is kMaxMenuLabel less 160.
    // Forty letters ask for 320, and one more adds nothing, so the bound is reached by then.
    EXPECT_FLOAT_EQ(bounded - medium, dock::kMaxMenuLabel - 160.0f);
    EXPECT_FLOAT_EQ(width({41}), bounded);
    EXPECT_FLOAT_EQ(width({5000}), bounded);
}

TEST(MenuSize, ALinePerEntryAndAThinnerBandPerSeparator) {
    // Separators go to the entries from index 1 on, never to the first, which has nothing above
    // it. height(3, 2) therefore marks entries 1 and 2.
    const auto height = [](size_t entries, size_t separated) {
        dock::Menu menu;
        for (size_t i = 0; i < entries; ++i) {
            menu.entries.push_back(entry("e", {}, i > 0 && i <= separated));
        }
        return dock::menu_size(menu, one_line).height;
    };
    // Taking differences leaves out the padding at the top and bottom. One more entry adds a line,
    // and one more separator adds a band.
    const float line = height(2, 0) - height(1, 0);
    EXPECT_GT(line, 0.0f);
    EXPECT_FLOAT_EQ(height(5, 0) - height(4, 0), line);
    const float band = height(3, 1) - height(3, 0);
    EXPECT_GT(band, 0.0f);
    EXPECT_LT(band, line);
    EXPECT_FLOAT_EQ(height(3, 2) - height(3, 0), 2 * band);
    // Whole pixels.
    const ui::Size size = dock::menu_size(browser_menu(), one_line);
    EXPECT_EQ(size.width, std::round(size.width));
    EXPECT_EQ(size.height, std::round(size.height));
}

// The view's lines stand where the pointer finds them, and each line's text
// stays inside it, a long one cut to the bound.
TEST(MenuView, LinesWhereThePointerFindsThem) {
    dock::Menu menu = browser_menu();
    // A hundred letters would be 800 wide, well past the bound, so this label has to be cut. The
    // size is taken after the change, as the longest label sets the width.
    menu.entries[0].label = std::string(100, 'w');
    const ui::Size size = dock::menu_size(menu, one_line);
    const LaidOut out = lay_out(menu, size);
    const ui::Theme theme = dock::theme({});
    ASSERT_FALSE(out.boxes.empty());
    ASSERT_NE(container(out.boxes[0]), nullptr);
    EXPECT_EQ(container(out.boxes[0])->style, dock::label_style(theme));
    EXPECT_EQ(out.boxes[0].bounds, (ui::Rect{0, 0, size.width, size.height}));

    for (size_t i = 0; i < menu.entries.size(); ++i) {
        SCOPED_TRACE(menu.entries[i].label);
        const ui::Rect line = dock::entry_rect(menu, i, size);
        EXPECT_TRUE(within(line, out.boxes[0].bounds));
        // entry_at has to undo entry_rect: the middle of line i leads back to i.
        EXPECT_EQ(dock::entry_at(menu, middle_of(line), size), i);
        // Two windows share a label: the one inside this line is this entry's.
        size_t labels = 0;
        for (const ui::Placed& p : out.boxes) {
            const ui::Text* t = text(p);
            // Text counts only if it lies inside this entry's line, so a label drawn on the wrong
            // line leaves the count at 0.
            if (!t || t->content != menu.entries[i].label || !within(p.bounds, line)) continue;
            ++labels;
            EXPECT_LE(p.bounds.width, dock::kMaxMenuLabel);
            EXPECT_EQ(t->overflow, ui::Overflow::ellipsize_middle);
            EXPECT_EQ(t->color, dock::label_text_color);
        }
        EXPECT_EQ(labels, 1u);
    }
    // The thin lines between groups, one above each group's first entry.
    size_t lines = 0;
    for (const ui::Placed& p : out.boxes) {
        const ui::Container* c = container(p);
        // A separator is recognised by its shape: a container with a background and at most 2
        // high. Rows and the highlight are taller.
        if (!c || p.bounds.height > 2.0f || !c->style.background) continue;
        ++lines;
        bool between = false;
        for (size_t i = 1; i < menu.entries.size(); ++i) {
            const ui::Rect above = dock::entry_rect(menu, i - 1, size);
            const ui::Rect below = dock::entry_rect(menu, i, size);
            // A separated entry's line has to fall wholly in the gap between the bottom of the
            // entry before it and its own top, so it never cuts into a spot where the pointer
            // finds an entry.
            between =
                between || (menu.entries[i].separated && p.bounds.y >= above.y + above.height &&
                            p.bounds.y + p.bounds.height <= below.y);
        }
        EXPECT_TRUE(between) << p.bounds.y;
    }
    EXPECT_EQ(lines, 2u);
}

// The boxes with the highlight's ground, the ticks and the dots.
struct Marks {
    std::vector<ui::Rect> highlights, ticks, dots;
};

Marks marks_of(const dock::Menu& menu, ui::Size size) {
    const LaidOut out = lay_out(menu, size);
    const ui::ContainerStyle highlight = dock::menu_highlight_style(dock::theme({}));
    Marks found;
    for (const ui::Placed& p : out.boxes) {
        if (const ui::Container* c = container(p)) {
            if (c->style == highlight) found.highlights.push_back(p.bounds);
            // A dot is a filled square with no child. The limit of 2 keeps it apart from anything
            // as thin as the separators.
            if (c->style.background && !c->child && p.bounds.width == p.bounds.height &&
                p.bounds.width > 2.0f) {
                found.dots.push_back(p.bounds);
            }
        } else if (const ui::Text* t = text(p); t && t->content == "\u2713") {
            found.ticks.push_back(p.bounds);
        }
    }
    return found;
}

TEST(MenuView, HighlightTickAndDot) {
    const dock::Menu plain = browser_menu();
    const ui::Size size = dock::menu_size(plain, one_line);
    const auto line = [&](size_t i) { return dock::entry_rect(plain, i, size); };

    const Marks none = marks_of(plain, size);
    EXPECT_TRUE(none.highlights.empty());
    // Keep in dock is checked; the second window is the active one.
    ASSERT_EQ(none.ticks.size(), 1u);
    // Entry 6 is checked because Browser is configured, and entry 3 is window 12, the fixture's
    // active one.
    EXPECT_TRUE(within(none.ticks[0], line(6)));
    ASSERT_EQ(none.dots.size(), 1u);
    EXPECT_TRUE(within(none.dots[0], line(3)));
    // Tick and dot stand before the label, in the same column.
    EXPECT_FLOAT_EQ(none.ticks[0].x, none.dots[0].x);

    // These pick an entry with neither mark, the one with the dot and the one with the tick. The
    // highlight must cover exactly the entry's rectangle, the same one the pointer is tested
    // against.
    for (size_t i : {0u, 3u, 6u}) {
        SCOPED_TRACE(i);
        dock::Menu highlighted = plain;
        highlighted.highlighted = i;
        const Marks m = marks_of(highlighted, size);
        ASSERT_EQ(m.highlights.size(), 1u);
        EXPECT_EQ(m.highlights[0], line(i));
    }

    dock::Menu unchecked = plain;
    // False still leaves the entry checkable, only without its tick.
    unchecked.entries[6].checked = false;
    unchecked.entries[3].marked = false;
    const Marks bare = marks_of(unchecked, size);
    EXPECT_TRUE(bare.ticks.empty());
    EXPECT_TRUE(bare.dots.empty());
}

// A monitor of 1920 x 1080 at the origin and one of 1280 x 1024 right of it.
constexpr ui::PixelRect kFirst{0, 0, 1920, 1080};
// It starts at x 1920, where the first monitor ends, so a result that forgets the monitor's origin
// lands on the wrong one.
constexpr ui::PixelRect kSecond{1920, 0, 1280, 1024};

bool inside(const ui::PixelRect& r, const ui::PixelRect& monitor) {
    return r.x >= monitor.x && r.y >= monitor.y && r.x + r.width <= monitor.x + monitor.width &&
           r.y + r.height <= monitor.y + monitor.height;
}

// The menu is centred on the item along the edge, shifted to stay on the monitor, and set off from
// the item across the edge. If that side lacks room it flips to the other, and if neither has room
// it is held at the monitor's border, where it may cover the item.
TEST(MenuRect, BesideTheItemAwayFromTheEdge) {
    using dock::Edge;
    struct Case {
        std::string name;
        Edge edge;
        ui::PixelRect item;
        ui::Size menu;
        ui::PixelRect monitor;
        ui::PixelRect expected;
    };
    const ui::Size menu{200, 150};
    // For the bottom edge the item's middle is 900 + 24 = 924, so a menu 200 wide starts at 824;
    // its top is 1000 - 6 - 150 = 844, with a gap of 6. In the bottom right corner 1900 - 100 =
    // 1800 would end at 2000, so it moves back to 1720. With the item at y 100 the top would be
    // -56, so it flips below, to 100 + 80 + 6 = 186. A width that is not a number and a negative
    // height both become 0.
    const Case cases[] = {
        {"bottom", Edge::bottom, {900, 1000, 48, 80}, menu, kFirst, {824, 844, 200, 150}},
        {"top", Edge::top, {900, 0, 48, 80}, menu, kFirst, {824, 86, 200, 150}},
        {"left", Edge::left, {0, 500, 80, 48}, menu, kFirst, {86, 449, 200, 150}},
        {"right", Edge::right, {1840, 500, 80, 48}, menu, kFirst, {1634, 449, 200, 150}},
        // Shifted along at the corners.
        {"bottom left corner", Edge::bottom, {0, 1000, 48, 80}, menu, kFirst, {0, 844, 200, 150}},
        {"bottom right corner",
         Edge::bottom,
         {1880, 1000, 40, 80},
         menu,
         kFirst,
         {1720, 844, 200, 150}},
        {"top right corner", Edge::top, {1880, 0, 40, 80}, menu, kFirst, {1720, 86, 200, 150}},
        {"left, lowest", Edge::left, {0, 1050, 80, 30}, menu, kFirst, {86, 930, 200, 150}},
        {"right, highest", Edge::right, {1840, 0, 80, 30}, menu, kFirst, {1634, 0, 200, 150}},
        {"second monitor's left corner",
         Edge::bottom,
         {1920, 944, 48, 80},
         menu,
         kSecond,
         {1920, 788, 200, 150}},
        {"second monitor's right side",
         Edge::right,
         {3120, 40, 80, 48},
         menu,
         kSecond,
         {2914, 0, 200, 150}},
        // No room away from the edge but room on the other side: there.
        {"bottom, flipped", Edge::bottom, {900, 100, 48, 80}, menu, kFirst, {824, 186, 200, 150}},
        {"top, flipped", Edge::top, {900, 980, 48, 80}, menu, kFirst, {824, 824, 200, 150}},
        {"left, flipped", Edge::left, {1800, 500, 80, 48}, menu, kFirst, {1594, 449, 200, 150}},
        {"right, flipped", Edge::right, {100, 500, 80, 48}, menu, kFirst, {186, 449, 200, 150}},
        // Room on neither side: away from the edge as far as the monitor goes.
        {"no room either side",
         Edge::bottom,
         {900, 100, 48, 80},
         menu,
         {0, 0, 1920, 300},
         {824, 0, 200, 150}},
        // Larger than the monitor: cut to it.
        {"larger", Edge::bottom, {900, 1000, 48, 80}, {5000, 3000}, kFirst, kFirst},
        {"not a size",
         Edge::left,
         {0, 500, 80, 48},
         {std::numeric_limits<float>::quiet_NaN(), -5},
         kFirst,
         {86, 524, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ui::PixelRect rect = dock::menu_rect(c.edge, c.item, c.menu, c.monitor);
        EXPECT_EQ(rect, c.expected);
        EXPECT_TRUE(inside(rect, c.monitor));
    }
}

// Items all along each edge of either monitor: the menu stays on the
// monitor and off the item, a gap away from it, its middle on the item's
// wherever the monitor leaves room.
TEST(MenuRect, AlwaysOnTheMonitorAndOffTheItem) {
    using dock::Edge;
    for (const ui::PixelRect& monitor : {kFirst, kSecond}) {
        for (const Edge edge : {Edge::bottom, Edge::top, Edge::left, Edge::right}) {
            // The fractional width shows that sizes are rounded up to whole pixels: 364.4 becomes
            // 365.
            for (const ui::Size menu : {ui::Size{120, 60}, ui::Size{364.4f, 300}}) {
                const bool vertical = ui::is_vertical(edge);
                const int length = vertical ? monitor.height : monitor.width;
                for (int along = 0; along + 48 <= length; along += 37) {
                    SCOPED_TRACE(testing::Message() << static_cast<int>(edge) << " at " << along);
                    // The item is 48 along the edge and 80 across it. It is first placed for the
                    // bottom edge, then adjusted for the others.
                    ui::PixelRect item{monitor.x + along, monitor.y + monitor.height - 80, 48, 80};
                    if (edge == Edge::top) item.y = monitor.y;
                    if (vertical) {
                        item = {monitor.x, monitor.y + along, 80, 48};
                        if (edge == Edge::right) item.x = monitor.x + monitor.width - 80;
                    }
                    const ui::PixelRect rect = dock::menu_rect(edge, item, menu, monitor);
                    EXPECT_TRUE(inside(rect, monitor));
                    EXPECT_FALSE(rect.overlaps(item));
                    EXPECT_EQ(rect.width, static_cast<int>(std::ceil(menu.width)));
                    // The gap is measured between the facing sides of item and menu. Had the menu
                    // flipped to the wrong side, the value would come out negative, so this check
                    // covers the side as well.
                    const int gap = edge == Edge::bottom ? item.y - (rect.y + rect.height)
                                    : edge == Edge::top  ? rect.y - (item.y + item.height)
                                    : edge == Edge::left ? rect.x - (item.x + item.width)
                                                         : item.x - (rect.x + rect.width);
                    EXPECT_EQ(gap, dock::kMenuGap);
                    const int item_middle = vertical ? item.y + 24 : item.x + 24;
                    const int menu_middle =
                        vertical ? rect.y + rect.height / 2 : rect.x + rect.width / 2;
                    const int room = vertical ? rect.height : rect.width;
                    const int low = vertical ? monitor.y : monitor.x;
                    // Near the ends the menu is shifted to stay on the monitor, so its middle can
                    // only be compared where it fits centred. The tolerance of 1 is for integer
                    // halves: 365 / 2 gives 182.
                    if (item_middle - room / 2 > low && item_middle + room / 2 < low + length) {
                        EXPECT_LE(std::abs(menu_middle - item_middle), 1);
                    }
                }
            }
        }
    }
}

// The item's place on the screen: its resting icon along the edge, the
// whole panel across it, flush with the edge the panel stands on.
TEST(ItemArea, TheIconAlongThePanelAcross) {
    using dock::Edge;
    for (const Edge edge : {Edge::bottom, Edge::top, Edge::left, Edge::right}) {
        SCOPED_TRACE(static_cast<int>(edge));
        dock::Geometry geometry{.icon_size = 48,
                                .max_scale = 2,
                                .item_count = 4,
                                .margin = 37,
                                .separated_from = 2,
                                .edge = edge,
                                .side_label = 300};
        const dock::Placement placement{edge, kSecond};
        const auto window = placement.window(geometry);
        ASSERT_TRUE(window);
        const ui::PixelRect panel = placement.panel(geometry, *window);
        const bool vertical = ui::is_vertical(edge);
        for (size_t i = 0; i < geometry.item_count; ++i) {
            const ui::PixelRect area = dock::item_area(geometry, *window, i);
            // The area is in screen coordinates, while resting_center counts from the window's
            // start, so the window's origin is taken off first.
            const float start =
                static_cast<float>(vertical ? area.y - window->y : area.x - window->x);
            const int length = vertical ? area.height : area.width;
            EXPECT_NEAR(start + length / 2.0f, geometry.resting_center(i), 0.5f);
            // The length is the icon at rest, 48, even though max_scale would let it grow to twice
            // that.
            EXPECT_EQ(length, 48);
            // Flush with the panel's edge side, as deep as it.
            switch (edge) {
                case Edge::bottom:
                    EXPECT_EQ(area.y, panel.y);
                    EXPECT_EQ(area.height, panel.height);
                    break;
                case Edge::top:
                    EXPECT_EQ(area.y, panel.y);
                    EXPECT_EQ(area.height, panel.height);
                    break;
                case Edge::left:
                case Edge::right:
                    EXPECT_EQ(area.x, panel.x);
                    EXPECT_EQ(area.width, panel.width);
                    break;
            }
            // Within the panel along the edge too.
            EXPECT_TRUE(inside(area, panel));
            // A menu there covers nothing of the panel.
            const ui::PixelRect menu = dock::menu_rect(edge, area, {200, 150}, kSecond);
            // This ties the two functions together: because the area is as deep as the panel, a
            // menu set off from the area also clears the panel, not just the icon.
            EXPECT_FALSE(menu.overlaps(panel));
        }
    }
}

}  // namespace

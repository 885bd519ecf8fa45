/*
 * Checks how a window is traced back to the dock item it belongs to, which programs are too
 * generic to name an app, how a parent pid is read from a process stat line, and which apps are
 * left with no item. The tests are mostly tables whose rows carry an input and its expected
 * answer. Small builders turn short row data into real items, windows and started processes. Items
 * and processes are tied together by generated ids of the form "item" plus a position, so a row
 * can refer to an item by its index alone.
 */
#include "running/match.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using running::Started;
using running::Window;

// Who an item is, as the catalogue makes it from a desktop entry or an exec.
struct Who {
    // Carries the ".desktop" ending. The rows expect a window to be matched against the id without
    // it, so "org.x.Y.desktop" answers to app id "org.x.Y".
    std::optional<std::string> desktop_id;
    std::optional<std::string> startup_wm_class;
    // A plain string rather than an optional, so an item without a program is written as "" and
    // must then match no window.
    std::string program;
};

// The items, each with an id of its own: "item" and its place.
std::vector<catalogue::DockItem> make_items(const std::vector<Who>& whos) {
    std::vector<catalogue::DockItem> items;
    for (const Who& who : whos) {
        // The icon is made from empty pixels, as nothing in these tests draws it.
        catalogue::DockItem item{who.program, who.program, ui::IconImage::from_pixels({})};
        item.desktop_id = who.desktop_id;
        item.startup_wm_class = who.startup_wm_class;
        item.program = who.program;
        // The size is read before the push, so the ids count from zero: the first item is "item0",
        // the second "item1". started_for must build its ids the same way, or no started process
        // would lead to an item.
        item.id = {"item" + std::to_string(items.size())};
        items.push_back(std::move(item));
    }
    return items;
}

// A process started for the item at a place of make_items.
struct StartedFor {
    int pid;
    // May lie past the end of the row's items. With two items, place 2 gives the id "item2", which
    // none of them has; one row uses this for a process whose item is not in the list.
    size_t item;
};
// Builds ids from places without looking at the items, so it accepts places that no item holds.
// The order of the processes is kept as the row gives it.
std::vector<Started> started_for(const std::vector<StartedFor>& processes) {
    std::vector<Started> started;
    for (const StartedFor& p : processes)
        started.push_back({p.pid, {"item" + std::to_string(p.item)}});
    return started;
}

// Where the owner is among the items.
std::optional<size_t> place_of(const catalogue::DockItem* owner,
                               const std::vector<catalogue::DockItem>& items) {
    if (!owner) return std::nullopt;
    // Pointer subtraction gives the index, which holds only if owner points into this very vector.
    // A pointer to a copy of an item would make the result undefined.
    return static_cast<size_t>(owner - items.data());
}

// Without a pid the window has no known process, and the rows expect its ancestors to be ignored
// then too. Ancestors are listed nearest first: {4999, 4242, 1} is the parent, its parent, and so
// on.
Window make_window(std::string app_id, std::string instance, std::optional<int> pid = {},
                   std::vector<int> ancestors = {}) {
    Window window;
    // Every window gets the same id, so results cannot depend on telling windows apart by it.
    window.id = 7;
    window.app_id = std::move(app_id);
    window.instance = std::move(instance);
    window.pid = pid;
    window.ancestors = std::move(ancestors);
    return window;
}

// Items a dock might hold, none of them matching the windows below by itself.
const Who kXterm{"xterm.desktop", std::nullopt, "xterm"};
// The id without its ending, "org.gnome.Nautilus", and the program "nautilus" are different names,
// so windows with that app id and no instance reach this item through the desktop id alone.
const Who kFiles{"org.gnome.Nautilus.desktop", std::nullopt, "nautilus"};

// The match is on the whole name and is case-sensitive: "Env", "envy" and a full path are not
// wrappers. For python, a version of digits and dots may follow, so "python3.11" counts, while
// "python3.11x", "python3-foo" and "pythonista" do not. The empty name is no wrapper.
TEST(IsWrapper, Table) {
    struct Case {
        const char* program;
        bool wrapper;
    };
    const Case cases[] = {
        {"env", true},
        {"sh", true},
        {"bash", true},
        {"dash", true},
        {"zsh", true},
        {"flatpak", true},
        {"snap", true},
        {"python", true},
        {"python2", true},
        {"python3", true},
        {"python3.11", true},
        {"python2.7", true},
        {"perl", true},
        {"ruby", true},
        {"node", true},
        {"java", true},
        {"gjs", true},
        {"wine", true},
        {"wine64", true},
        {"sudo", true},
        {"pkexec", true},
        {"nice", true},
        {"ionice", true},
        {"nohup", true},
        {"setsid", true},
        {"firejail", true},
        {"systemd-run", true},
        {"exec", true},
        {"gio", true},
        {"gtk-launch", true},
        {"xdg-open", true},
        {"dbus-launch", true},
        {"mono", true},
        {"xterm", false},
        {"firefox-esr", false},
        {"nautilus", false},
        {"", false},
        {"Env", false},
        {"PYTHON3", false},
        {"python3-foo", false},
        {"pythonista", false},
        {"python3.11x", false},
        {"envy", false},
        {"shotwell", false},

        {"/usr/bin/env", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        EXPECT_EQ(running::is_wrapper(c.program), c.wrapper);
    }
}

// The rows fix an order of precedence. The window's own process comes first, then its ancestors
// from the nearest outwards, and only then names, where the earliest matching item wins whichever
// of its fields matched. Names are compared ignoring ASCII case, and a wrapper program is never
// used as a name.
TEST(OwningItem, Table) {
    struct Case {
        const char* what;
        Window window;
        std::vector<Who> items;
        std::vector<StartedFor> started;
        // Index into the row's items, or nullopt when no item should own the window.
        std::optional<size_t> owner;
    };
    // Take the terminal app row: the class "XTerm" matches item 0 by name, but pid 4242 was
    // started for place 1, so "item1" wins and the answer is 1. The row with pids 0 and -1 makes
    // sure a missing pid is not mistaken for a number. In the row with no class, ".desktop"
    // without its ending, an empty StartupWMClass and an empty program all equal the empty app id,
    // yet must not match. The two bytes spelling the accented letter differ only outside ASCII, so
    // they stay distinct.
    const Case cases[] = {
        {"Firefox on X11: class firefox, instance Navigator",
         make_window("firefox", "Navigator"),
         {kXterm, {"firefox.desktop", std::nullopt, "firefox"}},
         {},
         1},
        {"Debian's Firefox ESR",
         make_window("firefox-esr", "Navigator"),
         {kXterm, kFiles, {"firefox-esr.desktop", std::nullopt, "firefox-esr"}},
         {},
         2},
        {"Firefox from Flatpak: only the desktop file ID names it",
         make_window("org.mozilla.firefox", ""),
         {kXterm, {"org.mozilla.firefox.desktop", std::nullopt, "flatpak"}},
         {},
         1},
        {"the .desktop ending is not part of the name",
         make_window("org.mozilla.firefox.desktop", ""),
         {{"org.mozilla.firefox.desktop", std::nullopt, "flatpak"}},
         {},
         std::nullopt},
        {"Nautilus on Wayland", make_window("org.gnome.Nautilus", ""), {kXterm, kFiles}, {}, 1},
        {"Nautilus on X11, the class with an upper-case first letter",
         make_window("Org.gnome.Nautilus", "org.gnome.Nautilus"),
         {kXterm, kFiles},
         {},
         1},
        {"XTerm on X11 from xterm.desktop", make_window("XTerm", "xterm"), {kFiles, kXterm}, {}, 1},
        {"XTerm from an exec line alone",
         make_window("XTerm", "xterm"),
         {kFiles, {std::nullopt, std::nullopt, "xterm"}},
         {},
         1},
        {"Xwayland on sway: app id is the X11 class, in any case",
         make_window("XTerm", ""),
         {kFiles, {std::nullopt, std::nullopt, "xterm"}},
         {},
         1},
        {"GTK 3 app id is the program name",
         make_window("gedit", ""),
         {kXterm, {"org.gnome.gedit.desktop", std::nullopt, "gedit"}},
         {},
         1},
        {"only the instance names it: LibreOffice from its exec",
         make_window("libreoffice-writer", "libreoffice"),
         {kXterm, {std::nullopt, std::nullopt, "libreoffice"}},
         {},
         1},
        {"only StartupWMClass names it: a Swing app's class is its main class",
         make_window("org-freeplane-launcher-Launcher", "sun-awt-X11-XFramePeer"),
         {kXterm, {"freeplane.desktop", "org-freeplane-launcher-Launcher", "freeplane"}},
         {},
         1},
        {"StartupWMClass ignoring case: a snap's exec starts with env",
         make_window("code", ""),
         {kXterm, {"code_code.desktop", "Code", "env"}},
         {},
         1},
        {"a wrapper program names nothing",
         make_window("env", "env"),
         {kXterm, {std::nullopt, std::nullopt, "env"}},
         {},
         std::nullopt},
        {"a versioned interpreter names nothing",
         make_window("python3.11", "python3.11"),
         {{std::nullopt, std::nullopt, "python3.11"}},
         {},
         std::nullopt},
        {"flatpak run: the desktop file ID still names it",
         make_window("org.x.Y", ""),
         {kXterm, {"org.x.Y.desktop", std::nullopt, "flatpak"}},
         {},
         1},
        {"flatpak run: the wrapper does not",
         make_window("flatpak", "flatpak"),
         {kXterm, {"org.x.Y.desktop", std::nullopt, "flatpak"}},
         {},
         std::nullopt},
        {"several items match: the first wins",
         make_window("firefox-esr", "Navigator"),
         {kXterm,
          {"firefox-esr.desktop", std::nullopt, "firefox-esr"},
          {std::nullopt, std::nullopt, "firefox-esr"}},
         {},
         1},
        {"several items match: the first wins, whatever names them",
         make_window("firefox-esr", "Navigator"),
         {kXterm,
          {std::nullopt, std::nullopt, "firefox-esr"},
          {"firefox-esr.desktop", std::nullopt, "firefox-esr"}},
         {},
         1},
        {"nothing names it", make_window("gimp-2.10", "gimp"), {kXterm, kFiles}, {}, std::nullopt},
        {"the dock started its process",
         make_window("Mystery", "mystery", 4242),
         {kXterm, kFiles},
         {{1000, 0}, {4242, 1}},
         1},
        {"a process the dock started for nothing here",
         make_window("Mystery", "mystery", 4242),
         {kXterm, kFiles},
         {{4242, 2}},
         std::nullopt},
        {"another item's process",
         make_window("Mystery", "mystery", 4242),
         {kXterm, kFiles},
         {{4243, 1}},
         std::nullopt},
        {"a window without a pid matches no process",
         make_window("Mystery", "mystery"),
         {kXterm, kFiles},
         {{0, 0}, {-1, 1}},
         std::nullopt},
        {"the name of a later item loses to the process of an earlier one",
         make_window("org.gnome.Nautilus", "", 4242),
         {kXterm, kFiles},
         {{4242, 0}},
         0},
        {"the process of a later item wins over the name of an earlier one: a terminal app",
         make_window("XTerm", "xterm", 4242),
         {kXterm, kFiles},
         {{4242, 1}},
         1},
        {"a process the dock started is a parent of the window's",
         make_window("XTerm", "xterm", 5000, {4999, 4242, 1}),
         {kXterm, kFiles},
         {{4242, 1}},
         1},
        {"the nearest started parent wins",
         make_window("Mystery", "", 5000, {4243, 4242}),
         {kXterm, kFiles},
         {{4242, 0}, {4243, 1}},
         1},
        {"parents without a process of the window's own are not looked at",
         make_window("Mystery", "", std::nullopt, {4242}),
         {kXterm, kFiles},
         {{4242, 1}},
         std::nullopt},
        {"no class at all",
         make_window("", ""),
         {{std::nullopt, std::nullopt, ""}, {".desktop", "", ""}, kXterm},
         {},
         std::nullopt},
        {"no class at all, started by the dock",
         make_window("", "", 99),
         {{std::nullopt, std::nullopt, ""}, kXterm},
         {{99, 1}},
         1},
        {"case folding is ASCII only",
         make_window("\xC3\x84pp", ""),
         {{std::nullopt, std::nullopt, "\xC3\xA4pp"}},
         {},
         std::nullopt},
        {"no items", make_window("xterm", "xterm", 1), {}, {{1, 0}}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Kept in a named vector because the owner found is a pointer into it, and place_of
        // measures from the start of the same storage.
        const std::vector<catalogue::DockItem> items = make_items(c.items);
        EXPECT_EQ(place_of(running::owning_item(c.window, items, started_for(c.started)), items),
                  c.owner);
    }
}

}  // namespace

namespace {

// The command name in parentheses may itself hold spaces and parentheses, so the fields are
// counted from the last closing one: "17 (a) b) (c) R 1 17" has state R and parent 1. A missing,
// negative or non-numeric parent gives nullopt.
TEST(ParentInStat, Table) {
    const struct {
        const char* stat;
        // Zero is a real answer and differs from nullopt: "9 (with space ) S 0 0 0" must give 0.
        std::optional<int> parent;
    } cases[] = {
        {"4242 (htop) S 4200 4242 4200 34816 4242 4194560 ...", 4200},
        {"17 (a) b) (c) R 1 17 17 0 -1", 1},
        {"9 (with space ) S 0 0 0", 0},
        {"1 (init) S", std::nullopt},
        {"no parentheses 5", std::nullopt},
        {"3 (x) S -4 1", std::nullopt},
        {"3 (x) S x1 1", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stat);
        EXPECT_EQ(running::parent_in_stat(c.stat), c.parent);
    }
}

// The apps that have no item: each once, in the order of their first
// window, by app id (or instance without one), case aside.
TEST(UnownedApps, EachAppWithoutAnItemOnceInOrder) {
    const auto items = make_items({{"firefox-esr.desktop", {}, "firefox-esr"}, {{}, {}, "xterm"}});
    // Nine windows come down to four names. The first and "XTerm" belong to items by name, and
    // "Linger" by its process. "gimp-2.10" repeats "Gimp-2.10" in another case, so the first
    // spelling stays. The window with neither app id nor instance has nothing to be listed under
    // and is dropped, while "mpv" is listed by its instance.
    const std::vector<Window> windows = {
        make_window("firefox-esr", "Navigator"),
        make_window("Gimp-2.10", "gimp"),
        make_window("XTerm", "xterm"),
        make_window("org.gnome.Nautilus", ""),
        make_window("gimp-2.10", "gimp"),
        make_window("", "mpv"),
        make_window("", ""),
        make_window("Linger", "linger", 4242),
        make_window("Other", "other", 4243),
    };
    // Only pid 4242 is known, which separates two otherwise similar windows: "Linger" is owned
    // through "item1", while "Other" with pid 4243 stays without an item.
    const std::vector<Started> started = started_for({{4242, 1}});
    EXPECT_EQ(running::unowned_apps(windows, items, started),
              (std::vector<std::string>{"Gimp-2.10", "org.gnome.Nautilus", "mpv", "Other"}));
    // Items and started processes add nothing by themselves; without windows the list is empty.
    EXPECT_TRUE(running::unowned_apps({}, items, started).empty());
}

}  // namespace

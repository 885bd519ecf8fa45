// The item menu on X11 under openbox, driven and looked at from outside: a
// secondary press on an item opens it above the item; its entries run the
// item's desktop actions, bring its windows forward, start and close them,
// and keep items in dock.toml or take them out; Escape or a press elsewhere
// closes it and lets the pointer go.

// Before Xlib, whose macros (None, Bool) would break it.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "client_window.hpp"
#include "dock_run.hpp"
#include "worked.hpp"
#include "x_session.hpp"

namespace {

namespace fs = std::filesystem;
namespace worked = e2e::worked;
using e2e::DockRun;
using e2e::XSession;

// Windows come and go under the test's looks (menus, applications): a
// look at one that is gone finds nothing rather than ending the test.
int ignore_x_errors(Display*, XErrorEvent*) {
    return 0;
}

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

size_t count_of(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// How many times the dock said it launched command_line.
size_t launches(const DockRun& run, const std::string& command_line) {
    return count_of(run.stderr_text(), "quorvel: launching " + command_line + "\n");
}

std::string linger(const std::string& word) {
    return std::string(LINGER_PATH) + " exit " + word;
}

uint32_t red_of(uint32_t pixel) {
    return (pixel >> 16) & 0xFF;
}

// A temporary directory for icons, desktop entries, the test's programs
// (app_window under the names qvone, qvtwo, qvfour: windows of those
// classes) and the files it compares.
struct Files {
    fs::path dir = fs::temp_directory_path() / ("quorvel-item-menu." + std::to_string(getpid()) +
                                                "." + std::to_string(counter()++));
    Files() {
        fs::remove_all(dir);
        fs::create_directories(dir / "applications");
        for (const char* name : {"qvone", "qvtwo", "qvfour"}) {
            fs::create_symlink(APP_WINDOW_PATH, dir / name);
        }
    }
    ~Files() { fs::remove_all(dir); }
    static int& counter() {
        static int count = 0;
        return count;
    }

    std::string icon(const std::string& name, uint32_t colour) const {
        const fs::path path = dir / (name + ".png");
        e2e::write_icon(path, 48, colour);
        return path.string();
    }
    std::string program(const std::string& name) const {
        return (dir / name).string() + " " + name;
    }
    std::string write(const std::string& name, const std::string& text) const {
        std::ofstream(dir / name, std::ios::binary) << text;
        return (dir / name).string();
    }
};

// A label far wider than the 320 pixels a menu shows of one.
const std::string kLongName =
    "A first action whose name goes on and on, far longer than any menu of the dock shows in "
    "full, so cut";

// A desktop entry with three actions, the last one without a command line
// (which is no action), and one with a single action; each as the only key
// of an item.
std::string actions_toml(const Files& files) {
    const std::string three = files.write(
        "three.desktop",
        "[Desktop Entry]\nType=Application\nName=Three\nExec=" + linger("three-main") +
            "\nIcon=" + files.icon("red", 0xFF0000) +
            "\nActions=first;second;broken;\n\n"
            "[Desktop Action first]\nName=" +
            kLongName + "\nExec=" + linger("first-action") +
            "\n\n[Desktop Action second]\nName=Second\nExec=" + linger("second-action") +
            "\n\n[Desktop Action broken]\nName=Broken\n");
    const std::string one = files.write(
        "one.desktop", "[Desktop Entry]\nType=Application\nName=One\nExec=" + linger("one-main") +
                           "\nIcon=" + files.icon("blue", 0x0000FF) +
                           "\nActions=only;\n\n[Desktop Action only]\nName=" + kLongName +
                           " again\nExec=" + linger("only-action") + "\n");
    return "item_menu = true\n[[app]]\ndesktop = \"" + three + "\"\n[[app]]\ndesktop = \"" + one +
           "\"\n";
}

// A menu window as the test sees it.
struct Menu {
    Window window = 0;
    XSession::Geometry at{};
};

// A test X server with openbox (and xcompmgr where asked), and a dock of
// count items, the first one red, on it; the pointer away from it.
struct Desk {
    XSession x;
    e2e::Owned compositor;
    e2e::Owned wm;
    DockRun run;
    int count;
    Window dock = 0;
    XSession::Geometry g{};

    Desk(int width, int height, const std::string& toml, int items, bool composited = false,
         const std::map<std::string, std::optional<std::string>>& environment = {})
        : x(width, height),
          compositor(composited ? e2e::start_xcompmgr(x) : e2e::Process{}),
          wm(e2e::start_openbox(x)),
          run(toml),
          count(items) {
        XSetErrorHandler(ignore_x_errors);
        dock = run.start_and_wait(x, environment);
        g = x.geometry(dock);
        x.move_pointer(5, 5);
        // Once the dock has drawn its row.
        EXPECT_TRUE(e2e::wait_for([&] { return colour_at(item_x(0)) == 0xFF0000; }));
    }

    // The screen x of item i's resting centre, where a press on it goes, and
    // the colour of the resting icon there.
    int item_x(int i) const {
        return g.x + g.width / 2 + (2 * i - (count - 1)) * worked::kStep / 2;
    }
    int press_y() const { return g.y + g.height - 30; }
    uint32_t colour_at(int screen_x) const {
        return x.capture(screen_x, g.y + g.height - 32, 1, 1).at(0, 0);
    }

    // The dock's window changes its size with its items.
    void look_again() { g = x.geometry(dock); }
    // The colours of the resting icons from left to right, each once.
    std::vector<uint32_t> icon_colours() {
        look_again();
        const e2e::Picture row = x.capture(g.x, g.y + g.height - 32, g.width, 1);
        std::vector<uint32_t> colours;
        for (const uint32_t p : row.pixels) {
            const bool icon = p == 0xFF0000 || p == 0x00FF00 || p == 0x0000FF;
            if (icon && (colours.empty() || colours.back() != p)) colours.push_back(p);
        }
        return colours;
    }

    // The menu's own ground, at the middle of its top padding, is dark
    // once it is drawn; the entry whose line's middle is y from its top
    // shows a lighter ground when highlighted.
    bool highlighted(const Menu& menu, int y) const {
        const uint32_t ground =
            x.capture(menu.at.x + menu.at.width / 2, menu.at.y + 2, 1, 1).at(0, 0);
        const uint32_t entry = x.capture(menu.at.x + 8, menu.at.y + y, 1, 1).at(0, 0);
        return red_of(ground) < 90 && red_of(entry) > red_of(ground) + 12;
    }
    bool drawn_plain(const Menu& menu, int y) const {
        const uint32_t ground =
            x.capture(menu.at.x + menu.at.width / 2, menu.at.y + 2, 1, 1).at(0, 0);
        const uint32_t entry = x.capture(menu.at.x + 8, menu.at.y + y, 1, 1).at(0, 0);
        return red_of(ground) < 90 && entry == ground;
    }

    // The pointer on the entry whose line's middle is y from the menu's
    // top, once the menu shows it highlighted.
    bool point_at(const Menu& menu, int y) const {
        x.move_pointer(menu.at.x + menu.at.width / 2, menu.at.y + y);
        return e2e::wait_for([&] { return highlighted(menu, y); });
    }

    // The viewable override-redirect window that was not among before.
    std::optional<Menu> new_menu(const std::vector<Window>& before) const {
        Menu menu;
        const bool opened = e2e::wait_for([&] {
            for (const Window w : x.override_redirect_windows()) {
                if (std::find(before.begin(), before.end(), w) == before.end()) menu.window = w;
            }
            return menu.window != 0;
        });
        if (!opened) return std::nullopt;
        menu.at = x.geometry(menu.window);
        return menu;
    }

    // A secondary press on item i: the menu it opens, once it answers the
    // pointer, the button still held. The menu takes the pointer and the
    // keyboard as it shows, before it reads any input: its highlight
    // following the pointer shows that it did. The pointer is left above
    // it, nothing highlighted.
    std::optional<Menu> press_for_menu(int i) const { return press_for_menu_at(item_x(i)); }
    std::optional<Menu> press_for_menu_at(int screen_x) const {
        const std::vector<Window> before = x.override_redirect_windows();
        x.move_pointer(screen_x, press_y());
        x.press(3);
        const auto menu = new_menu(before);
        if (!menu) return std::nullopt;
        const int first = worked::menu_entry_y({1}, 0);
        if (!point_at(*menu, first)) return std::nullopt;
        x.move_pointer(menu->at.x + menu->at.width / 2, menu->at.y - 20);
        if (!e2e::wait_for([&] { return drawn_plain(*menu, first); })) return std::nullopt;
        return menu;
    }
    // The same, and the button released there, outside the menu.
    std::optional<Menu> open_menu(int i) const { return open_menu_at(item_x(i)); }
    std::optional<Menu> open_menu_at(int screen_x) const {
        auto menu = press_for_menu_at(screen_x);
        x.release(3);
        return menu;
    }
    bool shown(const Menu& menu) const {
        const std::vector<Window> windows = x.override_redirect_windows();
        return std::find(windows.begin(), windows.end(), menu.window) != windows.end();
    }

    Window active() const {
        const auto active =
            x.cardinal_property(DefaultRootWindow(x.display()), "_NET_ACTIVE_WINDOW", XA_WINDOW);
        return active.empty() ? 0 : static_cast<Window>(active[0]);
    }
    size_t listed(const std::string& title_prefix) const {
        size_t count_listed = 0;
        for (const long w :
             x.cardinal_property(DefaultRootWindow(x.display()), "_NET_CLIENT_LIST", XA_WINDOW)) {
            const std::string title = x.text_property(static_cast<Window>(w), "_NET_WM_NAME");
            if (title.rfind(title_prefix, 0) == 0) ++count_listed;
        }
        return count_listed;
    }
    // The marks under the icon centred at screen x center.
    int dots_at(int center) const {
        const e2e::Picture row = x.capture(center - 24, g.y + g.height - 4, 48, 1);
        int dots = 0;
        bool in_dot = false;
        for (const uint32_t p : row.pixels) {
            const bool lit = ((p >> 16) & 0xff) > 140 && ((p >> 8) & 0xff) > 100;
            if (lit && !in_dot) ++dots;
            in_dot = lit;
        }
        return dots;
    }
};

// An application window of the test's programs, titled title; returns once
// openbox lists it.
struct AppWindow {
    e2e::Owned process;
    Window window = 0;
    AppWindow(const Desk& d, const Files& files, const std::string& name, const std::string& title)
        : process(e2e::spawn({(files.dir / name).string(), name, title},
                             {{"DISPLAY", d.x.display_name()}}, "/dev/null")) {
        std::optional<Window> found;
        EXPECT_TRUE(e2e::wait_for([&] { return (found = d.x.find_window(title)).has_value(); }));
        window = found.value_or(0);
        EXPECT_TRUE(e2e::wait_for([&] {
            const auto clients = d.x.cardinal_property(DefaultRootWindow(d.x.display()),
                                                       "_NET_CLIENT_LIST", XA_WINDOW);
            return std::find(clients.begin(), clients.end(), static_cast<long>(window)) !=
                   clients.end();
        }));
    }
};

// Centred above its item, 6 above the resting panel; as wide as the widest
// label lets it be (364), and shifted along to stay on the screen. The
// heights count the entries: two actions (the third has no command line)
// and "Keep in dock" after a line, against one action and "Keep in dock".
TEST(ItemMenu, OpensAboveItsItemInsideTheScreen) {
    struct Case {
        const char* what;
        int width, height;
        bool composited;
        // Where each item's menu starts along the screen.
        int first_x, second_x;
    };
    const Case cases[] = {
        // Two items on 400: the dock at 104, the items' resting centres at
        // 173 and 227, the item areas 48 wide from 149 and 203. Centred,
        // the menus would start at -9 and 45 and end at 355 and 409.
        {"a narrow screen", 400, 300, false, 0, 400 - worked::kWidestMenu},
        // On 1280 the dock is at 544, the centres at 613 and 667.
        {"a wide screen, with xcompmgr", 1280, 720, true, 613 - 182, 667 - 182},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Files files;
        Desk d(c.width, c.height, actions_toml(files), 2, c.composited);
        const int above_panel = c.height - worked::kPanelHeight - worked::kMenuGap;

        const auto first = d.open_menu(0);
        ASSERT_TRUE(first);
        EXPECT_EQ(first->at.x, c.first_x);
        EXPECT_EQ(first->at.y + first->at.height, above_panel);
        EXPECT_EQ(first->at.width, worked::kWidestMenu);
        EXPECT_EQ(first->at.height, worked::menu_height({2, 1}));
        d.x.tap_key(XK_Escape);
        EXPECT_TRUE(e2e::wait_for([&] { return !d.shown(*first); }));

        const auto second = d.open_menu(1);
        ASSERT_TRUE(second);
        EXPECT_EQ(second->at.x, c.second_x);
        EXPECT_EQ(second->at.y + second->at.height, above_panel);
        EXPECT_EQ(second->at.width, worked::kWidestMenu);
        EXPECT_EQ(second->at.height, worked::menu_height({1, 1}));
        d.x.tap_key(XK_Escape);
        EXPECT_TRUE(e2e::wait_for([&] { return !d.shown(*second); }));
        // Closed, the menus ran nothing.
        EXPECT_EQ(count_of(d.run.stderr_text(), "launching"), 0u) << d.run.stderr_text();
    }
}

// Each way of choosing an entry of the menu {first action, second action |
// Keep in dock} runs what it names, and closes the menu.
TEST(ItemMenu, EntriesRunTheItemsDesktopActions) {
    Files files;
    Desk d(1280, 720, actions_toml(files), 2);
    const std::string first = linger("first-action");
    const std::string second = linger("second-action");
    // Keys typed; a click of a button on an entry; or the press that opened
    // the menu held, and released on an entry.
    enum class How { keys, click, held };
    struct Case {
        const char* what;
        How how;
        std::vector<KeySym> keys;
        unsigned button;
        int entry;
        const std::string& runs;
    };
    const Case cases[] = {
        {"Down, Enter", How::keys, {XK_Down, XK_Return}, 0, 0, first},
        {"Down, Down, Enter", How::keys, {XK_Down, XK_Down, XK_Return}, 0, 0, second},
        {"Down four times, round to the first",
         How::keys,
         {XK_Down, XK_Down, XK_Down, XK_Down, XK_Return},
         0,
         0,
         first},
        {"Up, Up: from the last", How::keys, {XK_Up, XK_Up, XK_Return}, 0, 0, second},
        {"End, Up", How::keys, {XK_End, XK_Up, XK_Return}, 0, 0, second},
        {"Home", How::keys, {XK_Home, XK_Return}, 0, 0, first},
        {"Enter on the keypad", How::keys, {XK_Down, XK_KP_Enter}, 0, 0, first},
        {"a click on the first", How::click, {}, 1, 0, first},
        {"a click on the second", How::click, {}, 1, 1, second},
        {"a secondary click on the second", How::click, {}, 3, 1, second},
        {"the press on the item released on the second", How::held, {}, 3, 1, second},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t before_first = launches(d.run, first);
        const size_t before_second = launches(d.run, second);
        const auto menu = c.how == How::held ? d.press_for_menu(0) : d.open_menu(0);
        ASSERT_TRUE(menu);
        if (c.how == How::keys) {
            for (const KeySym key : c.keys) d.x.tap_key(key);
        } else {
            ASSERT_TRUE(d.point_at(*menu, worked::menu_entry_y({2, 1}, c.entry)));
            if (c.how == How::click) d.x.press(c.button);
            d.x.release(c.button);
        }
        const size_t expected = (&c.runs == &first ? before_first : before_second) + 1;
        EXPECT_TRUE(e2e::wait_for([&] { return launches(d.run, c.runs) == expected; }))
            << d.run.stderr_text();
        EXPECT_TRUE(e2e::wait_for([&] { return !d.shown(*menu); }));
        EXPECT_EQ(launches(d.run, first) + launches(d.run, second),
                  before_first + before_second + 1);
    }
    EXPECT_EQ(launches(d.run, linger("three-main")), 0u);
}

// With running_apps the menu lists the item's windows: one brings that
// window forward, "New window" starts another copy, "Close" asks the window
// to close and its program ends.
TEST(ItemMenu, WindowsOfTheAppActivateStartAndClose) {
    Files files;
    Desk d(1280, 720,
           e2e::items_toml(files.dir,
                           {{"One", files.program("qvone"), 0xFF0000},
                            {"Two", files.program("qvtwo"), 0x0000FF}},
                           "running_apps = true\nitem_menu = true"),
           2);
    const AppWindow one_a(d, files, "qvone", "qvone A");
    const AppWindow one_b(d, files, "qvone", "qvone B");
    AppWindow two(d, files, "qvtwo", "qvtwo A");
    ASSERT_TRUE(
        e2e::wait_for([&] { return d.dots_at(d.item_x(0)) == 2 && d.dots_at(d.item_x(1)) == 1; }));
    XEvent activate{};
    activate.xclient.type = ClientMessage;
    activate.xclient.window = one_b.window;
    activate.xclient.message_type = XInternAtom(d.x.display(), "_NET_ACTIVE_WINDOW", False);
    activate.xclient.format = 32;
    activate.xclient.data.l[0] = 1;
    XSendEvent(d.x.display(), DefaultRootWindow(d.x.display()), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &activate);
    ASSERT_TRUE(e2e::wait_for([&] { return d.active() == one_b.window; }));

    // {qvone A, qvone B, New window, Close 2 windows | Keep in dock}: the
    // windows in the order they were opened.
    const std::initializer_list<int> of_one = {4, 1};
    auto menu = d.open_menu(0);
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->at.height, worked::menu_height(of_one));
    ASSERT_TRUE(d.point_at(*menu, worked::menu_entry_y(of_one, 0)));
    d.x.click(1);
    EXPECT_TRUE(e2e::wait_for([&] { return d.active() == one_a.window; }));
    ASSERT_TRUE(e2e::wait_for([&] { return !d.shown(*menu); }));

    menu = d.open_menu(0);
    ASSERT_TRUE(menu);
    for (const KeySym key : {XK_Down, XK_Down, XK_Down, XK_Return}) d.x.tap_key(key);
    EXPECT_TRUE(e2e::wait_for([&] { return d.listed("qvone") == 3; }));
    EXPECT_EQ(launches(d.run, files.program("qvone")), 1u) << d.run.stderr_text();
    ASSERT_TRUE(e2e::wait_for([&] { return !d.shown(*menu); }));

    // {qvtwo A, New window, Close | Keep in dock}.
    const std::initializer_list<int> of_two = {3, 1};
    menu = d.open_menu(1);
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->at.height, worked::menu_height(of_two));
    ASSERT_TRUE(d.point_at(*menu, worked::menu_entry_y(of_two, 2)));
    d.x.click(1);
    EXPECT_EQ(two.process.process.wait_exit(), 0);
    EXPECT_TRUE(e2e::wait_for([&] { return d.listed("qvtwo") == 0; }));
    EXPECT_EQ(d.listed("qvone"), 3u);
    EXPECT_EQ(launches(d.run, files.program("qvtwo")), 0u);
}

// Escape closes the menu, and so does a press anywhere else; then the
// pointer is free again: a press reaches the window under it.
TEST(ItemMenu, EscapeOrAPressElsewhereClosesItAndLetsThePointerGo) {
    Files files;
    Desk d(1280, 720,
           e2e::items_toml(files.dir,
                           {{"One", linger("one"), 0xFF0000}, {"Two", linger("two"), 0x0000FF}},
                           "item_menu = true"),
           2);
    const e2e::ClientWindow client(d.x, {40, 40, 200, 120}, 0x808080);
    const auto at = d.x.geometry(client.id());
    const auto click_client = [&] {
        d.x.move_pointer(at.x + at.width / 2, at.y + at.height / 2);
        d.x.click(1);
    };
    // What reached the client so far is not looked at.
    const auto forget_presses = [&] {
        while (client.pressed()) {
        }
    };

    struct Case {
        const char* what;
        std::function<void()> close;
    };
    const Case cases[] = {
        {"Escape", [&] { d.x.tap_key(XK_Escape); }},
        {"a press on another window", click_client},
        {"a press on the dock",
         [&] {
             d.x.move_pointer(d.item_x(1), d.press_y());
             d.x.click(1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto menu = d.open_menu(0);
        ASSERT_TRUE(menu);
        c.close();
        EXPECT_TRUE(e2e::wait_for([&] { return !d.shown(*menu); }));
        forget_presses();
        click_client();
        EXPECT_TRUE(e2e::wait_for([&] { return client.pressed(); }));
    }
    EXPECT_EQ(count_of(d.run.stderr_text(), "launching"), 0u) << d.run.stderr_text();
}

// "Keep in dock" unchecked on a configured item takes it out: the dock
// shows the others, and the file loses the item's [[app]] table, every
// other byte as it was.
TEST(ItemMenu, KeepInDockUncheckedTakesAnItemOut) {
    Files files;
    const std::string head = "# My dock\nitem_menu = true\n\n";
    const std::string red = "[[app]]\nname = \"Red\"   # the first\nexec = \"" + linger("red") +
                            "\"\nicon = \"" + files.icon("red", 0xFF0000) + "\"\n";
    const std::string green = "[[app]]\n# in the middle\nname = \"Green\"\nexec = \"" +
                              linger("green") + "\"\nicon = \"" + files.icon("green", 0x00FF00) +
                              "\"\n";
    const std::string blue = "[[app]]\nname = \"Blue\"\nexec = \"" + linger("blue") +
                             "\"\nicon = \"" + files.icon("blue", 0x0000FF) + "\"\n";
    const std::string tail = "\n# That is all.\n";
    Desk d(1280, 720, head + red + "\n" + green + "\n" + blue + tail, 3);
    const fs::path config = d.run.dir() / "home/.config/quorvel/dock.toml";
    ASSERT_TRUE(e2e::wait_for([&] {
        return d.icon_colours() == std::vector<uint32_t>{0xFF0000, 0x00FF00, 0x0000FF};
    }));

    const auto menu = d.open_menu(1);
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->at.height, worked::menu_height({1}));
    ASSERT_TRUE(d.point_at(*menu, worked::menu_entry_y({1}, 0)));
    d.x.click(1);
    EXPECT_TRUE(e2e::wait_for(
        [&] { return read_text(config) != head + red + "\n" + green + "\n" + blue + tail; }));
    EXPECT_EQ(read_text(config), head + red + "\n" + blue + tail);
    EXPECT_TRUE(e2e::wait_for([&] {
        return d.icon_colours() == std::vector<uint32_t>{0xFF0000, 0x0000FF} &&
               d.g.width == worked::kTwoItemsWidth;
    }));
    EXPECT_EQ(count_of(d.run.stderr_text(), "launching"), 0u) << d.run.stderr_text();
}

// With show_unpinned, "Keep in dock" checked on a running app that has no
// item but a desktop entry adds its entry to the file after the last item;
// the dock then keeps its icon when its window goes.
TEST(ItemMenu, KeepInDockCheckedKeepsARunningApp) {
    Files files;
    const fs::path data = files.dir / "data";
    fs::create_directories(data / "applications");
    std::ofstream(data / "applications/qvfour.desktop")
        << "[Desktop Entry]\nType=Application\nName=Four\nExec=" << files.program("qvfour")
        << "\nIcon=" << files.icon("green", 0x00FF00) << "\n";
    const std::string head = "running_apps = true\nshow_unpinned = true\nitem_menu = true\n\n";
    const std::string one = "[[app]]\nname = \"One\"\nexec = \"" + files.program("qvone") +
                            "\"\nicon = \"" + files.icon("red", 0xFF0000) + "\"\n";
    const std::string two = "[[app]]\nname = \"Two\"\nexec = \"" + files.program("qvtwo") +
                            "\"\nicon = \"" + files.icon("blue", 0x0000FF) + "\"\n";
    const std::string tail = "# Kept by hand.\n";
    Desk d(1280, 720, head + one + "# between\n" + two + tail, 2, false,
           {{"XDG_DATA_HOME", data.string()}});
    const fs::path config = d.run.dir() / "home/.config/quorvel/dock.toml";
    const int width = d.g.width;

    std::optional<AppWindow> four(std::in_place, d, files, "qvfour", "qvfour A");
    // One more icon behind a separator: 3 icons, 2 gaps, the padding and 8
    // for the separator; the last one's centre 14 + 24 in from its right.
    ASSERT_TRUE(e2e::wait_for([&] {
        d.look_again();
        return d.g.width > width + worked::kStep;
    }));
    const int unpinned_width = d.g.width;
    const int panel = 3 * worked::kIcon + 2 * 6 + 2 * worked::kPadX + 8;
    const int last = d.g.x + d.g.width / 2 + panel / 2 - worked::kFirstCentreInPanel;
    ASSERT_TRUE(
        e2e::wait_for([&] { return d.colour_at(last) == 0x00FF00 && d.dots_at(last) == 1; }));

    // {qvfour A, New window, Close | Keep in dock}.
    const auto menu = d.open_menu_at(last);
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->at.height, worked::menu_height({3, 1}));
    ASSERT_TRUE(d.point_at(*menu, worked::menu_entry_y({3, 1}, 3)));
    d.x.click(1);
    EXPECT_TRUE(e2e::wait_for(
        [&] { return read_text(config) != head + one + "# between\n" + two + tail; }));
    EXPECT_EQ(read_text(config), head + one + "# between\n" + two +
                                     "\n[[app]]\ndesktop = \"qvfour.desktop\"\n" + tail);

    // Kept, it stands among the items, without the separator.
    EXPECT_TRUE(e2e::wait_for([&] {
        d.look_again();
        return d.g.width < unpinned_width && d.g.width > width;
    }));
    const int kept_width = d.g.width;
    d.count = 3;
    EXPECT_TRUE(e2e::wait_for([&] {
        return d.icon_colours() == std::vector<uint32_t>{0xFF0000, 0x0000FF, 0x00FF00} &&
               d.dots_at(d.item_x(2)) == 1;
    }));
    four.reset();
    EXPECT_TRUE(e2e::wait_for([&] { return d.dots_at(d.item_x(2)) == 0; }));
    EXPECT_EQ(d.colour_at(d.item_x(2)), 0x00FF00u);
    d.look_again();
    EXPECT_EQ(d.g.width, kept_width);
}

// A secondary click as quick as a tap: its release comes before the menu
// has taken the pointer, on the dock 117 pixels down its window. It opens
// the menu and chooses nothing, whatever entry lies 117 pixels down the
// menu ("Keep in dock" in this one of four actions).
TEST(ItemMenu, AQuickSecondaryClickOpensTheMenuAndChoosesNothing) {
    Files files;
    std::string entry =
        "[Desktop Entry]\nType=Application\nName=Four\nExec=" + linger("four-main") +
        "\nIcon=" + files.icon("red", 0xFF0000) + "\nActions=a;b;c;d;\n";
    for (const std::string action : {"a", "b", "c", "d"}) {
        entry += "[Desktop Action " + action + "]\nName=Action " + action +
                 "\nExec=" + linger("action-" + action) + "\n";
    }
    const std::string toml = "item_menu = true\n[[app]]\ndesktop = \"" +
                             files.write("four.desktop", entry) + "\"\n[[app]]\nexec = \"" +
                             linger("two") + "\"\n";
    Desk d(1280, 720, toml, 2);
    const fs::path config = d.run.dir() / "home/.config/quorvel/dock.toml";
    const std::initializer_list<int> groups = {4, 1};
    ASSERT_EQ(d.press_y() - d.g.y, 117);
    ASSERT_EQ(worked::menu_entry_y(groups, 4) - worked::kMenuLine / 2, 117);

    // Both reach the server before the dock can read the press: the test
    // holds the other clients back meanwhile.
    const std::vector<Window> before = d.x.override_redirect_windows();
    d.x.move_pointer(d.item_x(0), d.press_y());
    XGrabServer(d.x.display());
    XTestFakeButtonEvent(d.x.display(), 3, True, CurrentTime);
    XTestFakeButtonEvent(d.x.display(), 3, False, CurrentTime);
    XUngrabServer(d.x.display());
    XSync(d.x.display(), False);
    const auto menu = d.new_menu(before);
    EXPECT_TRUE(menu) << "no menu stayed open";
    if (menu) {
        EXPECT_EQ(menu->at.height, worked::menu_height(groups));
        // Still open, and answering the pointer.
        EXPECT_TRUE(d.point_at(*menu, worked::menu_entry_y(groups, 0)));
        d.x.tap_key(XK_Escape);
        EXPECT_TRUE(e2e::wait_for([&] { return !d.shown(*menu); }));
    }
    EXPECT_EQ(read_text(config), toml);
    EXPECT_EQ(count_of(d.run.stderr_text(), "launching"), 0u) << d.run.stderr_text();
}

// Without item_menu a secondary press opens nothing: once a press on the
// other item that came after it has launched, the dock has handled it.
TEST(ItemMenu, WithoutTheKeyASecondaryPressOpensNothing) {
    Files files;
    Desk d(1280, 720,
           e2e::items_toml(files.dir,
                           {{"One", linger("one"), 0xFF0000}, {"Two", linger("two"), 0x0000FF}}),
           2);
    const std::vector<Window> before = d.x.override_redirect_windows();
    d.x.move_pointer(d.item_x(0), d.press_y());
    d.x.click(3);
    d.x.move_pointer(d.item_x(1), d.press_y());
    d.x.click(1);
    EXPECT_TRUE(e2e::wait_for([&] { return launches(d.run, linger("two")) == 1; }))
        << d.run.stderr_text();
    EXPECT_EQ(d.x.override_redirect_windows(), before);
    EXPECT_EQ(launches(d.run, linger("one")), 0u);
}

}  // namespace

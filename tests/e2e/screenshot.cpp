// Makes the README's pictures of the dock, from real runs on a test X server
// with a compositing manager: at rest and with the pointer on an icon, side
// by side; on the left edge with the pointer on an icon; following running apps under openbox, with windows of three of
// its apps open (one active, one minimised, one demanding attention) and one
// app that has no item; and its marks and the line of a hidden dock over a
// black and a white desktop; and the menu of an item with two desktop
// actions and two windows, open above the dock.
// Usage: readme_screenshot OUTPUT.png RUNNING.png MARKS.png LEFT.png MENU.png

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <cairo.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "dock_run.hpp"
#include "worked.hpp"
#include "x_session.hpp"

namespace {

namespace fs = std::filesystem;

// The desktop behind the dock: one colour, set as the root background the
// way desktop setters do, so that the compositing manager paints it.
void set_desktop_colour(const e2e::XSession& x, int width, int height, unsigned long rgb) {
    Display* d = x.display();
    const Window root = DefaultRootWindow(d);
    const Pixmap pixmap =
        XCreatePixmap(d, root, static_cast<unsigned>(width), static_cast<unsigned>(height),
                      static_cast<unsigned>(DefaultDepth(d, DefaultScreen(d))));
    GC gc = XCreateGC(d, pixmap, 0, nullptr);
    XSetForeground(d, gc, rgb);
    XFillRectangle(d, pixmap, gc, 0, 0, static_cast<unsigned>(width),
                   static_cast<unsigned>(height));
    XFreeGC(d, gc);
    XSetWindowBackgroundPixmap(d, root, pixmap);
    XClearWindow(d, root);
    XChangeProperty(d, root, XInternAtom(d, "_XROOTPMAP_ID", False), XA_PIXMAP, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(const_cast<Pixmap*>(&pixmap)), 1);
    XSync(d, False);
}

// The largest copy of a legacy Adwaita icon, else a test fixture.
std::string icon(const std::string& name, const std::string& fallback) {
    for (const char* size : {"256x256", "96x96", "64x64", "48x48"}) {
        const fs::path path =
            fs::path("/usr/share/icons/Adwaita") / size / "legacy" / (name + ".png");
        if (fs::exists(path)) return path;
    }
    return std::string(FIXTURES_DIR) + "/icons/" + fallback;
}

// Asks the window manager, as an application does, for type on window
// with the message's first four numbers.
void ask_window_manager(const e2e::XSession& x, Window window, const char* type,
                        std::array<long, 4> numbers) {
    Display* d = x.display();
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(d, type, False);
    event.xclient.format = 32;
    std::copy(numbers.begin(), numbers.end(), event.xclient.data.l);
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
    XSync(d, False);
}

// Asks the window manager to mark a window as demanding attention, to make
// it the active one, or to minimise it.
void demand_attention(const e2e::XSession& x, Window window) {
    const long attention =
        static_cast<long>(XInternAtom(x.display(), "_NET_WM_STATE_DEMANDS_ATTENTION", False));
    ask_window_manager(x, window, "_NET_WM_STATE", {1, attention, 0, 1});
}
void activate(const e2e::XSession& x, Window window) {
    ask_window_manager(x, window, "_NET_ACTIVE_WINDOW", {1, 0, 0, 0});
}
void minimise(const e2e::XSession& x, Window window) {
    XIconifyWindow(x.display(), window, DefaultScreen(x.display()));
    XSync(x.display(), False);
}

// Pictures side by side, with a white gap between them.
e2e::Picture side_by_side(const std::vector<e2e::Picture>& pictures) {
    int width = 0, height = 0;
    for (const e2e::Picture& p : pictures) {
        width += p.width + (width > 0 ? 16 : 0);
        height = std::max(height, p.height);
    }
    e2e::Picture both{width, height,
                      std::vector<uint32_t>(static_cast<size_t>(width * height), 0xFFFFFF)};
    int left = 0;
    for (const e2e::Picture& p : pictures) {
        for (int y = 0; y < p.height; ++y) {
            for (int x = 0; x < p.width; ++x) {
                both.pixels[static_cast<size_t>(y * width + left + x)] = p.at(x, y);
            }
        }
        left += p.width + 16;
    }
    return both;
}

// One picture over the other, with a white gap between them.
e2e::Picture stacked(const e2e::Picture& top, const e2e::Picture& bottom) {
    const int width = std::max(top.width, bottom.width);
    e2e::Picture both{
        width, top.height + 16 + bottom.height,
        std::vector<uint32_t>(static_cast<size_t>(width * (top.height + 16 + bottom.height)),
                              0xFFFFFF)};
    for (int y = 0; y < top.height; ++y) {
        for (int x = 0; x < top.width; ++x)
            both.pixels[static_cast<size_t>(y * width + x)] = top.at(x, y);
    }
    for (int y = 0; y < bottom.height; ++y) {
        for (int x = 0; x < bottom.width; ++x) {
            both.pixels[static_cast<size_t>((top.height + 16 + y) * width + x)] = bottom.at(x, y);
        }
    }
    return both;
}

// A picture made larger by whole pixels, so that a thin line can be seen.
e2e::Picture enlarged(const e2e::Picture& picture, int times) {
    e2e::Picture large{picture.width * times, picture.height * times, {}};
    for (int y = 0; y < large.height; ++y) {
        for (int x = 0; x < large.width; ++x)
            large.pixels.push_back(picture.at(x / times, y / times));
    }
    return large;
}

// The windows of running apps under openbox, one of each name, titled with
// their place in names; the windows by their titles.
struct Apps {
    const e2e::XSession& x;
    fs::path bin = fs::temp_directory_path() / ("quorvel-shot." + std::to_string(getpid()));
    std::vector<e2e::Process> processes;
    std::vector<Window> windows;

    Apps(const e2e::XSession& session, const std::vector<const char*>& names) : x(session) {
        fs::create_directories(bin);
        for (const char* name : names) {
            if (!fs::exists(bin / name)) fs::create_symlink(APP_WINDOW_PATH, bin / name);
            const std::string title = name + std::to_string(processes.size());
            processes.push_back(e2e::spawn({(bin / name).string(), name, title},
                                           {{"DISPLAY", x.display_name()}}, "/dev/null"));
            std::optional<Window> window;
            e2e::wait_for([&] { return (window = x.find_window(title)).has_value(); });
            windows.push_back(window.value_or(0));
        }
    }
    ~Apps() {
        for (e2e::Process& app : processes) app.kill_now();
        fs::remove_all(bin);
    }
};

// A desktop under openbox and xcompmgr, tall enough for openbox to place
// the windows above the dock: the windows of names open, the second one
// minimised, the one at active made the active one and the one at calling
// demanding attention, and the dock of toml, the pointer away from it.
struct Scene {
    static constexpr int kWidth = 1024, kHeight = 600;
    e2e::XSession x{kWidth, kHeight};
    e2e::Owned compositor{e2e::start_xcompmgr(x)};
    e2e::Owned wm{e2e::start_openbox(x)};
    Apps apps;
    e2e::DockRun run;
    Window window;
    e2e::XSession::Geometry g;

    Scene(const std::vector<const char*>& names, const std::string& toml, size_t active,
          size_t calling)
        : apps(x, names), run(toml), window(run.start_and_wait(x)), g(x.geometry(window)) {
        minimise(x, apps.windows[1]);
        activate(x, apps.windows[active]);
        demand_attention(x, apps.windows[calling]);
        x.move_pointer(0, 0);
    }
};

// The marks of four apps (the first with two windows, one minimised; the
// second active; the third demanding attention) and then the line of the
// dock hidden, each over a black and a white desktop.
bool marks_picture(const std::string& toml, const char* output) {
    Scene scene({"xterm", "xterm", "firefox", "nautilus"}, toml, 2, 3);
    const auto& g = scene.g;
    // The bottom rows of the window, from left for width, over a desktop.
    auto look = [&](unsigned long desktop, int left, int width, int rows) {
        set_desktop_colour(scene.x, Scene::kWidth, Scene::kHeight, desktop);
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        return scene.x.capture(g.x + left, Scene::kHeight - rows, width, rows);
    };
    // The resting panel of four icons, with a little of the desktop around it.
    const int panel_rows = 48 + 16 + 8;
    const int panel_width = 4 * 48 + 3 * 6 + 28 + 16;
    const int panel_left = (g.width - panel_width) / 2;
    const e2e::Picture shown = side_by_side(
        {look(0x000000, 0, g.width, panel_rows), look(0xFFFFFF, 0, g.width, panel_rows)});
    const fs::path config = scene.run.dir() / "home/.config/quorvel/dock.toml";
    std::ofstream(config.string() + ".new") << "hide = \"auto\"\n" << toml;
    fs::rename(config.string() + ".new", config);
    const e2e::Picture hidden =
        side_by_side({enlarged(look(0x000000, panel_left, panel_width, 8), 2),
                      enlarged(look(0xFFFFFF, panel_left, panel_width, 8), 2)});
    return stacked(shown, hidden).write_png(output);
}

// The dock with running_apps and show_unpinned: two terminals, one of them
// minimised, a browser that demands attention, a file manager whose window
// is the active one, and an image editor without an item of its own.
bool running_picture(const std::string& toml, const char* output) {
    Scene scene({"xterm", "xterm", "firefox", "nautilus", "gimp"}, toml, 3, 2);
    set_desktop_colour(scene.x, Scene::kWidth, Scene::kHeight, 0x3A6890);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    const auto& g = scene.g;
    const int left = std::max(g.x - 40, 0), top = std::max(g.y - 20, 0);
    const e2e::Picture picture = scene.x.capture(
        left, top, std::min(g.width + 80, Scene::kWidth - left), Scene::kHeight - top);
    return picture.write_png(output);
}

// The dock of toml on the left edge of a desktop, with the pointer on its
// second icon.
bool left_picture(const std::string& toml, const char* output) {
    constexpr int kWidth = 800, kHeight = 600;
    e2e::XSession x(kWidth, kHeight);
    set_desktop_colour(x, kWidth, kHeight, 0x3A6890);
    e2e::Owned compositor{e2e::start_xcompmgr(x)};
    e2e::DockRun run("edge = \"left\"\n" + toml);
    const Window window = run.start_and_wait(x);
    const auto g = x.geometry(window);
    // The resting panel is centred along the left edge; the second icon's
    // resting centre is 14 + 48 + 6 + 24 from its top.
    const int panel_top = g.y + (g.height - (6 * 48 + 5 * 6 + 28)) / 2;
    x.move_pointer(40, panel_top + 92);
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    const int top = std::max(g.y - 20, 0);
    const e2e::Picture hover =
        x.capture(0, top, std::min(g.width + 20, kWidth), std::min(g.height + 40, kHeight - top));
    return hover.write_png(output);
}

// The marks under the icon centred at screen x, on the row y.
int marks_at(const e2e::XSession& x, int center, int y) {
    const e2e::Picture row = x.capture(center - 24, y, 48, 1);
    int count = 0;
    bool in_mark = false;
    for (const uint32_t p : row.pixels) {
        const bool lit = ((p >> 16) & 0xff) > 140 && ((p >> 8) & 0xff) > 100;
        if (lit && !in_mark) ++count;
        in_mark = lit;
    }
    return count;
}

// Three items under openbox and xcompmgr, the second a browser whose desktop
// entry has two actions and which has two windows open: its menu open above
// it, the pointer on the entry of its first window (the second one is the
// active one).
bool menu_picture(const char* output) {
    constexpr int kWidth = 1024, kHeight = 600;
    e2e::XSession x(kWidth, kHeight);
    set_desktop_colour(x, kWidth, kHeight, 0x3A6890);
    e2e::Owned compositor{e2e::start_xcompmgr(x)};
    e2e::Owned wm{e2e::start_openbox(x)};
    const fs::path dir =
        fs::temp_directory_path() / ("quorvel-menu-shot." + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::create_symlink(APP_WINDOW_PATH, dir / "firefox");
    std::ofstream(dir / "web-browser.desktop")
        << "[Desktop Entry]\nType=Application\nName=Web Browser\nExec=firefox %u\nIcon="
        << icon("web-browser", "blue.svg")
        << "\nActions=private-window;profile-manager;\n\n"
           "[Desktop Action private-window]\nName=New Private Window\n"
           "Exec=firefox --private-window %u\n\n"
           "[Desktop Action profile-manager]\nName=Profile Manager\n"
           "Exec=firefox --ProfileManager\n";
    std::vector<e2e::Owned> windows;
    for (const char* title : {"Release notes \u2014 Web Browser", "Quorvel \u2014 Web Browser"}) {
        windows.emplace_back(e2e::spawn({(dir / "firefox").string(), "firefox", title},
                                        {{"DISPLAY", x.display_name()}}, "/dev/null"));
        std::optional<Window> found;
        e2e::wait_for([&] { return (found = x.find_window(title)).has_value(); });
        // Up in the corner, out of the picture.
        const int left = 10 + 240 * static_cast<int>(windows.size() - 1);
        if (found) {
            e2e::wait_for([&] {
                XMoveWindow(x.display(), *found, left, 30);
                XSync(x.display(), False);
                return e2e::wait_for([&] { return x.geometry(*found).y < 100; },
                                     std::chrono::milliseconds(300));
            });
        }
    }

    const std::string toml =
        "running_apps = true\nitem_menu = true\n"
        "[[app]]\nname = \"Terminal\"\nexec = \"xterm\"\nicon = \"" +
        icon("utilities-terminal", "red.png") + "\"\n[[app]]\ndesktop = \"" +
        (dir / "web-browser.desktop").string() +
        "\"\n[[app]]\nname = \"Files\"\nexec = \"nautilus\"\nicon = \"" +
        icon("system-file-manager", "green.svgz") + "\"\n";
    e2e::DockRun run(toml);
    const Window window = run.start_and_wait(x);
    const auto g = x.geometry(window);
    const int browser = g.x + g.width / 2;
    e2e::wait_for([&] { return marks_at(x, browser, g.y + g.height - 4) == 2; });

    // Opened by a press held until it shows, released above it.
    const std::vector<Window> before = x.override_redirect_windows();
    x.move_pointer(browser, g.y + g.height - 30);
    x.press(3);
    Window menu = 0;
    e2e::wait_for([&] {
        for (const Window w : x.override_redirect_windows()) {
            if (std::find(before.begin(), before.end(), w) == before.end()) menu = w;
        }
        return menu != 0;
    });
    if (!menu) {
        fs::remove_all(dir);
        return false;
    }
    const auto m = x.geometry(menu);
    x.move_pointer(m.x + m.width / 2, m.y - 30);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    x.release(3);
    // {two actions | two windows, New window, Close 2 windows | Keep in dock}
    x.move_pointer(m.x + m.width / 2, m.y + e2e::worked::menu_entry_y({2, 4, 1}, 2));
    std::this_thread::sleep_for(std::chrono::milliseconds(700));

    const int left = std::max(std::min(m.x, g.x) - 24, 0);
    const int right = std::min(std::max(m.x + m.width, g.x + g.width) + 24, kWidth);
    const int top = std::max(m.y - 24, 0);
    const bool written = x.capture(left, top, right - left, kHeight - top).write_png(output);
    fs::remove_all(dir);
    return written;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s OUTPUT.png RUNNING.png MARKS.png LEFT.png MENU.png\n",
                     argv[0]);
        return 2;
    }
    constexpr int kWidth = 1024, kHeight = 300;
    e2e::XSession x(kWidth, kHeight);
    set_desktop_colour(x, kWidth, kHeight, 0x3A6890);
    e2e::Owned compositor{e2e::start_xcompmgr(x)};

    const std::pair<const char*, std::string> apps[] = {
        {"Terminal", icon("utilities-terminal", "red.png")},
        {"Web Browser", icon("web-browser", "blue.svg")},
        {"Files", icon("system-file-manager", "green.svgz")},
        {"Text Editor", icon("accessories-text-editor", "yellow.xpm")},
        {"Calculator", icon("accessories-calculator", "red.png")},
        {"Help", icon("help-browser", "blue.svg")},
    };
    std::string toml = "icon_size = 48\nmax_scale = 1.67\n";
    for (const auto& [name, path] : apps) {
        toml += "[[app]]\nname = \"" + std::string(name) + "\"\nexec = \"true\"\nicon = \"" + path +
                "\"\n";
    }
    e2e::DockRun run(toml);
    const Window window = run.start_and_wait(x);
    const auto g = x.geometry(window);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    // A margin of desktop around the window.
    const int left = std::max(g.x - 40, 0), top = std::max(g.y - 20, 0);
    const int width = std::min(g.width + 80, kWidth - left), height = kHeight - top;
    const e2e::Picture rest = x.capture(left, top, width, height);
    // On the second icon: its resting centre is 14 + 48 + 6 + 24 from the
    // panel's left edge, which stands in the middle of the window.
    const int panel_left = g.x + (g.width - (6 * 48 + 5 * 6 + 28)) / 2;
    x.move_pointer(panel_left + 92, g.y + g.height - 40);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const e2e::Picture hover = x.capture(left, top, width, height);
    compositor.process.kill_now();

    e2e::Picture both{2 * width + 16, height, {}};
    for (int y = 0; y < height; ++y) {
        for (int column = 0; column < both.width; ++column) {
            if (column < width) {
                both.pixels.push_back(rest.at(column, y));
            } else if (column < width + 16) {
                both.pixels.push_back(0xFFFFFF);
            } else {
                both.pixels.push_back(hover.at(column - width - 16, y));
            }
        }
    }
    if (!both.write_png(argv[1])) return 1;
    if (!left_picture(toml, argv[4])) return 1;
    if (!menu_picture(argv[5])) return 1;

    const std::pair<const char*, std::string> running[] = {
        {"Terminal", icon("utilities-terminal", "red.png")},
        {"Web Browser", icon("web-browser", "blue.svg")},
        {"Files", icon("system-file-manager", "green.svgz")},
        {"Text Editor", icon("accessories-text-editor", "yellow.xpm")},
    };
    const char* programs[] = {"xterm", "firefox", "nautilus", "gedit"};
    std::string running_toml = "running_apps = true\nshow_unpinned = true\n";
    for (size_t i = 0; i < std::size(running); ++i) {
        running_toml += "[[app]]\nname = \"" + std::string(running[i].first) + "\"\nexec = \"" +
                        programs[i] + "\"\nicon = \"" + running[i].second + "\"\n";
    }
    if (!running_picture(running_toml, argv[2])) return 1;
    return marks_picture(running_toml, argv[3]) ? 0 : 1;
}

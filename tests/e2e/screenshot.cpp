// Makes the README's pictures of the dock, from real runs on a test X server
// with a compositing manager: at rest and with the pointer on an icon, side
// by side; and following running apps under openbox, with windows of three
// of its apps open (one demanding attention) and one app that has no item.
// Usage: readme_screenshot OUTPUT.png RUNNING.png

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <cairo.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "dock_run.hpp"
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

// Asks the window manager to mark a window as demanding attention.
void demand_attention(const e2e::XSession& x, Window window) {
    Display* d = x.display();
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(d, "_NET_WM_STATE", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 1;
    event.xclient.data.l[1] =
        static_cast<long>(XInternAtom(d, "_NET_WM_STATE_DEMANDS_ATTENTION", False));
    event.xclient.data.l[3] = 1;
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
    XSync(d, False);
}

// The dock with running_apps and show_unpinned: two terminals, a browser
// that demands attention, a file manager, and an image editor without an
// item of its own.
bool running_picture(const std::string& toml, const char* output) {
    // Tall enough for openbox to place the windows above the dock.
    constexpr int kWidth = 1024, kHeight = 600;
    e2e::XSession x(kWidth, kHeight);
    set_desktop_colour(x, kWidth, kHeight, 0x3A6890);
    e2e::Process compositor =
        e2e::spawn({"xcompmgr"}, {{"DISPLAY", x.display_name()}}, "/dev/null");
    e2e::Process wm =
        e2e::spawn({"openbox", "--sm-disable"}, {{"DISPLAY", x.display_name()}}, "/dev/null");
    const fs::path bin = fs::temp_directory_path() / ("quorvel-shot." + std::to_string(getpid()));
    fs::create_directories(bin);
    std::vector<e2e::Process> apps;
    std::optional<Window> browser;
    for (const char* name : {"xterm", "xterm", "firefox", "nautilus", "gimp"}) {
        if (!fs::exists(bin / name)) fs::create_symlink(APP_WINDOW_PATH, bin / name);
        const std::string title = name + std::to_string(apps.size());
        apps.push_back(e2e::spawn({(bin / name).string(), name, title},
                                  {{"DISPLAY", x.display_name()}}, "/dev/null"));
        e2e::wait_for([&] { return x.find_window(title).has_value(); });
        if (std::string(name) == "firefox") browser = x.find_window(title);
    }
    e2e::DockRun run(toml);
    const Window window = run.start_and_wait(x);
    if (browser) demand_attention(x, *browser);
    x.move_pointer(0, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    const auto g = x.geometry(window);
    const int left = std::max(g.x - 40, 0), top = std::max(g.y - 20, 0);
    const e2e::Picture picture =
        x.capture(left, top, std::min(g.width + 80, kWidth - left), kHeight - top);
    for (e2e::Process& app : apps) app.kill_now();
    wm.kill_now();
    compositor.kill_now();
    fs::remove_all(bin);
    return picture.write_png(output);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s OUTPUT.png RUNNING.png\n", argv[0]);
        return 2;
    }
    constexpr int kWidth = 1024, kHeight = 300;
    e2e::XSession x(kWidth, kHeight);
    set_desktop_colour(x, kWidth, kHeight, 0x3A6890);
    e2e::Process compositor =
        e2e::spawn({"xcompmgr"}, {{"DISPLAY", x.display_name()}}, "/dev/null");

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
    compositor.kill_now();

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
    return running_picture(running_toml, argv[2]) ? 0 : 1;
}

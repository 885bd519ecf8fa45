// The real dock on a headless Wayland compositor without layer-shell
// (weston): through Xwayland when an X server is reachable, else it ends.

#include <gtest/gtest.h>

// After gtest, whose names Xlib's macros (None, Bool) would replace.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "dock_run.hpp"
#include "temp_tree.hpp"
#include "weston.hpp"
#include "x_session.hpp"

namespace {

namespace fs = std::filesystem;

const std::string kThroughXwayland =
    "quorvel: this Wayland compositor has no layer-shell; running through Xwayland\n";
const std::string kCannotPlace =
    "quorvel: this Wayland compositor cannot place a dock and no X server is reachable\n";

// Other clients' windows come and go while the tree is read.
int ignore_x_errors(Display*, XErrorEvent*) {
    return 0;
}

// A client of Xwayland's X display, looking at the dock from outside and
// pressing on it through XTest.
class XClient {
  public:
    explicit XClient(const std::string& name) : display_(XOpenDisplay(name.c_str())) {
        XSetErrorHandler(ignore_x_errors);
    }
    ~XClient() {
        if (display_) XCloseDisplay(display_);
    }
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;

    bool connected() const { return display_ != nullptr; }

    // The viewable window of this _NET_WM_NAME, searched from the root down.
    std::optional<Window> find(const std::string& title) const {
        XSync(display_, False);
        return search(DefaultRootWindow(display_), title);
    }

    struct Rect {
        int x, y, width, height;
    };
    // Where the window is on the screen.
    Rect rect(Window window) const {
        XWindowAttributes attributes{};
        XGetWindowAttributes(display_, window, &attributes);
        int x = 0, y = 0;
        Window child;
        XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
        return {x, y, attributes.width, attributes.height};
    }

    void move(int x, int y) const {
        XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
        XSync(display_, False);
    }

    void click(int x, int y) const {
        move(x, y);
        XTestFakeButtonEvent(display_, 1, True, CurrentTime);
        XTestFakeButtonEvent(display_, 1, False, CurrentTime);
        XSync(display_, False);
    }

  private:
    std::optional<Window> search(Window parent, const std::string& title) const {
        Window root, up;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display_, parent, &root, &up, &children, &count)) return std::nullopt;
        std::optional<Window> found;
        for (unsigned i = 0; i < count && !found; ++i) {
            XWindowAttributes attributes;
            if (!XGetWindowAttributes(display_, children[i], &attributes) ||
                attributes.map_state != IsViewable) {
                continue;
            }
            found = name(children[i]) == title ? std::optional(children[i])
                                               : search(children[i], title);
        }
        if (children) XFree(children);
        return found;
    }

    std::string name(Window window) const {
        Atom type;
        int format;
        unsigned long items, after;
        unsigned char* data = nullptr;
        const Atom property = XInternAtom(display_, "_NET_WM_NAME", False);
        const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
        std::string text;
        if (XGetWindowProperty(display_, window, property, 0, 256, False, utf8, &type, &format,
                               &items, &after, &data) == Success &&
            data) {
            text.assign(reinterpret_cast<char*>(data), items);
        }
        if (data) XFree(data);
        return text;
    }

    Display* display_;
};

// The environment of one launched program, as it wrote it.
using Environment = std::map<std::string, std::string>;
Environment read_environment(const fs::path& file) {
    Environment environment;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        const size_t eq = line.find('=');
        if (eq != std::string::npos) environment[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return environment;
}

std::optional<std::string> value(const Environment& environment, const std::string& name) {
    const auto found = environment.find(name);
    if (found == environment.end()) return std::nullopt;
    return found->second;
}

// A dock of one item, or of three with it in the middle, that runs a
// program writing its environment into a new file of records for each
// start. Its desktop entry asks for startup notification, which the dock
// gives while it follows running apps.
struct Recorder {
    test::TempTree tree;
    std::string program = tree.write(
        "record-env", "#!/bin/sh\nenv > \"" + tree.path("records") + "/$$.tmp\" && mv \"" +
                          tree.path("records") + "/$$.tmp\" \"" + tree.path("records") + "/$$\"\n");
    std::string entry =
        tree.write("apps/recorder.desktop",
                   "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + program +
                       "\nStartupNotify=true\n");

    Recorder() {
        fs::permissions(program, fs::perms::owner_all);
        tree.make_dir("records");
        e2e::write_icon(tree.path("red.png"), 48, 0xFF0000);
    }

    std::string toml(bool three) const {
        const std::string other =
            "[[app]]\nname = \"Other\"\nexec = \"true\"\nicon = \"" + tree.path("red.png") + "\"\n";
        const std::string recorder =
            "[[app]]\ndesktop = \"" + entry + "\"\nicon = \"" + tree.path("red.png") + "\"\n";
        return "magnification = false\nrunning_apps = true\n" +
               (three ? other + recorder + other : recorder);
    }

    std::vector<fs::path> records() const {
        std::vector<fs::path> files;
        for (const auto& e : fs::directory_iterator(tree.path("records"))) {
            if (e.path().extension() != ".tmp") files.push_back(e.path());
        }
        return files;
    }
};

// With layer-shell missing, the dock runs on Xwayland and says so once,
// unless GDK_BACKEND tells GDK to take X11 first. Through Xwayland it does
// not follow running apps (startup notification, which it gives only while
// it does, is the sign), before and after the configuration is read again;
// applications get the environment the dock got, without a backend
// variable of the dock's.
TEST(Weston, WithoutLayerShellTheDockRunsThroughXwayland) {
    struct Case {
        const char* name;
        std::optional<std::string> gdk_backend;
        bool through_xwayland;
    };
    const std::vector<Case> cases = {
        {"as a session gives it", std::nullopt, true},
        {"GDK_BACKEND naming wayland first", "wayland,x11", true},
        {"GDK_BACKEND naming x11 first: no change", "x11", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::Weston weston(true);
        Recorder recorder;
        e2e::DockRun run(recorder.toml(false));
        auto environment = weston.client_environment();
        environment["GDK_BACKEND"] = c.gdk_backend;
        run.start(environment);

        XClient x(weston.x_display());
        ASSERT_TRUE(x.connected()) << weston.log();
        std::optional<Window> dock;
        ASSERT_TRUE(e2e::wait_for([&] { return (dock = x.find("Quorvel")).has_value(); },
                                  std::chrono::seconds(20)))
            << "dock stderr: " << run.stderr_text();
        EXPECT_EQ(run.stderr_text(), c.through_xwayland ? kThroughXwayland : "");

        // A press on the item in the middle of the window, one icon's
        // height above its bottom edge, the pointer coming from above. The
        // dock sometimes misses the first press after it appears on
        // Xwayland (the pointer's arrival is not reported to it), so the
        // press is made again, up to five times, while nothing started.
        size_t launches = 0;
        const auto press_and_read = [&]() -> Environment {
            std::vector<fs::path> files;
            for (int attempt = 0; attempt < 5 && files.empty(); ++attempt) {
                const auto r = x.rect(*dock);
                x.move(r.x + r.width / 2, r.y - 100);
                x.click(r.x + r.width / 2, r.y + r.height - 32);
                e2e::wait_for([&] { return !(files = recorder.records()).empty(); },
                              std::chrono::seconds(3));
            }
            if (files.empty()) {
                ADD_FAILURE() << "the item did not start; dock stderr: " << run.stderr_text();
                return {};
            }
            const Environment read = read_environment(files.front());
            for (const fs::path& file : files) fs::remove(file);
            launches += files.size();
            return read;
        };
        const auto check = [&](const Environment& launched) {
            EXPECT_EQ(value(launched, "GDK_BACKEND"), c.gdk_backend);
            EXPECT_EQ(value(launched, "DISPLAY"), weston.x_display());
            EXPECT_EQ(value(launched, "WAYLAND_DISPLAY"), weston.socket());
            EXPECT_EQ(value(launched, "DESKTOP_STARTUP_ID").has_value(), !c.through_xwayland)
                << "running apps followed";
        };
        check(press_and_read());

        // Read again after an edit: the window grows to three items.
        const int width = x.rect(*dock).width;
        std::ofstream(run.dir() / "home/.config/quorvel/dock.toml") << recorder.toml(true);
        ASSERT_TRUE(e2e::wait_for([&] { return x.rect(*dock).width > width; }))
            << "dock stderr: " << run.stderr_text();
        check(press_and_read());

        kill(run.process().pid, SIGTERM);
        EXPECT_EQ(run.process().wait_exit(), 0);
        std::string expected = c.through_xwayland ? kThroughXwayland : "";
        for (size_t i = 0; i < launches + recorder.records().size(); ++i) {
            expected += "quorvel: launching " + recorder.program + "\n";
        }
        EXPECT_EQ(run.stderr_text(), expected);
    }
}

// Where the compositor cannot place a dock and there is no X server to go
// to, the dock says which and ends with 1, as one that finds no display.
TEST(Weston, WithoutLayerShellOrAnXServerTheDockEnds) {
    struct Case {
        const char* name;
        std::map<std::string, std::optional<std::string>> environment;
        std::string line;
    };
    // A display number no X server serves.
    int unused = 90;
    while (fs::exists("/tmp/.X11-unix/X" + std::to_string(unused))) ++unused;
    const std::string nobody = ":" + std::to_string(unused);
    const std::vector<Case> cases = {
        {"DISPLAY unset", {{"DISPLAY", std::nullopt}}, kCannotPlace},
        {"DISPLAY empty", {{"DISPLAY", ""}}, kCannotPlace},
        {"GDK_BACKEND without x11",
         {{"DISPLAY", nobody}, {"GDK_BACKEND", "wayland"}},
         kCannotPlace},
        {"DISPLAY naming no server",
         {{"DISPLAY", nobody}},
         "quorvel: cannot open the display \"" + nobody + "\"\n"},
    };
    e2e::Weston weston(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempTree tree;
        e2e::write_icon(tree.path("red.png"), 48, 0xFF0000);
        auto environment = weston.client_environment();
        environment["HOME"] = tree.path();
        environment["G_DEBUG"] = "fatal-warnings";
        for (const auto& [name, value] : c.environment) environment[name] = value;
        tree.write(
            ".config/quorvel/dock.toml",
            "[[app]]\nname = \"Red\"\nexec = \"true\"\nicon = \"" + tree.path("red.png") + "\"\n");
        const e2e::Outcome outcome = e2e::run_to_end({QUORVEL_PATH}, environment, tree.path());
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.err, c.line);
        EXPECT_EQ(outcome.out, "");
    }
}

}  // namespace

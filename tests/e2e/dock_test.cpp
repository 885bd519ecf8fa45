// The real dock on a real X server, looked at and driven from outside.

// Before Xlib, whose macros (None, Bool) would break it.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "dock_run.hpp"
#include "proc.hpp"
#include "worked.hpp"
#include "x_session.hpp"

namespace {

namespace fs = std::filesystem;
using e2e::DockRun;
using e2e::items_toml;
using e2e::XSession;

constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kBlue = 0x0000FF;
constexpr uint32_t kWhite = 0xFFFFFF;  // the test server's root window

// Two items of 48 at the default max_scale 1.67: the resting panel is 130
// wide and the window leaves 31 on each side for magnified icons, so the
// window is 192 x 147 and the icons' resting centres are at 69 and 123.
constexpr int kMargin = e2e::worked::kTwoItemsMargin;
constexpr int kWidth = e2e::worked::kTwoItemsWidth;
constexpr int kHeight = e2e::worked::kWindowHeight;
constexpr int kFirst = e2e::worked::kTwoItemsFirst;
constexpr int kSecond = e2e::worked::kTwoItemsSecond;

// A dock with two items, red and blue, whose commands are given.
struct TwoItems {
    fs::path icons = fs::temp_directory_path() / ("quorvel-e2e-icons." + std::to_string(getpid()));
    DockRun run;
    TwoItems(const std::string& first_exec, const std::string& second_exec)
        : run((fs::create_directories(icons),
               items_toml(icons,
                          {{"Red App", first_exec, kRed}, {"Blue App", second_exec, kBlue}}))) {}
    ~TwoItems() { fs::remove_all(icons); }
};

bool is_dark(uint32_t rgb) {
    return ((rgb >> 16) & 0xFF) < 100 && ((rgb >> 8) & 0xFF) < 100 && (rgb & 0xFF) < 100;
}

// Height of the run of the given colour in one column of a picture.
int column_run(const e2e::Picture& picture, int x, uint32_t rgb, int* bottom = nullptr) {
    int count = 0;
    for (int y = 0; y < picture.height; ++y) {
        if (picture.at(x, y) == rgb) {
            ++count;
            if (bottom) *bottom = y;
        }
    }
    return count;
}

// The dock's children started with this single argument.
std::vector<pid_t> processes_with_argument(pid_t parent, const std::string& argument) {
    std::vector<pid_t> found;
    for (pid_t pid : test::children(parent)) {
        const auto args = test::cmdline(pid);
        if (args.size() == 2 && args[1] == argument) found.push_back(pid);
    }
    return found;
}

TEST(Dock, WindowPlacedFlushAtTheBottomCentre) {
    XSession x(1920, 1080);
    TwoItems dock(LINGER_PATH, LINGER_PATH);
    const Window window = dock.run.start_and_wait(x);

    const auto g = x.geometry(window);
    // 146.16 high rounded up to whole pixels, centred, bottom on the edge.
    EXPECT_EQ(g.width, kWidth);
    EXPECT_EQ(g.height, kHeight);
    EXPECT_EQ(g.x, (1920 - kWidth) / 2);
    EXPECT_EQ(g.y, 933);
    EXPECT_EQ(g.y + g.height, 1080);

    EXPECT_EQ(x.text_property(window, "_NET_WM_NAME"), "Quorvel");
    const auto state = x.atom_list_property(window, "_NET_WM_STATE");
    for (const char* s : {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_STICKY",
                          "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}) {
        EXPECT_NE(std::find(state.begin(), state.end(), s), state.end()) << s;
    }
    EXPECT_EQ(x.atom_list_property(window, "_NET_WM_WINDOW_TYPE"),
              std::vector<std::string>{"_NET_WM_WINDOW_TYPE_DOCK"});

    // Motif hints: flags, functions, decorations; decorations off.
    const auto motif = x.cardinal_property(window, "_MOTIF_WM_HINTS", AnyPropertyType);
    ASSERT_GE(motif.size(), 3u);
    EXPECT_TRUE(motif[0] & 2);
    EXPECT_EQ(motif[2], 0);

    XSizeHints hints;
    long supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(x.display(), window, &hints, &supplied));
    EXPECT_TRUE((hints.flags & PMinSize) && (hints.flags & PMaxSize));
    EXPECT_EQ(hints.min_width, kWidth);
    EXPECT_EQ(hints.max_width, kWidth);
    EXPECT_EQ(hints.min_height, kHeight);
    EXPECT_EQ(hints.max_height, kHeight);

    XWMHints* wm_hints = XGetWMHints(x.display(), window);
    ASSERT_NE(wm_hints, nullptr);
    EXPECT_TRUE((wm_hints->flags & InputHint) && !wm_hints->input) << "takes keyboard focus";
    XFree(wm_hints);

    XWindowAttributes attributes;
    XGetWindowAttributes(x.display(), window, &attributes);
    EXPECT_EQ(attributes.depth, 32);
    EXPECT_FALSE(attributes.override_redirect);
    EXPECT_EQ(dock.run.stderr_text(), "");
}

TEST(Dock, OneWindowPixelIsOneScreenPixelWhateverTheScale) {
    XSession x(1920, 1080);
    TwoItems dock(LINGER_PATH, LINGER_PATH);
    const Window window = dock.run.start_and_wait(x, {{"GDK_SCALE", "2"}});
    const auto g = x.geometry(window);
    EXPECT_EQ(g.width, kWidth);
    EXPECT_EQ(g.height, kHeight);
    EXPECT_EQ(g.y + g.height, 1080);
}

TEST(Dock, FallbackScreenWithoutXrandr) {
    XSession x(1920, 1080);
    TwoItems dock(LINGER_PATH, LINGER_PATH);
    const Window window = dock.run.start_and_wait(x, {{"PATH", "/nonexistent"}});
    const auto g = x.geometry(window);
    EXPECT_EQ(g.x, (1024 - kWidth) / 2);
    EXPECT_EQ(g.y, 768 - kHeight);
    EXPECT_EQ(dock.run.stderr_text(), "");
}

TEST(Dock, DrawsIconsMagnifiesAndLabelsUnderThePointer) {
    XSession x(1920, 1080);
    TwoItems dock(LINGER_PATH, LINGER_PATH);
    const Window window = dock.run.start_and_wait(x);
    const auto g = x.geometry(window);
    auto picture = [&] { return x.capture(g.x, g.y, g.width, g.height); };

    // At rest: both icons 48 high on the line 8 above the bottom, nothing
    // drawn above the panel, the desktop showing through.
    e2e::Picture rest;
    ASSERT_TRUE(e2e::wait_for([&] {
        rest = picture();
        return column_run(rest, kFirst, kRed) == 48 && column_run(rest, kSecond, kBlue) == 48;
    })) << "icons at rest";
    int bottom = 0;
    column_run(rest, kFirst, kRed, &bottom);
    EXPECT_EQ(bottom, g.height - 9);
    EXPECT_EQ(rest.at(kWidth / 2, 20), kWhite) << "no label at rest";
    EXPECT_EQ(rest.at(kMargin + 2, 2), kWhite) << "transparent above the panel";
    EXPECT_EQ(rest.at(kMargin - 2, g.height - 4), kWhite) << "transparent beside the panel";
    EXPECT_TRUE(is_dark(rest.at(kWidth / 2, g.height - 4))) << "panel between the icons";

    // Over the red icon: it grows to 1.67 x 48 on the same bottom line and
    // the label shows above the panel.
    x.move_pointer(g.x + kFirst, g.y + 100);
    e2e::Picture hover;
    ASSERT_TRUE(e2e::wait_for([&] {
        hover = picture();
        return column_run(hover, kFirst, kRed) > 48;
    })) << "no magnification";
    int hover_bottom = 0;
    EXPECT_NEAR(column_run(hover, kFirst, kRed, &hover_bottom), 80, 1);
    EXPECT_EQ(hover_bottom, bottom);
    EXPECT_TRUE(is_dark(hover.at(kWidth / 2, 35))) << "label background";
    EXPECT_EQ(hover.at(5, 35), kWhite) << "transparent beside the label";
    fs::create_directories(ARTIFACTS_DIR);
    hover.write_png(fs::path(ARTIFACTS_DIR) / "dock-hover.png");

    // Leaving the window: back to rest, label gone.
    x.move_pointer(100, 100);
    ASSERT_TRUE(e2e::wait_for([&] {
        const auto after = picture();
        return column_run(after, kFirst, kRed) == 48 && after.at(kWidth / 2, 35) == kWhite;
    })) << "no return to rest";
}

TEST(Dock, MagnifiedIconsAllWholeOnTheBottomLine) {
    XSession x(1920, 1080);
    const fs::path icons =
        fs::temp_directory_path() / ("quorvel-e2e-six." + std::to_string(getpid()));
    fs::create_directories(icons);
    const uint32_t colours[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF};
    std::vector<std::tuple<std::string, std::string, uint32_t>> items;
    for (uint32_t colour : colours) items.emplace_back("app", "true", colour);
    DockRun run(items_toml(icons, items));
    const Window window = run.start_and_wait(x);
    const auto g = x.geometry(window);
    // Six items of 48 at 1.67 leave 58 on each side of the 346-wide panel.
    ASSERT_EQ(g.width, 346 + 2 * 58);

    // On the second icon the scales are 1.5657, 1.67, 1.5657, 1.2853, 1, 1.
    x.move_pointer(g.x + 58 + 92, g.y + 100);
    const double sides[] = {75.15, 80.16, 75.15, 61.69, 48, 48};
    e2e::Picture picture;
    int bottoms[6] = {};
    int heights[6] = {};
    const bool whole = e2e::wait_for([&] {
        picture = x.capture(g.x, g.y, g.width, g.height);
        for (int i = 0; i < 6; ++i) {
            heights[i] = 0;
            for (int column = 0; column < g.width; ++column) {
                heights[i] =
                    std::max(heights[i], column_run(picture, column, colours[i], &bottoms[i]));
            }
            if (std::abs(heights[i] - sides[i]) > 1.5) return false;
        }
        return true;
    });
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(heights[i], sides[i], 1.5) << "icon " << i;
        EXPECT_EQ(bottoms[i], g.height - 9) << "icon " << i;
    }
    EXPECT_TRUE(whole);
    fs::remove_all(icons);
}

TEST(Dock, ShapedOnlyWhileNoCompositingManagerRuns) {
    XSession x(1920, 1080);
    TwoItems dock(LINGER_PATH, LINGER_PATH);
    const Window window = dock.run.start_and_wait(x);
    // Under heavy load the window has been seen unshaped for a moment just
    // after it appeared; what matters is that it is shaped from then on.
    EXPECT_TRUE(e2e::wait_for([&] { return x.shaped(window); }))
        << "without a compositor the corners would show black";

    e2e::Process compositor = e2e::start_xcompmgr(x, dock.run.dir() / "xcompmgr.log");
    EXPECT_TRUE(e2e::wait_for([&] { return !x.shaped(window); })) << "compositor appeared";
    compositor.kill_now();
    EXPECT_TRUE(e2e::wait_for([&] { return x.shaped(window); })) << "compositor went";
    EXPECT_TRUE(dock.run.process().running());
}

TEST(Dock, PrimaryPressLaunchesTheHoveredItem) {
    XSession x(1920, 1080);
    const std::string marker = "e2e-launch-" + std::to_string(getpid());
    TwoItems dock(LINGER_PATH " " + marker, "quorvel-no-such-program --flag");
    const Window window = dock.run.start_and_wait(x);
    const auto g = x.geometry(window);

    // Middle and secondary presses do nothing.
    x.move_pointer(g.x + kFirst, g.y + 100);
    x.click(2);
    x.click(3);
    x.click(1);
    std::vector<pid_t> started;
    ASSERT_TRUE(e2e::wait_for([&] {
        return (started = processes_with_argument(dock.run.process().pid, marker)).size() == 1;
    }));
    const pid_t pid = started.front();
    ASSERT_TRUE(e2e::wait_for([&] { return test::lingering(pid); }));
    const auto fields = test::stat_fields(pid);
    ASSERT_GE(fields.size(), 4u);
    EXPECT_EQ(fields[3], std::to_string(pid)) << "own session";
    for (int fd = 0; fd < 3; ++fd) {
        EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd)),
                  "/dev/null");
    }
    EXPECT_FALSE(fs::exists("/proc/" + std::to_string(pid) + "/fd/3")) << "descriptor leaked";
    // The variables the dock sets for its own toolkit's start are not passed on.
    const std::string environment = test::read_file("/proc/" + std::to_string(pid) + "/environ");
    for (const char* variable : {"GDK_GL=", "NO_AT_BRIDGE=", "GIO_USE_VFS=", "GDK_SCALE="}) {
        EXPECT_EQ(environment.find(std::string(1, '\0') + variable), std::string::npos) << variable;
        EXPECT_FALSE(environment.starts_with(variable)) << variable;
    }
    EXPECT_NE(environment.find(std::string(1, '\0') + "HOME=" + dock.run.dir().string()),
              std::string::npos)
        << "the dock's own environment is passed on";
    kill(pid, SIGKILL);

    // A program that does not exist is reported and the dock goes on.
    x.move_pointer(g.x + kSecond, g.y + 100);
    x.click(1);
    const std::string expected = "quorvel: launching " LINGER_PATH " " + marker +
                                 "\n"
                                 "quorvel: launching quorvel-no-such-program --flag\n"
                                 "quorvel: failed to launch quorvel-no-such-program --flag: "
                                 "No such file or directory (os error 2)\n";
    EXPECT_TRUE(e2e::wait_for([&] { return dock.run.stderr_text() == expected; }))
        << dock.run.stderr_text();
    EXPECT_TRUE(dock.run.process().running());
}

TEST(Dock, LaunchedProgramsThatExitLeaveNoZombie) {
    XSession x(1920, 1080);
    TwoItems dock(LINGER_PATH " exit", LINGER_PATH);
    const Window window = dock.run.start_and_wait(x);
    const auto g = x.geometry(window);
    x.move_pointer(g.x + kFirst, g.y + 100);
    for (int i = 0; i < 3; ++i) x.click(1);

    const pid_t dock_pid = dock.run.process().pid;
    ASSERT_TRUE(e2e::wait_for([&] {
        const std::string text = dock.run.stderr_text();
        size_t lines = 0;
        for (size_t at = 0; (at = text.find("launching", at)) != std::string::npos; ++at) ++lines;
        return lines == 3;
    }));
    EXPECT_TRUE(e2e::wait_for([&] { return test::children(dock_pid).empty(); }))
        << "a started program stays in the process table";
}

TEST(Dock, NoItemsStopsWithoutAWindow) {
    XSession x(1920, 1080);
    DockRun run("icon_size = 48\n[[app]]\ndesktop = \"quorvel-missing.desktop\"\n");
    run.start(x);
    EXPECT_EQ(run.process().wait_exit(), 0);
    EXPECT_EQ(run.stderr_text(), "quorvel: no dock items configured, exiting\n");
    EXPECT_FALSE(x.find_dock());
}

// No display to open is a failure, said in one line, so that a unit that
// restarts the dock on failure tries again.
TEST(Dock, NoDisplayIsAFailureSaidOnce) {
    struct Case {
        std::map<std::string, std::optional<std::string>> environment;
        std::string line;
    };
    const Case cases[] = {
        {{{"DISPLAY", ":31999"}}, "quorvel: cannot open the display \":31999\"\n"},
        {{}, "quorvel: cannot open the display\n"},
        {{{"WAYLAND_DISPLAY", "quorvel-no-such-socket"}, {"DISPLAY", ":31999"}},
         "quorvel: cannot open the display \"quorvel-no-such-socket\"\n"},
        // Held to X11, the toolkit never tries the Wayland socket.
        {{{"GDK_BACKEND", "x11"}, {"WAYLAND_DISPLAY", "quorvel-no-such-socket"}},
         "quorvel: cannot open the display\n"},
        {{{"GDK_BACKEND", "x11"},
          {"WAYLAND_DISPLAY", "quorvel-no-such-socket"},
          {"DISPLAY", ":31999"}},
         "quorvel: cannot open the display \":31999\"\n"},
    };
    for (const Case& c : cases) {
        DockRun run("[[app]]\nexec = \"x\"\n");
        run.start(c.environment);
        EXPECT_EQ(run.process().wait_exit(), 1) << c.line;
        EXPECT_EQ(run.stderr_text(), c.line);
    }
}

// The display going away is a failure, said in the dock's words alone.
TEST(Dock, LosingTheDisplayIsAFailureSaidOnce) {
    XSession x(1920, 1080);
    TwoItems dock(LINGER_PATH, LINGER_PATH);
    dock.run.start_and_wait(x);
    x.stop();
    EXPECT_EQ(dock.run.process().wait_exit(), 1);
    EXPECT_EQ(dock.run.stderr_text(), "quorvel: lost the connection to the display\n");
}

// Asks the window to close the way a window manager does (ICCCM
// WM_DELETE_WINDOW). Openbox itself offers no close for dock windows.
void request_close(const XSession& x, Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(x.display(), "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] =
        static_cast<long>(XInternAtom(x.display(), "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(x.display(), window, False, NoEventMask, &event);
    XSync(x.display(), False);
}

TEST(Dock, WindowManagerKeepsThePlaceAndClosingEndsTheDock) {
    XSession x(1920, 1080);
    e2e::Process wm = e2e::start_openbox(x);
    TwoItems dock(LINGER_PATH, LINGER_PATH);
    const Window window = dock.run.start_and_wait(x);
    const auto g = x.geometry(window);
    EXPECT_EQ(g.x, (1920 - kWidth) / 2);
    EXPECT_EQ(g.y, 933);
    EXPECT_EQ(g.width, kWidth);
    EXPECT_EQ(g.height, kHeight);

    request_close(x, window);
    EXPECT_EQ(dock.run.process().wait_exit(), 0);
    wm.kill_now();
}

}  // namespace

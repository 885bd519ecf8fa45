// The real dock on a headless Wayland compositor with layer-shell (sway).

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "dock_run.hpp"
#include "sway.hpp"
#include "worked.hpp"
#include "x_session.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using e2e::Box;
using e2e::drawn_box;

TEST(Wayland, LayerSurfaceCentredFlushWithTheBottomEdge) {
    e2e::Sway sway(1280, 720);
    const fs::path icons =
        fs::temp_directory_path() / ("quorvel-wl-icons." + std::to_string(getpid()));
    fs::create_directories(icons);
    e2e::write_icon(icons / "red.png", 48, 0xFF0000);
    e2e::DockRun run("[[app]]\nname = \"Red\"\nexec = \"true\"\nicon = \"" +
                     (icons / "red.png").string() +
                     "\"\n[[app]]\nname = \"Red too\"\nexec = \"true\"\nicon = \"" +
                     (icons / "red.png").string() + "\"\n");
    run.start({{"WAYLAND_DISPLAY", sway.socket()}, {"XDG_RUNTIME_DIR", sway.runtime_dir()}});

    // The panel of two resting 48-pixel icons: 130 wide, its bottom row the
    // output's last, centred by the compositor.
    std::optional<Box> box;
    e2e::Picture screen;
    const bool drawn = e2e::wait_for([&] {
        screen = sway.screenshot();
        box = drawn_box(screen);
        return box && box->right - box->left + 1 == e2e::worked::panel_width(2);
    });
    fs::create_directories(ARTIFACTS_DIR);
    screen.write_png(fs::path(ARTIFACTS_DIR) / "wayland.png");
    ASSERT_TRUE(drawn) << "dock stderr: " << run.stderr_text();
    EXPECT_EQ(box->bottom, 719);
    EXPECT_EQ(box->left + box->right + 1, 1280) << "centred";
    // Its icons, red and opaque, stand 8 above the bottom edge.
    EXPECT_EQ(screen.at(640 - 27, 719 - 8 - 24), 0xFF0000u);
    EXPECT_EQ(run.stderr_text(), "");
    EXPECT_TRUE(run.process().running());
    fs::remove_all(icons);
}

TEST(Wayland, OutputKeyPutsTheDockOnThatOutput) {
    e2e::Sway sway(1280, 720, 2);
    const fs::path icons =
        fs::temp_directory_path() / ("quorvel-wl-icons." + std::to_string(getpid()));
    fs::create_directories(icons);
    e2e::write_icon(icons / "red.png", 48, 0xFF0000);
    e2e::DockRun run(
        "output = \"HEADLESS-2\"\n[[app]]\nname = \"Red\"\nexec = \"true\"\nicon = \"" +
        (icons / "red.png").string() + "\"\n");
    run.start({{"WAYLAND_DISPLAY", sway.socket()}, {"XDG_RUNTIME_DIR", sway.runtime_dir()}});

    // The panel of one resting icon, 76 wide, at the bottom centre of the
    // second output (x 1280 to 2303).
    std::optional<Box> box;
    const bool drawn = e2e::wait_for([&] {
        box = drawn_box(sway.screenshot());
        return box && box->right - box->left + 1 == e2e::worked::panel_width(1);
    });
    ASSERT_TRUE(drawn) << "dock stderr: " << run.stderr_text();
    EXPECT_EQ(box->bottom, 719);
    EXPECT_EQ(box->left + box->right + 1, 2 * 1280 + 1024) << "centred on the second output";
    EXPECT_EQ(run.stderr_text(), "");
    fs::remove_all(icons);
}

// The compositor going away is a failure, said in the dock's words alone:
// nothing of the toolkit's.
TEST(Wayland, LosingTheCompositorIsAFailureSaidOnce) {
    e2e::Sway sway(1280, 720);
    e2e::DockRun run("[[app]]\nname = \"Red\"\nexec = \"true\"\n");
    run.start({{"WAYLAND_DISPLAY", sway.socket()}, {"XDG_RUNTIME_DIR", sway.runtime_dir()}});
    ASSERT_TRUE(e2e::wait_for([&] { return drawn_box(sway.screenshot()).has_value(); }))
        << "dock stderr: " << run.stderr_text();
    sway.stop();
    EXPECT_EQ(run.process().wait_exit(), 1);
    EXPECT_EQ(run.stderr_text(), "quorvel: lost the connection to the display\n");
}

// Two programs the dock's items run, qvone and qvtwo: links to the test's
// application window, whose app id is the name it is given.
struct Programs {
    fs::path dir = fs::temp_directory_path() / ("quorvel-wl-running." + std::to_string(getpid()));
    Programs() {
        fs::create_directories(dir);
        for (const char* name : {"qvone", "qvtwo"}) {
            fs::create_symlink(APP_WINDOW_PATH, dir / name);
        }
    }
    ~Programs() { fs::remove_all(dir); }
    std::string command(const std::string& name) const {
        return (dir / name).string() + " " + name;
    }
};

// An application window on sway whose app id is name, gone with the object.
class AppWindow {
  public:
    AppWindow(const e2e::Sway& sway, const std::string& name)
        : log_(fs::temp_directory_path() / ("quorvel-wl-app." + std::to_string(getpid()) + "." +
                                            std::to_string(counter_++) + ".log")) {
        process_ = e2e::spawn({APP_WINDOW_PATH, name}, sway.client_environment(), log_);
    }
    ~AppWindow() {
        close();
        fs::remove(log_);
    }
    AppWindow(const AppWindow&) = delete;
    AppWindow& operator=(const AppWindow&) = delete;

    void close() { process_.kill_now(); }

  private:
    static inline int counter_ = 0;
    fs::path log_;
    e2e::Process process_;
};

// How many windows of this app id sway has mapped.
int views(const e2e::Sway& sway, const std::string& app_id) {
    const std::string tree = sway.message({"-r", "-t", "get_tree"}).value_or("");
    const std::string key = "\"app_id\": \"" + app_id + "\"";
    int count = 0;
    for (size_t at = tree.find(key); at != std::string::npos; at = tree.find(key, at + 1)) {
        ++count;
    }
    return count;
}

// A mark along the row of marks: its lit pixels [left, right).
struct Dot {
    int left, right;
};

// The real dock on sway with two items, qvone and qvtwo, and its panel as it
// was drawn before any window covered the output (sway tiles windows, and
// then the output's background is no longer the background).
struct Desktop {
    e2e::Sway sway{1280, 720};
    Programs programs;
    fs::path icons = icons_dir();
    e2e::DockRun run;
    std::optional<Box> panel;
    std::vector<std::unique_ptr<AppWindow>> apps;

    explicit Desktop(const std::string& settings)
        : run(e2e::items_toml(icons,
                              {{"One", programs.command("qvone"), 0xFF0000},
                               {"Two", programs.command("qvtwo"), 0x0000FF}},
                              settings)) {
        run.start({{"WAYLAND_DISPLAY", sway.socket()},
                   {"XDG_RUNTIME_DIR", sway.runtime_dir()},
                   {"SWAYSOCK", sway.ipc_socket()}});
        // Two resting icons make a panel 130 wide.
        e2e::wait_for(
            [&] {
                panel = drawn_box(sway.screenshot());
                return panel && panel->right - panel->left + 1 == e2e::worked::panel_width(2);
            },
            30s);
        if (panel && panel->right - panel->left + 1 != e2e::worked::panel_width(2)) panel.reset();
    }
    ~Desktop() {
        apps.clear();
        fs::remove_all(icons);
    }
    static fs::path icons_dir() {
        const fs::path dir =
            fs::temp_directory_path() / ("quorvel-wl-marks." + std::to_string(getpid()));
        fs::create_directories(dir);
        return dir;
    }

    AppWindow& open(const std::string& name) {
        apps.push_back(std::make_unique<AppWindow>(sway, name));
        return *apps.back();
    }

    // Item i's resting centre: 14 of padding, then icons of 48 six apart;
    // with no pointer nothing is magnified.
    int item_x(int i) const {
        return panel->left + e2e::worked::kFirstCentreInPanel + i * e2e::worked::kStep;
    }
    // A row of the marks: the fourth from the bottom of the dock's window.
    int mark_y() const { return panel->bottom - 3; }

    // The marks under item i, from a screenshot's pixels.
    std::vector<Dot> marks(const e2e::Picture& screen, int i) const {
        std::vector<Dot> runs;
        if (screen.pixels.empty()) return runs;
        bool in_run = false;
        for (int x = item_x(i) - 24; x < item_x(i) + 24; ++x) {
            const uint32_t p = screen.at(x, mark_y());
            const bool lit = ((p >> 16) & 0xff) > 140 && ((p >> 8) & 0xff) > 100;
            if (lit && !in_run) runs.push_back({x, x + 1});
            if (lit) runs.back().right = x + 1;
            in_run = lit;
        }
        return runs;
    }
    // Whether the dock shows these numbers of marks under its two items.
    bool shows(size_t first, size_t second) const {
        const e2e::Picture screen = sway.screenshot();
        return marks(screen, 0).size() == first && marks(screen, 1).size() == second;
    }
    bool dots_within_30s(size_t first, size_t second) const {
        return e2e::wait_for([&] { return shows(first, second); }, 30s);
    }
    void keep(const std::string& name) const {
        fs::create_directories(ARTIFACTS_DIR);
        sway.screenshot().write_png(fs::path(ARTIFACTS_DIR) / name);
    }
};

TEST(Wayland, MarksFollowTheWindowsOfEachItem) {
    Desktop d("running_apps = true");
    ASSERT_TRUE(d.panel) << "dock stderr: " << d.run.stderr_text();
    EXPECT_TRUE(d.shows(0, 0));

    // A window of a program no item runs marks nothing: once it is up, the
    // first of qvone marks the first item alone.
    d.open("other");
    ASSERT_TRUE(e2e::wait_for([&] { return views(d.sway, "other") == 1; }, 30s));
    AppWindow& first = d.open("qvone");
    EXPECT_TRUE(d.dots_within_30s(1, 0)) << "dock stderr: " << d.run.stderr_text();
    d.keep("wayland-marks.png");
    // One dash, centred under the icon: the long one, 20 light pixels in its
    // outline, since sway gives the new window the focus.
    const std::vector<Dot> one = d.marks(d.sway.screenshot(), 0);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].right - one[0].left, 20);
    EXPECT_LE(std::abs(one[0].left + one[0].right - 2 * d.item_x(0)), 1);

    AppWindow& second = d.open("qvone");
    EXPECT_TRUE(d.dots_within_30s(2, 0));
    // The second item's program under another case.
    AppWindow& two = d.open("QvTwo");
    EXPECT_TRUE(d.dots_within_30s(2, 1));

    // Windows that close take their marks with them.
    first.close();
    EXPECT_TRUE(d.dots_within_30s(1, 1));
    second.close();
    two.close();
    EXPECT_TRUE(d.dots_within_30s(0, 0));
    EXPECT_EQ(views(d.sway, "other"), 1);
    EXPECT_TRUE(d.run.process().running());
}

// Without the key the dock is the launcher it always was: a window of an
// item's program changes nothing it draws.
TEST(Wayland, WithoutTheKeyAWindowChangesNoPixelOfTheDock) {
    Desktop d("");
    ASSERT_TRUE(d.panel) << "dock stderr: " << d.run.stderr_text();
    // The panel lets a little of what lies under it through; the window
    // floats at the centre of the output, clear of it.
    ASSERT_TRUE(d.sway.message({"for_window [app_id=\"qvone\"] floating enable"}));
    const e2e::Picture before = d.sway.screenshot();
    ASSERT_FALSE(before.pixels.empty());
    d.open("qvone");
    ASSERT_TRUE(e2e::wait_for([&] { return views(d.sway, "qvone") == 1; }, 30s));
    // Drawn, and time for the dock to draw a mark if it followed windows.
    ASSERT_TRUE(e2e::wait_for(
        [&] {
            const e2e::Picture now = d.sway.screenshot();
            return !now.pixels.empty() && now.at(640, 360) != before.at(640, 360);
        },
        30s));
    std::this_thread::sleep_for(300ms);
    const e2e::Picture after = d.sway.screenshot();
    d.keep("wayland-no-marks.png");
    ASSERT_EQ(after.width, before.width);
    int changed = 0;
    for (int y = d.panel->top; y <= d.panel->bottom; ++y) {
        for (int x = d.panel->left; x <= d.panel->right; ++x) {
            if (after.at(x, y) != before.at(x, y)) ++changed;
        }
    }
    EXPECT_EQ(changed, 0);
    EXPECT_TRUE(d.run.process().running());
}

// Where sway put the view of app_id: the bottom edge of its "rect" (the
// last rect before the app id in the tree's text: a view's own fields come
// in that order); nothing while it has no view.
std::optional<int> view_bottom(const e2e::Sway& sway, const std::string& app_id) {
    const std::string tree = sway.message({"-r", "-t", "get_tree"}).value_or("");
    const size_t app = tree.find("\"app_id\": \"" + app_id + "\"");
    if (app == std::string::npos) return std::nullopt;
    const size_t rect = tree.rfind("\"rect\": {", app);
    if (rect == std::string::npos) return std::nullopt;
    auto number = [&](const std::string& key) {
        const size_t at = tree.find("\"" + key + "\": ", rect);
        return std::stoi(tree.substr(at + key.size() + 4));
    };
    return number("y") + number("height");
}

// The first item's icon, red, at rest in the panel drawn at the start.
bool first_icon_shown(const Desktop& d) {
    const e2e::Picture screen = d.sway.screenshot();
    return !screen.pixels.empty() && screen.at(d.item_x(0), d.panel->bottom - 8 - 24) == 0xFF0000u;
}

// The layer surface's exclusive zone keeps a tiled window above the panel
// (97 high: 48 × 1.67 and 8 above and below); without the key the window
// reaches the output's bottom.
TEST(Wayland, ReservedSpaceKeepsTiledWindowsAboveThePanel) {
    const struct {
        const char* settings;
        int bottom;
    } cases[] = {{"reserve_space = true", 720 - 97}, {"", 720}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings);
        Desktop d(c.settings);
        ASSERT_TRUE(d.panel) << "dock stderr: " << d.run.stderr_text();
        d.open("other");
        std::optional<int> bottom;
        EXPECT_TRUE(
            e2e::wait_for([&] { return (bottom = view_bottom(d.sway, "other")) == c.bottom; }, 30s))
            << "the window's bottom: " << bottom.value_or(-1);
        EXPECT_EQ(d.run.stderr_text(), "");
    }
}

// With hide = "windows" the dock learns from sway's IPC where windows are:
// a tiled window over the whole output hides it, and it is back once the
// window has gone.
TEST(Wayland, WindowsModeHidesWhileAWindowCoversThePanel) {
    Desktop d("hide = \"windows\"");
    ASSERT_TRUE(d.panel) << "dock stderr: " << d.run.stderr_text();
    EXPECT_TRUE(first_icon_shown(d));
    AppWindow& window = d.open("other");
    EXPECT_TRUE(e2e::wait_for([&] { return !first_icon_shown(d); }, 30s));
    d.keep("wayland-hidden.png");
    window.close();
    EXPECT_TRUE(e2e::wait_for([&] { return first_icon_shown(d); }, 30s));
    EXPECT_EQ(d.run.stderr_text(), "");
    EXPECT_TRUE(d.run.process().running());
}

// A fullscreen window is never covered: the dock, above tiled windows,
// is not drawn over it, and is there again when the window leaves
// fullscreen.
TEST(Wayland, FullscreenWindowsAreNeverCovered) {
    Desktop d("");
    ASSERT_TRUE(d.panel) << "dock stderr: " << d.run.stderr_text();
    d.open("other");
    ASSERT_TRUE(e2e::wait_for([&] { return views(d.sway, "other") == 1; }, 30s));
    EXPECT_TRUE(e2e::wait_for([&] { return first_icon_shown(d); }, 30s));
    ASSERT_TRUE(d.sway.message({"[app_id=\"other\"] fullscreen enable"}));
    EXPECT_TRUE(e2e::wait_for([&] { return !first_icon_shown(d); }, 30s));
    ASSERT_TRUE(d.sway.message({"[app_id=\"other\"] fullscreen disable"}));
    EXPECT_TRUE(e2e::wait_for([&] { return first_icon_shown(d); }, 30s));
    EXPECT_TRUE(d.run.process().running());
}

}  // namespace

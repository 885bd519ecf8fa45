// Other applications' windows on a real compositor (headless sway), as the
// Wayland tracker follows them through wlroots' foreign toplevel
// management. The windows are real GTK clients (app_window).

#include <gdk/gdk.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "main_loop.hpp"
#include "platform/startup.hpp"
#include "platform/wayland/toplevels.hpp"
#include "sway.hpp"
#include "x_session.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// GDK opens one display in the life of a process, so every test of the
// program shares one sway, started with the first.
e2e::Sway& compositor() {
    static e2e::Sway sway(1280, 720);
    static const bool opened = [] {
        setenv("WAYLAND_DISPLAY", sway.socket().c_str(), 1);
        setenv("XDG_RUNTIME_DIR", sway.runtime_dir().c_str(), 1);
        setenv("GDK_BACKEND", "wayland", 1);
        unsetenv("DISPLAY");
        return gdk_init_check(nullptr, nullptr) != FALSE;
    }();
    if (!opened) throw std::runtime_error("GDK did not open sway's display");
    return sway;
}

// A tracker on the shared display and what it reported.
class Tracking {
  public:
    Tracking()
        : tracker_(platform::wayland::track_toplevels(gdk_display_get_default(),
                                                      [this](std::vector<running::Window> windows) {
                                                          ++calls_;
                                                          windows_ = std::move(windows);
                                                      })) {}

    platform::WindowTracker& tracker() const { return *tracker_; }
    bool started() const { return tracker_ != nullptr; }
    int calls() const { return calls_; }
    const std::vector<running::Window>& windows() const { return windows_; }

    // The reported windows of the app, in the order reported.
    std::vector<running::Window> of(const std::string& app_id) const {
        std::vector<running::Window> found;
        for (const auto& window : windows_) {
            if (window.app_id == app_id) found.push_back(window);
        }
        return found;
    }

  private:
    int calls_ = 0;
    std::vector<running::Window> windows_;
    std::unique_ptr<platform::WindowTracker> tracker_;
};

// app_window running on sway, killed at the end of the test.
class App {
  public:
    explicit App(const std::string& name, const std::vector<std::string>& options = {})
        : log_(fs::temp_directory_path() /
               ("quorvel-app-window." + std::to_string(getpid()) + ".log")) {
        std::vector<std::string> argv = {APP_WINDOW_PATH, name};
        argv.insert(argv.end(), options.begin(), options.end());
        e2e::Sway& sway = compositor();
        process_ = e2e::spawn(argv, sway.client_environment(), log_);
    }
    ~App() {
        process_.kill_now();
        fs::remove(log_);
    }
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    e2e::Process& process() { return process_; }

    // What it said on its standard error.
    std::string errors() const { return process_.stderr_text(); }

  private:
    fs::path log_;
    e2e::Process process_;
};

// Waits until the compositor lists count windows of the app, through a
// tracker of its own.
void wait_shown(const std::string& app_id, size_t count = 1) {
    Tracking probe;
    ASSERT_TRUE(probe.started());
    ASSERT_TRUE(test::run_until([&] { return probe.of(app_id).size() == count; }))
        << app_id << ": " << probe.of(app_id).size() << " windows shown";
}

TEST(Toplevels, WindowsOpenBeforeTrackingComeWholeInTheFirstReport) {
    compositor();
    App first("quorvel.test.first");
    wait_shown("quorvel.test.first");
    App second("quorvel.test.second");
    wait_shown("quorvel.test.second");

    Tracking tracking;
    ASSERT_TRUE(tracking.started());
    ASSERT_TRUE(test::run_until([&] { return tracking.calls() > 0; }));
    const auto& windows = tracking.windows();
    const auto at = [&](const std::string& app_id) {
        return std::find_if(windows.begin(), windows.end(),
                            [&](const auto& window) { return window.app_id == app_id; });
    };
    ASSERT_NE(at("quorvel.test.first"), windows.end());
    ASSERT_NE(at("quorvel.test.second"), windows.end());
    // In the order the compositor announces them, which for the windows
    // open at the start is its own (wlroots: the newest first).
    EXPECT_NE(at("quorvel.test.first")->id, at("quorvel.test.second")->id);
    for (const auto& window : windows) {
        EXPECT_EQ(window.instance, "");
        EXPECT_EQ(window.pid, std::nullopt);
        EXPECT_FALSE(window.attention);
        EXPECT_FALSE(window.minimised);
    }
    // Sway focuses the window last opened, by the time it has settled.
    EXPECT_TRUE(test::run_until([&] {
        const auto& now = tracking.windows();
        const auto newest = std::find_if(now.begin(), now.end(), [](const auto& window) {
            return window.app_id == "quorvel.test.second";
        });
        return newest != now.end() && newest->active &&
               std::count_if(now.begin(), now.end(), [](const auto& w) { return w.active; }) == 1;
    }));
}

TEST(Toplevels, WindowOpenedLaterComesAndLeavesWhenItCloses) {
    compositor();
    App earlier("quorvel.test.earlier");
    wait_shown("quorvel.test.earlier");
    Tracking tracking;
    ASSERT_TRUE(tracking.started());
    ASSERT_TRUE(test::run_until([&] { return tracking.calls() > 0; }));
    EXPECT_EQ(tracking.of("quorvel.test.earlier").size(), 1u);
    EXPECT_TRUE(tracking.of("quorvel.test.later").empty());

    uint64_t id = 0;
    {
        App later("quorvel.test.later");
        ASSERT_TRUE(test::run_until([&] { return tracking.of("quorvel.test.later").size() == 1; }));
        id = tracking.of("quorvel.test.later")[0].id;
        EXPECT_TRUE(tracking.of("quorvel.test.later")[0].active);
        EXPECT_EQ(tracking.windows().back().id, id) << "the last opened comes last";
    }
    ASSERT_TRUE(test::run_until([&] { return tracking.of("quorvel.test.later").empty(); }));
    EXPECT_EQ(tracking.of("quorvel.test.earlier").size(), 1u);

    // Opened again, it is another window, with a number of its own.
    App again("quorvel.test.later");
    ASSERT_TRUE(test::run_until([&] { return tracking.of("quorvel.test.later").size() == 1; }));
    EXPECT_GT(tracking.of("quorvel.test.later")[0].id, id);
    EXPECT_EQ(tracking.windows().back().app_id, "quorvel.test.later");
}

TEST(Toplevels, ActivatingAWindowMakesItTheActiveAndMostRecentOne) {
    compositor();
    App left("quorvel.test.left");
    wait_shown("quorvel.test.left");
    App right("quorvel.test.right");
    wait_shown("quorvel.test.right");
    Tracking tracking;
    ASSERT_TRUE(tracking.started());
    ASSERT_TRUE(test::run_until([&] { return tracking.calls() > 0; }));
    const uint64_t left_id = tracking.of("quorvel.test.left").at(0).id;
    const uint64_t right_id = tracking.of("quorvel.test.right").at(0).id;

    // Numbers the tracker never gave are ignored.
    tracking.tracker().activate(left_id + right_id + 1000, 0);
    tracking.tracker().minimise(left_id + right_id + 1000);

    // Each activation in turn makes its window the active one, and the most
    // recent.
    struct Step {
        std::string to;
        uint64_t id;
        std::string from;
    };
    for (const Step& step : {Step{"quorvel.test.left", left_id, "quorvel.test.right"},
                             Step{"quorvel.test.right", right_id, "quorvel.test.left"},
                             Step{"quorvel.test.left", left_id, "quorvel.test.right"}}) {
        SCOPED_TRACE(step.to);
        tracking.tracker().activate(step.id, 0);
        ASSERT_TRUE(test::run_until([&] {
            const auto activated = tracking.of(step.to);
            const auto other = tracking.of(step.from);
            return activated.size() == 1 && other.size() == 1 && activated[0].active &&
                   !other[0].active;
        }));
        EXPECT_GT(tracking.of(step.to)[0].recency, tracking.of(step.from)[0].recency);
        EXPECT_EQ(std::count_if(tracking.windows().begin(), tracking.windows().end(),
                                [](const auto& window) { return window.active; }),
                  1);
    }
}

TEST(Toplevels, HundredsOfWindowsComeInOneReportAndATitleStormInNone) {
    compositor();
    constexpr size_t kWindows = 300;
    App many("quorvel.test.many", {"--windows", std::to_string(kWindows)});
    wait_shown("quorvel.test.many", kWindows);

    Tracking tracking;
    ASSERT_TRUE(tracking.started());
    ASSERT_TRUE(test::run_until([&] { return tracking.calls() > 0; }));
    EXPECT_EQ(tracking.of("quorvel.test.many").size(), kWindows) << "all in the first report";
    std::set<uint64_t> ids;
    for (const auto& window : tracking.windows()) ids.insert(window.id);
    EXPECT_EQ(ids.size(), tracking.windows().size()) << "each window a number of its own";

    // Every window retitled 20 times, then the last one closed: titles are
    // not shown, so the close (and the focus moving on, maybe apart from
    // it) makes the only reports.
    const int before = tracking.calls();
    ASSERT_EQ(kill(many.process().pid, SIGUSR1), 0);
    ASSERT_TRUE(test::run_until([&] {
        return tracking.of("quorvel.test.many").size() == kWindows - 1;
    })) << tracking.of("quorvel.test.many").size()
        << " windows shown; app_window: " << many.errors();
    EXPECT_LE(tracking.calls() - before, 3);
}

TEST(Toplevels, AppIdsAreCutShort) {
    compositor();
    const std::string name = "quorvel.test.long." + std::string(1000, 'x');
    App app(name);
    Tracking tracking;
    ASSERT_TRUE(tracking.started());
    ASSERT_TRUE(test::run_until([&] { return !tracking.of(name.substr(0, 256)).empty(); }));
    for (const auto& window : tracking.windows()) EXPECT_LE(window.app_id.size(), 256u);
}

}  // namespace

namespace {

// A launch on sway gets an activation token from the compositor, given to
// the application under both names toolkits read it by; each launch its
// own.
TEST(Startup, LaunchesOnWaylandGetAnActivationToken) {
    compositor();
    const auto first = platform::begin_startup("Notes", "notes --new", 0, true);
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->id.empty());
    EXPECT_EQ(first->environment, (std::vector<std::string>{"DESKTOP_STARTUP_ID=" + first->id,
                                                            "XDG_ACTIVATION_TOKEN=" + first->id}));
    const auto second = platform::begin_startup("Notes", "notes --new", 0, true);
    ASSERT_TRUE(second);
    EXPECT_NE(second->id, first->id);
    platform::end_startup(first->id);
    platform::end_startup(second->id);
}

}  // namespace

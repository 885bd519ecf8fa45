// Other applications' windows on a real compositor (headless sway), as the
// Wayland tracker follows them through wlroots' foreign toplevel
// management. The windows are real GTK clients (app_window), and X11
// windows through sway's Xwayland.

#include <dirent.h>
#include <fcntl.h>
#include <gdk/gdk.h>
#include <gdk/gdkwayland.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <wayland-client.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "main_loop.hpp"
#include "platform/startup.hpp"
#include "platform/wayland/toplevels.hpp"
#include "proc.hpp"
#include "sway.hpp"
#include "x_session.hpp"

// After gtest, whose names X11's macros would take.
#include <X11/Xutil.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// GDK opens one display in the life of a process, so every test of the
// program shares one sway, started with the first, with Xwayland.
e2e::Sway& compositor() {
    static e2e::Sway sway(1280, 720, 1, {.xwayland = true});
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
                                                          reports_.push_back(windows);
                                                          windows_ = std::move(windows);
                                                      })) {}

    platform::WindowTracker& tracker() const { return *tracker_; }
    bool started() const { return tracker_ != nullptr; }
    void stop() { tracker_.reset(); }
    int calls() const { return calls_; }
    const std::vector<running::Window>& windows() const { return windows_; }
    // Every report, in order.
    const std::vector<std::vector<running::Window>>& reports() const { return reports_; }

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
    std::vector<std::vector<running::Window>> reports_;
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

// An X11 window on sway's Xwayland with the given WM_CLASS class, which
// sway gives other clients as its app id; closed with the object.
class XWindow {
  public:
    explicit XWindow(std::string app_class)
        : display_(XOpenDisplay(compositor().x_display().c_str())) {
        if (!display_) throw std::runtime_error("no Xwayland on " + compositor().x_display());
        window_ =
            XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 200, 100, 0, 0, 0);
        std::string instance = "quorvel-test";
        XClassHint hint{instance.data(), app_class.data()};
        XSetClassHint(display_, window_, &hint);
        XMapWindow(display_, window_);
        XSync(display_, False);
    }
    ~XWindow() { XCloseDisplay(display_); }
    XWindow(const XWindow&) = delete;
    XWindow& operator=(const XWindow&) = delete;

  private:
    Display* display_;
    Window window_ = 0;
};

// This process's standard error, in a file while the object lives.
class StandardError {
  public:
    StandardError()
        : path_(fs::temp_directory_path() / ("quorvel-stderr." + std::to_string(getpid()))),
          saved_(dup(STDERR_FILENO)) {
        const int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        dup2(fd, STDERR_FILENO);
        close(fd);
    }
    ~StandardError() {
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        fs::remove(path_);
    }
    StandardError(const StandardError&) = delete;
    StandardError& operator=(const StandardError&) = delete;

    // How many lines said text.
    int lines_with(const std::string& text) const {
        std::ifstream in(path_);
        int count = 0;
        for (std::string line; std::getline(in, line);) count += line.find(text) != line.npos;
        return count;
    }
    std::string text() const {
        std::ifstream in(path_);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }

  private:
    fs::path path_;
    int saved_;
};

const std::string kClosedLine =
    "quorvel: the compositor closed the connection that follows other windows; trying again";

// This process's connections to sway's Wayland socket, by the inode of
// their sockets: GDK's, and each one a tracker makes.
std::set<ino_t> connections_to_sway() {
    const fs::path socket = fs::path(compositor().runtime_dir()) / compositor().socket();
    std::set<ino_t> connections;
    for (int fd : test::own_descriptors()) {
        struct stat status;
        sockaddr_un peer{};
        socklen_t length = sizeof peer;
        if (fstat(fd, &status) == 0 && S_ISSOCK(status.st_mode) &&
            getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0 &&
            peer.sun_family == AF_UNIX && fs::path(peer.sun_path) == socket) {
            connections.insert(status.st_ino);
        }
    }
    return connections;
}

// The connections seen, with when each was first seen.
class Connections {
  public:
    Connections() : known_(connections_to_sway()) {}

    // Looks again; called after each turn of the main loop, it sees every
    // connection the tracker makes, each made in one turn and closed in a
    // later one at the earliest.
    void look() {
        now_ = connections_to_sway();
        for (ino_t connection : now_) {
            if (known_.contains(connection)) continue;
            known_.insert(connection);
            made_.push_back({connection, std::chrono::steady_clock::now()});
        }
    }
    struct Made {
        ino_t connection;
        std::chrono::steady_clock::time_point when;
    };
    const std::vector<Made>& made() const { return made_; }
    bool open(ino_t connection) const { return now_.contains(connection); }

  private:
    std::set<ino_t> known_;
    std::set<ino_t> now_;
    std::vector<Made> made_;
};

// Whether GDK's own connection to sway still works.
bool toolkit_connected() {
    GdkDisplay* display = gdk_display_get_default();
    gdk_display_sync(display);
    return wl_display_get_error(gdk_wayland_display_get_wl_display(display)) == 0;
}

// How often the main loop woke for anything over a span of time in which
// nothing changes on the display: a tracker with nothing to follow sleeps.
int wakeups_over(std::chrono::milliseconds span) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    bool over = false;
    g_timeout_add(
        guint(span.count()),
        [](gpointer data) -> gboolean {
            *static_cast<bool*>(data) = true;
            return G_SOURCE_REMOVE;
        },
        &over);
    // Each turn of the loop waits once, whether or not what woke it
    // dispatches anything.
    int wakeups = 0;
    while (!over) {
        g_main_context_iteration(nullptr, TRUE);
        ++wakeups;
    }
    // The end of the span woke it once.
    return wakeups - 1;
}

// Whether the loop, once what was still to come has come, sleeps through a
// span of 300 ms without waking: on a loaded machine the compositor's last
// words come late, and a tracker that polls (more often than that) would
// never leave such a span.
bool falls_asleep() {
    for (int span = 0; span < 20; ++span) {
        if (wakeups_over(300ms) == 0) return true;
    }
    return false;
}

// An app id longer than a Wayland message carries: sway cannot describe
// the window to a client following toplevels, and closes that client's
// connection instead.
std::string too_long_app_id() {
    return "quorvel.test.unsendable." + std::string(5000, 'x');
}

TEST(Toplevels, AWindowTheCompositorCannotDescribeStopsTheTrackerNotTheToolkit) {
    compositor();
    App before("quorvel.test.before");
    wait_shown("quorvel.test.before");
    StandardError errors;
    Tracking tracking;
    ASSERT_TRUE(tracking.started());
    ASSERT_TRUE(test::run_until([&] { return tracking.of("quorvel.test.before").size() == 1; }));
    const uint64_t before_id = tracking.of("quorvel.test.before")[0].id;
    Connections connections;

    uint64_t last_id = before_id;
    std::optional<App> meanwhile;
    {
        XWindow unsendable(too_long_app_id());
        // No windows while they cannot be followed: the marks of running
        // apps would otherwise stay on, however the apps change.
        const int reports = tracking.calls();
        ASSERT_TRUE(test::run_until([&] {
            connections.look();
            return tracking.calls() > reports && tracking.windows().empty();
        })) << errors.text();
        const auto dropped = std::chrono::steady_clock::now();
        EXPECT_TRUE(toolkit_connected());
        EXPECT_EQ(errors.lines_with(kClosedLine), 1) << errors.text();

        // Opened while the tracker cannot see it.
        meanwhile.emplace("quorvel.test.meanwhile");

        // Two more connections, each closed in turn by the compositor, the
        // first a second after the outage and the next after a longer wait.
        ASSERT_TRUE(test::run_until([&] {
            connections.look();
            return connections.made().size() >= 2 &&
                   !connections.open(connections.made()[1].connection);
        })) << connections.made().size()
            << " connections made; " << errors.text();
        // The waits are 1 s and 2 s; a connection is seen some time after
        // it is made, which on a loaded machine may be long.
        ASSERT_EQ(connections.made().size(), 2u);
        EXPECT_GE(connections.made()[0].when - dropped, 250ms);
        EXPECT_GE(connections.made()[1].when - connections.made()[0].when, 1000ms);
        EXPECT_TRUE(tracking.windows().empty());
        EXPECT_TRUE(toolkit_connected());
        EXPECT_EQ(errors.lines_with(kClosedLine), 1)
            << "one line for the outage, not for each connection";
        for (const auto& report : tracking.reports()) {
            for (const auto& window : report) last_id = std::max(last_id, window.id);
        }
    }

    // With that window gone, the next connection lasts, and its first report
    // has every window, under new numbers.
    const size_t reports = tracking.reports().size();
    ASSERT_TRUE(test::run_until([&] { return tracking.reports().size() > reports; }));
    const auto& first = tracking.reports()[reports];
    const auto of = [&](const std::string& app_id) {
        return std::count_if(first.begin(), first.end(),
                             [&](const auto& window) { return window.app_id == app_id; });
    };
    EXPECT_EQ(of("quorvel.test.before"), 1);
    EXPECT_EQ(of("quorvel.test.meanwhile"), 1);
    for (const auto& window : first) {
        EXPECT_GT(window.id, last_id) << window.app_id;
        EXPECT_LE(window.app_id.size(), 256u);
    }
    EXPECT_EQ(errors.lines_with(kClosedLine), 1) << errors.text();
    EXPECT_TRUE(toolkit_connected());
    ASSERT_TRUE(test::run_until([&] {
        const auto& now = tracking.windows();
        return std::count_if(now.begin(), now.end(), [](const auto& w) { return w.active; }) == 1;
    }));
    EXPECT_TRUE(falls_asleep()) << "asleep again, following";

    // And the new numbers reach the windows.
    const uint64_t meanwhile_id = tracking.of("quorvel.test.meanwhile").at(0).id;
    tracking.tracker().activate(tracking.of("quorvel.test.before").at(0).id, 0);
    ASSERT_TRUE(test::run_until([&] {
        const auto activated = tracking.of("quorvel.test.before");
        return activated.size() == 1 && activated[0].active;
    }));
    tracking.tracker().activate(meanwhile_id, 0);
    ASSERT_TRUE(test::run_until([&] {
        const auto activated = tracking.of("quorvel.test.meanwhile");
        return activated.size() == 1 && activated[0].active;
    }));
}

// How long the main loop would sleep now with nothing ready (-1: until a
// descriptor is), and the descriptors it would watch; found in a turn of
// the loop that waits for nothing.
struct Waiting {
    int timeout = 0;
    std::set<int> descriptors;
};
Waiting main_loop_waiting() {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    GMainContext* context = g_main_context_default();
    g_main_context_acquire(context);
    gint priority = 0;
    g_main_context_prepare(context, &priority);
    std::vector<GPollFD> fds(64);
    Waiting waiting;
    const gint count = std::min<gint>(
        g_main_context_query(context, priority, &waiting.timeout, fds.data(), gint(fds.size())),
        gint(fds.size()));
    for (gint i = 0; i < count; ++i) {
        waiting.descriptors.insert(fds[i].fd);
        fds[i].revents = 0;
    }
    if (g_main_context_check(context, priority, fds.data(), count)) {
        g_main_context_dispatch(context);
    }
    g_main_context_release(context);
    return waiting;
}

TEST(Toplevels, EndingTheTrackerLeavesNothingBehindWhileFollowingOrWaiting) {
    compositor();
    StandardError errors;
    for (const bool waiting : {false, true}) {
        SCOPED_TRACE(waiting ? "waiting to connect again" : "following");
        std::optional<XWindow> unsendable;
        if (waiting) unsendable.emplace(too_long_app_id());
        const std::set<int> before = test::own_descriptors();
        const Waiting idle = main_loop_waiting();
        ASSERT_EQ(idle.timeout, -1) << "a timer before the tracker";
        const int said = errors.lines_with(kClosedLine);

        Tracking tracking;
        ASSERT_TRUE(tracking.started());
        if (waiting) {
            ASSERT_TRUE(test::run_until([&] { return errors.lines_with(kClosedLine) > said; }));
            const Waiting backing_off = main_loop_waiting();
            EXPECT_GT(backing_off.timeout, 0) << "the wait before connecting again";
            EXPECT_EQ(backing_off.descriptors, idle.descriptors) << "a connection while waiting";
            EXPECT_EQ(test::own_descriptors(), before) << "a connection while waiting";
        } else {
            ASSERT_TRUE(test::run_until([&] { return tracking.calls() > 0; }));
            const Waiting following = main_loop_waiting();
            EXPECT_EQ(following.timeout, -1);
            EXPECT_EQ(following.descriptors.size(), idle.descriptors.size() + 1)
                << "its connection, watched";
            EXPECT_TRUE(falls_asleep());
            EXPECT_EQ(errors.lines_with(kClosedLine), said);
        }

        tracking.stop();
        const Waiting after = main_loop_waiting();
        EXPECT_EQ(after.timeout, -1) << "a timer left";
        EXPECT_EQ(after.descriptors, idle.descriptors) << "a descriptor still watched";
        EXPECT_EQ(test::own_descriptors(), before) << "a descriptor left open";
    }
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

// The program between the dock's state and the rest of the system, with a
// stand-in for each part it works through: what every effect and message
// is routed to, without a display.
#include "app/program.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dock/geometry.hpp"
#include "dock_items.hpp"
#include "main_loop.hpp"
#include "support.hpp"

namespace {

class FakeTracker : public platform::WindowTracker {
  public:
    struct Activation {
        uint64_t id;
        uint32_t time;
        friend bool operator==(const Activation&, const Activation&) = default;
    };
    std::vector<Activation> activated;
    std::vector<uint64_t> minimised;
    std::vector<uint64_t> closed;
    std::map<uint64_t, ui::Pixels> icons;

    void activate(uint64_t id, uint32_t time) override { activated.push_back({id, time}); }
    void minimise(uint64_t id) override { minimised.push_back(id); }
    void close(uint64_t id, uint32_t) override { closed.push_back(id); }
    // What a report still waiting would tell, told when asked for.
    std::function<void()> waiting;
    void report_now() override {
        if (waiting) std::exchange(waiting, nullptr)();
    }
    std::optional<ui::Pixels> icon(uint64_t id, uint32_t) override {
        const auto found = icons.find(id);
        if (found == icons.end()) return std::nullopt;
        return found->second;
    }
};

class FakeBackend : public platform::Backend {
  public:
    platform::Capabilities offered;
    std::vector<ui::Monitor> shown_monitors;
    std::optional<ui::PixelRect> screen;
    // Whether a tracker of window places can be had.
    bool areas_offered = false;
    // What the trackers report to, once they follow.
    platform::WindowsChanged report_windows;
    platform::WindowsChanged report_areas;
    FakeTracker* tracker = nullptr;
    std::vector<std::string> begun;
    std::vector<std::string> ended;

    platform::Capabilities capabilities() const override { return offered; }
    std::vector<ui::Monitor> monitors() const override { return shown_monitors; }
    std::optional<ui::PixelRect> screen_area() const override { return screen; }
    std::unique_ptr<platform::WindowTracker> track_windows(
        platform::WindowsChanged changed) override {
        report_windows = std::move(changed);
        auto made = std::make_unique<FakeTracker>();
        tracker = made.get();
        return made;
    }
    std::unique_ptr<platform::AreaTracker> track_window_areas(
        platform::WindowsChanged changed) override {
        if (!areas_offered) return nullptr;
        report_areas = std::move(changed);
        return std::make_unique<platform::AreaTracker>();
    }
    std::optional<platform::Startup> begin_startup(const std::string& name, const std::string&,
                                                   uint32_t) override {
        begun.push_back(name);
        const std::string id = "startup-" + std::to_string(begun.size());
        return platform::Startup{id, {"DESKTOP_STARTUP_ID=" + id}};
    }
    void end_startup(const std::string& id) override { ended.push_back(id); }
};

class FakeLauncher : public sys::Launcher {
  public:
    std::vector<sys::LaunchRequest> requests;
    bool fails = false;
    pid_t next = 1000;

    std::optional<pid_t> launch(const sys::LaunchRequest& request) override {
        requests.push_back(request);
        if (fails) return std::nullopt;
        return next++;
    }
    void end(pid_t pid) const { exited_(pid); }
};

class FakeTimer : public app::Timer {
  public:
    std::vector<int> started;
    int stops = 0;
    void start(int ms) override { started.push_back(ms); }
    void stop() override { ++stops; }
};

class FakeWindow : public platform::DockWindow {
  public:
    std::vector<platform::WindowSettings> shapes;
    int refreshes = 0;
    void reshape(const platform::WindowSettings& settings) override { shapes.push_back(settings); }
    void refresh() override { ++refreshes; }
};

// Items "item0", "item1", ... with command lines "cmd0", ...; the first
// asks for a startup notification.
std::vector<catalogue::DockItem> items(size_t n) {
    std::vector<catalogue::DockItem> made = test::make_items(n);
    for (size_t i = 0; i < n; ++i) made[i].program = "cmd" + std::to_string(i);
    made[0].startup_notify = true;
    return made;
}

// What the backend offers.
struct Offer {
    platform::Capabilities capabilities = {.window_list = true};
    // A tracker of window places of its own.
    bool areas = false;
};

// A program on a 1920 × 1080 screen, shown in a window and following what
// the configuration asks for.
struct Running {
    FakeBackend backend;
    FakeLauncher launcher;
    FakeTimer timer;
    FakeWindow window;
    std::unique_ptr<app::Program> program;
    // The changes of the items the program asked to be written.
    std::vector<app::ItemsChange> changes;

    explicit Running(const config::Config& config, size_t item_count = 3, Offer offer = {},
                     ui::ScreenSize screen = {1920, 1080}) {
        backend.offered = offer.capabilities;
        backend.areas_offered = offer.areas;
        app::Dock dock{dock::make_state(items(item_count), config), config, {screen, {}}};
        program = std::make_unique<app::Program>(
            std::move(dock),
            app::Parts{backend, launcher, timer, [](const dock::Launched&) {},
                       [this](const app::ItemsChange& change) { changes.push_back(change); }});
        program->show_in(window);
    }

    const dock::DockState& state() const { return program->dock().state; }

    // Waits until the program follows other applications' windows.
    void until_tracking() {
        ASSERT_TRUE(test::run_until([&] { return backend.tracker != nullptr; }));
    }

    void press(size_t item, ui::Button button = ui::Button::primary) {
        const dock::Geometry measures = dock::geometry(state());
        program->handle(dock::Event{
            ui::PointerMoved{measures.resting_center(item), measures.window_height() - 10}});
        program->handle(dock::Event{ui::ButtonPressed{button, 4242}});
    }
};

// A press on item from, the pointer dragged to along and across the dock
// (window coordinates) in small steps, and released there.
void drag(Running& dock, size_t from, float to_x, float to_y) {
    const dock::Geometry measures = dock::geometry(dock.state());
    float x = measures.resting_center(from);
    float y = measures.window_height() - 10;
    dock.program->handle(dock::Event{ui::PointerMoved{x, y}});
    dock.program->handle(dock::Event{ui::ButtonPressed{ui::Button::primary, 1}});
    for (int step = 1; step <= 10; ++step) {
        dock.program->handle(dock::Event{
            ui::PointerMoved{x + (to_x - x) * step / 10.0f, y + (to_y - y) * step / 10.0f}});
    }
    dock.program->handle(dock::Event{ui::ButtonReleased{ui::Button::primary, 2}});
}

// A drag asks for the change to be written, by the items' places among the
// configured ones, and starts nothing.
TEST(Program, DragsAskForTheItemsToBeWritten) {
    config::Config config;
    config.drag_items = true;
    Running dock(config, 3);
    const dock::Geometry measures = dock::geometry(dock.state());
    drag(dock, 0, measures.resting_center(2) + 5, measures.window_height() - 10);
    ASSERT_EQ(dock.changes.size(), 1u);
    const auto* moved = std::get_if<app::MoveEntry>(&dock.changes[0]);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->from, 0u);
    EXPECT_EQ(moved->to, 2u);

    // Far above the panel: off the dock.
    drag(dock, 1, measures.resting_center(1), -300);
    ASSERT_EQ(dock.changes.size(), 2u);
    const auto* removed = std::get_if<app::RemoveEntry>(&dock.changes[1]);
    ASSERT_NE(removed, nullptr);
    EXPECT_EQ(removed->item, 1u);
    EXPECT_TRUE(dock.launcher.requests.empty());
}

// Where the window gives no popup, a secondary press opens no menu and the
// dock goes on as before.
TEST(Program, NoMenuWhereTheWindowMakesNoPopup) {
    config::Config config;
    config.item_menu = true;
    Running dock(config, 3);
    dock.press(1, ui::Button::secondary);
    EXPECT_FALSE(dock.state().menu_shown);
    dock.press(0);
    EXPECT_EQ(dock.launcher.requests.size(), 1u);
}

config::Config following() {
    config::Config config;
    config.running_apps = true;
    return config;
}

running::Window window(uint64_t id, std::string app_id, std::optional<int> pid = std::nullopt) {
    return {.id = id, .app_id = std::move(app_id), .pid = pid};
}

TEST(Program, LaunchesGoToTheLauncherWithTheirStartupNotification) {
    Running dock(following());
    dock.until_tracking();
    const int refreshes = dock.window.refreshes;
    dock.press(0);
    ASSERT_EQ(dock.launcher.requests.size(), 1u);
    EXPECT_EQ(dock.launcher.requests[0].command_line, "cmd0");
    EXPECT_EQ(dock.launcher.requests[0].environment,
              (sys::Environment{"DESKTOP_STARTUP_ID=startup-1"}));
    EXPECT_EQ(dock.backend.begun, (std::vector<std::string>{"item0"}));
    ASSERT_EQ(dock.state().started.size(), 1u);
    EXPECT_EQ(dock.state().started[0].process.pid, 1000);
    EXPECT_EQ(dock.state().started[0].startup_id, "startup-1");
    EXPECT_GT(dock.window.refreshes, refreshes);

    // Its window, whatever it is called, ends the notification.
    dock.backend.report_windows({window(7, "SomethingElse", 1000)});
    EXPECT_EQ(dock.backend.ended, (std::vector<std::string>{"startup-1"}));
    EXPECT_EQ(dock::marks(dock.state(), test::item_id(0)).windows, 1u);

    // A launch that fails ends its notification at once; an item that asks
    // for none gets none.
    dock.launcher.fails = true;
    dock.press(0, ui::Button::middle);
    EXPECT_EQ(dock.backend.ended, (std::vector<std::string>{"startup-1", "startup-2"}));
    dock.press(1);
    EXPECT_EQ(dock.backend.begun.size(), 2u);
    EXPECT_EQ(dock.launcher.requests.size(), 3u);
    EXPECT_EQ(dock.state().started.size(), 1u);

    // The process's end, as the launcher tells it, forgets it.
    dock.launcher.end(1000);
    EXPECT_TRUE(dock.state().started.empty());
}

TEST(Program, PressesOnRunningAppsGoToTheWindowTracker) {
    Running dock(following());
    dock.until_tracking();
    dock.backend.report_windows({window(5, "cmd1")});
    dock.press(1);
    EXPECT_EQ(dock.backend.tracker->activated, (std::vector<FakeTracker::Activation>{{5, 4242}}));
    running::Window active = window(5, "cmd1");
    active.active = true;
    dock.backend.report_windows({active});
    dock.press(1);
    EXPECT_EQ(dock.backend.tracker->minimised, (std::vector<uint64_t>{5}));
    EXPECT_TRUE(dock.launcher.requests.empty());
}

// A press through the window acts on the windows as the window system last
// said, also where its report still waits for the loop to be idle.
TEST(Program, APressActsOnWindowsAReportStillWaitsToTell) {
    Running dock(following());
    dock.until_tracking();
    dock.backend.report_windows({window(5, "cmd1")});
    running::Window active = window(5, "cmd1");
    active.active = true;
    dock.backend.tracker->waiting = [&] { dock.backend.report_windows({active}); };
    const dock::Geometry measures = dock::geometry(dock.state());
    const platform::App& app = dock.program->app();
    app.update(ui::PointerMoved{measures.resting_center(1), measures.window_height() - 10});
    app.update(ui::ButtonPressed{ui::Button::primary, 4242});
    EXPECT_EQ(dock.backend.tracker->minimised, (std::vector<uint64_t>{5}));
    EXPECT_TRUE(dock.backend.tracker->activated.empty());
}

// Without running_apps and without window places, nothing is followed.
TEST(Program, NothingIsFollowedWhereNothingNeedsIt) {
    Running dock(config::Config{});
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    EXPECT_EQ(dock.backend.tracker, nullptr);
    dock.press(1);
    ASSERT_EQ(dock.launcher.requests.size(), 1u);
    EXPECT_EQ(dock.launcher.requests[0].command_line, "cmd1");
    EXPECT_TRUE(dock.backend.begun.empty());
}

TEST(Program, TheTimerOfADockThatHides) {
    config::Config config;
    config.hide = config::Hide::automatic;
    Running dock(config);
    ASSERT_FALSE(dock.state().visibility.shown);
    // The pointer rests on the bottom edge under the panel.
    const dock::Geometry measures = dock::geometry(dock.state());
    dock.program->handle(
        dock::Event{ui::PointerMoved{measures.resting_center(1), measures.window_height() - 0.5f}});
    EXPECT_EQ(dock.timer.started, (std::vector<int>{250}));
    dock.timer.fired();
    EXPECT_TRUE(dock.state().visibility.shown);
    EXPECT_GT(dock.timer.stops, 0);
    // Left, it hides after the hide delay.
    dock.program->handle(dock::Event{ui::PointerLeft{}});
    EXPECT_EQ(dock.timer.started, (std::vector<int>{250, 500}));
    dock.timer.fired();
    EXPECT_FALSE(dock.state().visibility.shown);
}

// Where the backend tells where windows are, one over the resting panel
// hides a dock that hides from windows; a fullscreen one any dock.
TEST(Program, WhatCoversThePanelIsToldWhenItChanges) {
    config::Config config;
    config.hide = config::Hide::windows;
    Running dock(config, 3, {.capabilities = {.window_list = true, .window_areas = true}});
    dock.until_tracking();
    const platform::WindowSettings place = *dock.program->window_settings(false);
    running::Window over = window(9, "editor");
    over.area = ui::PixelRect{0, place.rect.y + place.rect.height - 20, 1920, 20};
    running::Window elsewhere = window(9, "editor");
    elsewhere.area = ui::PixelRect{0, 0, 1920, place.rect.y};

    dock.backend.report_windows({over});
    EXPECT_TRUE(dock.state().visibility.covered);
    EXPECT_FALSE(dock.state().visibility.shown);
    dock.backend.report_windows({elsewhere});
    EXPECT_FALSE(dock.state().visibility.covered);
    EXPECT_TRUE(dock.state().visibility.shown);
    over.fullscreen = true;
    dock.backend.report_windows({over});
    EXPECT_TRUE(dock.state().visibility.fullscreen);
}

// A backend that tells no window's place: windows mode asks for a tracker
// of places; where there is none it works as auto, and says so once.
TEST(Program, WindowsModeWithoutWindowPlaces) {
    config::Config config;
    config.hide = config::Hide::windows;
    {
        SCOPED_TRACE("places from a tracker of their own");
        test::StderrCapture capture;
        Running dock(config, 3, {.areas = true});
        ASSERT_TRUE(dock.backend.report_areas);
        const platform::WindowSettings place = *dock.program->window_settings(false);
        running::Window over = window(9, "editor");
        over.area = ui::PixelRect{0, place.rect.y + place.rect.height - 20, 1920, 20};
        dock.backend.report_areas({over});
        EXPECT_TRUE(dock.state().visibility.covered);
        EXPECT_EQ(capture.text(), "");
    }
    {
        SCOPED_TRACE("none");
        test::StderrCapture capture;
        Running dock(config);
        EXPECT_EQ(dock.state().visibility.mode, config::Hide::automatic);
        EXPECT_EQ(capture.text(),
                  "quorvel: this compositor does not tell where windows are; hide = \"windows\" "
                  "works as hide = \"auto\"\n");
    }
}

// A reload while an app starts: the launch goes on with its item, wherever
// that went, and one whose item is gone ends its notification at once.
TEST(Program, AReloadCarriesStartingLaunchesOver) {
    Running dock(following());
    dock.until_tracking();
    dock.press(0);
    ASSERT_TRUE(dock::animating(dock.state()));

    std::vector<catalogue::DockItem> reordered = items(3);
    std::swap(reordered[0], reordered[2]);
    dock.program->reload(reordered, following());
    EXPECT_EQ(dock.state().items[2].id, test::item_id(0));
    EXPECT_TRUE(dock::marks(dock.state(), test::item_id(0)).starting_ms);
    EXPECT_TRUE(dock.backend.ended.empty());

    const int width = dock.program->window_settings(false)->rect.width;
    std::vector<catalogue::DockItem> without = items(3);
    without.erase(without.begin());
    dock.program->reload(without, following());
    EXPECT_EQ(dock.backend.ended, (std::vector<std::string>{"startup-1"}));
    EXPECT_FALSE(dock::animating(dock.state()));
    // Two items make a narrower window.
    ASSERT_FALSE(dock.window.shapes.empty());
    EXPECT_LT(dock.window.shapes.back().rect.width, width);
    EXPECT_EQ(dock.window.shapes.back().rect.width,
              dock.program->window_settings(false)->rect.width);
}

// Running apps without an item of their own come after the configured
// ones, with their window's icon, and go with their windows.
TEST(Program, UnpinnedAppsWidenTheDockAndGo) {
    config::Config config = following();
    config.show_unpinned = true;
    Running dock(config, 2);
    dock.until_tracking();
    const int width = dock.program->window_settings(false)->rect.width;
    dock.backend.tracker->icons[5] = ui::Pixels{1, 1, {1, 2, 3, 255}};
    dock.backend.report_windows({window(5, "Quorvel-Test-Paint")});
    ASSERT_EQ(dock.state().items.size(), 3u);
    EXPECT_EQ(dock.state().items[2].id, (catalogue::ItemId{"app:quorvel-test-paint", 0}));
    const ui::Pixels* icon = dock.state().items[2].icon.pixels();
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->rgba, (std::vector<uint8_t>{1, 2, 3, 255}));
    ASSERT_FALSE(dock.window.shapes.empty());
    EXPECT_GT(dock.window.shapes.back().rect.width, width);
    EXPECT_EQ(dock::marks(dock.state(), dock.state().items[2].id).windows, 1u);

    dock.backend.report_windows({});
    EXPECT_EQ(dock.state().items.size(), 2u);
    EXPECT_EQ(dock.window.shapes.back().rect.width, width);
}

// The number of items the line says do not fit, or nothing when the text is
// not that one line.
std::optional<size_t> left_out_said(const std::string& text) {
    const std::string tail = " items do not fit on the monitor and are not shown\n";
    const std::string head = "quorvel: ";
    if (!text.starts_with(head) || !text.ends_with(tail)) return std::nullopt;
    const std::string number = text.substr(head.size(), text.size() - head.size() - tail.size());
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    return std::stoul(number);
}

bool fits(const platform::WindowSettings& settings, int width, int height) {
    return settings.rect.x >= 0 && settings.rect.x + settings.rect.width <= width &&
           settings.rect.y >= 0 && settings.rect.y + settings.rect.height == height;
}

// A row too wide for the monitor shows all its items with smaller icons, as
// the window is made and silently.
TEST(Program, ARowTooWideShrinksItsIcons) {
    test::StderrCapture capture;
    Running dock(following(), 40);
    EXPECT_LT(dock.state().icon_size, 48.0f);
    EXPECT_GE(dock.state().icon_size, 16.0f);
    EXPECT_EQ(dock.state().items.size(), 40u);
    const auto settings = dock.program->window_settings(false);
    ASSERT_TRUE(settings);
    EXPECT_TRUE(fits(*settings, 1920, 1080));
    EXPECT_EQ(capture.text(), "");
}

// Running apps without an item go first where even 16 px icons do not fit:
// the configured items stay, in order, and the line comes once, when items
// come to be left out. A window of a configured item the row leaves out is
// that item's, never an app without one.
TEST(Program, WhatDoesNotFitIsLeftOutUnpinnedFirstAndSaidOnce) {
    config::Config config = following();
    config.show_unpinned = true;
    auto capture = std::make_unique<test::StderrCapture>();
    Running dock(config, 20, {}, {640, 480});
    dock.until_tracking();
    EXPECT_EQ(dock.state().items.size(), 20u);
    EXPECT_EQ(capture->text(), "");

    capture = std::make_unique<test::StderrCapture>();
    std::vector<running::Window> windows;
    for (uint64_t i = 0; i < 30; ++i) windows.push_back(window(i + 1, "other" + std::to_string(i)));
    dock.backend.report_windows(windows);
    const dock::DockState& state = dock.state();
    ASSERT_GT(state.items.size(), 20u);
    ASSERT_LT(state.items.size(), 50u);
    for (size_t i = 0; i < 20; ++i) EXPECT_EQ(state.items[i].id, test::item_id(i)) << i;
    EXPECT_EQ(state.items[20].id, (catalogue::ItemId{"app:other0", 0}));
    EXPECT_EQ(state.icon_size, 16.0f);
    EXPECT_TRUE(fits(dock.window.shapes.back(), 640, 480));
    EXPECT_EQ(left_out_said(capture->text()), 50 - state.items.size());

    // One more app: still left out, not said again.
    capture = std::make_unique<test::StderrCapture>();
    windows.push_back(window(99, "other99"));
    dock.backend.report_windows(windows);
    EXPECT_EQ(capture->text(), "");

    // A reload that still leaves some out says so again.
    capture = std::make_unique<test::StderrCapture>();
    dock.program->reload(items(20), config);
    EXPECT_EQ(left_out_said(capture->text()), 51 - dock.state().items.size());
}

TEST(Program, AWindowOfAConfiguredItemLeftOutIsThatItems) {
    config::Config config = following();
    config.show_unpinned = true;
    auto capture = std::make_unique<test::StderrCapture>();
    Running dock(config, 60, {}, {640, 480});
    dock.until_tracking();
    const size_t shown = dock.state().items.size();
    ASSERT_LT(shown, 60u);
    EXPECT_EQ(left_out_said(capture->text()), 60 - shown);
    // The last configured item runs "cmd59": its window adds no app to the
    // row, which a reload, always said, counts again.
    dock.backend.report_windows({window(5, "cmd59")});
    EXPECT_EQ(dock.state().items.size(), shown);
    EXPECT_EQ(dock.state().items.back().id, test::item_id(shown - 1));
    capture = std::make_unique<test::StderrCapture>();
    dock.program->reload(items(60), config);
    EXPECT_EQ(left_out_said(capture->text()), 60 - shown);
}

// A window known only by the process the dock started for an item (a
// program whose class names no item) is that item's, after a reload as
// before: the reloaded items are known by their ids.
TEST(Program, AfterAReloadAStartedProcessStillOwnsItsWindow) {
    config::Config config = following();
    config.show_unpinned = true;
    Running dock(config);
    dock.until_tracking();
    dock.program->reload(items(3), config);
    dock.press(1);
    ASSERT_EQ(dock.launcher.requests.size(), 1u);
    dock.backend.report_windows({window(5, "SomethingElse", 1000)});
    EXPECT_EQ(dock.state().items.size(), 3u);
    EXPECT_EQ(dock::marks(dock.state(), test::item_id(1)).windows, 1u);
}

// A reload to a max_scale no window can hold is said and changes nothing.
TEST(Program, AReloadNoWindowCanHoldKeepsTheDock) {
    test::StderrCapture capture;
    Running dock(following());
    const auto before = dock.program->window_settings(false);
    config::Config config = following();
    config.max_scale = std::numeric_limits<float>::infinity();
    dock.program->reload(items(5), config);
    EXPECT_EQ(capture.text(),
              "quorvel: no window can hold the dock with max_scale = inf, keeping the dock as it "
              "was\n");
    EXPECT_EQ(dock.state().items.size(), 3u);
    EXPECT_EQ(dock.program->window_settings(false)->rect, before->rect);
    EXPECT_TRUE(dock.window.shapes.empty());
}

// Items a narrow monitor leaves out come back on a wide one with the marks
// of their windows.
TEST(Program, ItemsThatComeBackOnAWiderMonitorHaveTheirMarks) {
    Running dock(following(), 60);
    dock.until_tracking();
    dock.backend.report_windows({window(5, "cmd50")});
    ASSERT_EQ(dock::marks(dock.state(), test::item_id(50)).windows, 1u);
    dock.backend.shown_monitors = {{"VGA-1", 0, 0, 800, 600, true}};
    ASSERT_TRUE(dock.program->app().monitors_changed(std::nullopt));
    ASSERT_FALSE(dock::find_item(dock.state(), test::item_id(50)));
    dock.backend.shown_monitors = {{"HDMI-1", 0, 0, 1920, 1080, true}};
    ASSERT_TRUE(dock.program->app().monitors_changed(std::nullopt));
    ASSERT_TRUE(dock::find_item(dock.state(), test::item_id(50)));
    EXPECT_EQ(dock::marks(dock.state(), test::item_id(50)).windows, 1u);
}

// Moved to a narrower monitor, the dock shrinks its icons to fit it, and
// takes them back on a wide one.
TEST(Program, ANarrowerMonitorShrinksTheIcons) {
    Running dock(following(), 20);
    EXPECT_EQ(dock.state().icon_size, 48.0f);
    dock.backend.shown_monitors = {{"VGA-1", 0, 0, 800, 600, true}};
    const auto narrow = dock.program->app().monitors_changed(std::nullopt);
    ASSERT_TRUE(narrow);
    EXPECT_LT(dock.state().icon_size, 48.0f);
    EXPECT_EQ(dock.state().items.size(), 20u);
    EXPECT_TRUE(fits(*narrow, 800, 600));
    dock.backend.shown_monitors = {{"HDMI-1", 0, 0, 1920, 1080, true}};
    const auto wide = dock.program->app().monitors_changed(std::nullopt);
    ASSERT_TRUE(wide);
    EXPECT_EQ(dock.state().icon_size, 48.0f);
    EXPECT_TRUE(fits(*wide, 1920, 1080));
}

// The monitors changed: the window goes on the one left, and a named
// output that appears is asked for.
TEST(Program, MonitorsChanged) {
    config::Config config;
    config.output = "HDMI-1";
    test::StderrCapture capture;
    Running dock(config);
    dock.backend.shown_monitors = {{"HDMI-1", 0, 0, 1280, 720, true}};
    const auto moved = dock.program->app().monitors_changed(std::nullopt);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->monitor, 0u);
    EXPECT_EQ(moved->rect.y + moved->rect.height, 720);
    EXPECT_EQ(moved->rect.x * 2 + moved->rect.width, 1280);
    EXPECT_EQ(capture.text(), "");
}

// Where the pointer passes on to another monitor across the dock's edge and
// the backend cannot stop it there, a dock that hides until the pointer
// rests on its edge could never show: it stays shown, and says so once.
TEST(Program, AnEdgeThePointerCannotRestOnKeepsTheDockShown) {
    for (const bool stops : {false, true}) {
        SCOPED_TRACE(stops);
        config::Config config;
        config.hide = config::Hide::automatic;
        config.output = "HDMI-1";
        config.edge = ui::Edge::left;
        Offer offer;
        offer.capabilities.pointer_stops = stops;
        test::StderrCapture capture;
        Running dock(config, 3, offer);
        EXPECT_FALSE(dock.state().visibility.shown);
        // HDMI-1 comes right of another monitor: its left edge is between
        // the two.
        dock.backend.shown_monitors = {{"DP-1", 0, 0, 1920, 1080, true},
                                       {"HDMI-1", 1920, 0, 1920, 1080}};
        const auto moved = dock.program->app().monitors_changed(std::nullopt);
        ASSERT_TRUE(moved && moved->pointer_stop);
        EXPECT_EQ(dock.state().visibility.shown, !stops);
        // Said once, however often the monitors change.
        dock.program->app().monitors_changed(std::nullopt);
        const std::string said =
            "quorvel: the dock's edge lies between two monitors, where the pointer does not "
            "stop; hide = \"auto\" works as hide = \"never\"\n";
        EXPECT_EQ(capture.text(), stops ? "" : said);
        // Alone again, the monitor's edge is the screen's: the dock hides
        // again.
        dock.backend.shown_monitors = {{"HDMI-1", 0, 0, 1920, 1080, true}};
        dock.program->app().monitors_changed(std::nullopt);
        EXPECT_FALSE(dock.state().visibility.shown);
    }
}

// A compositor that places the dock itself says which monitor it showed it
// on: what covers the panel is looked for there, whatever monitor the
// dock asked for or would have chosen, while the monitor asked for stays
// the named one.
TEST(Program, TheMonitorTheCompositorShowedTheDockOnIsWhereItIsCovered) {
    for (const std::optional<std::string>& output :
         {std::optional<std::string>(), std::optional<std::string>("HEADLESS-1")}) {
        SCOPED_TRACE(output.value_or("no output named"));
        config::Config config;
        config.hide = config::Hide::windows;
        config.output = output;
        Running dock(config, 3, {.areas = true});
        dock.backend.shown_monitors = {{"HEADLESS-1", 0, 0, 1280, 720, false},
                                       {"HEADLESS-2", 1280, 0, 1024, 720, false}};
        const auto first = dock.program->app().monitors_changed(std::nullopt);
        ASSERT_TRUE(first);
        running::Window on_second = window(9, "editor");
        on_second.area = ui::PixelRect{1280, 700, 1024, 20};
        dock.backend.report_areas({on_second});
        EXPECT_FALSE(dock.state().visibility.covered);

        const auto moved = dock.program->app().monitors_changed(1);
        ASSERT_TRUE(moved);
        EXPECT_EQ(moved->monitor, first->monitor);
        EXPECT_TRUE(dock.state().visibility.covered);
        EXPECT_FALSE(dock.state().visibility.shown);
    }
}

}  // namespace

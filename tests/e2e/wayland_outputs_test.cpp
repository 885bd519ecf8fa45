// The real dock on Wayland while outputs come and go: on a sway nested in a
// headless one, whose outputs can be taken away and made, and on headless
// sway with two outputs, where the compositor chooses the dock's.

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "dock_run.hpp"
#include "sway.hpp"
#include "worked.hpp"
#include "x_session.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Icons written for the test, gone with it.
struct Icons {
    fs::path dir = fs::temp_directory_path() / ("quorvel-wl-outputs." + std::to_string(getpid()));
    Icons() { fs::create_directories(dir); }
    ~Icons() { fs::remove_all(dir); }
};

// A dock of two red items with the given settings.
std::string two_items(const Icons& icons, const std::string& settings) {
    return e2e::items_toml(icons.dir, {{"One", "true", 0xFF0000}, {"Two", "true", 0xFF0000}},
                           settings);
}

// Whether the output shows the dock's resting panel of two items, centred
// and flush with its bottom edge.
bool shows_dock(const e2e::NestedSway& sway, const std::string& output) {
    const e2e::Picture screen = sway.screenshot(output);
    const auto box = e2e::drawn_box(screen);
    return box && box->right - box->left + 1 == e2e::worked::panel_width(2) &&
           box->bottom == screen.height - 1 && box->left + box->right + 1 == screen.width;
}

// The outputs that show the dock.
std::vector<std::string> showing(const e2e::NestedSway& sway) {
    std::vector<std::string> found;
    for (const std::string& output : sway.outputs()) {
        if (shows_dock(sway, output)) found.push_back(output);
    }
    return found;
}

bool shown_on_within_30s(const e2e::NestedSway& sway, const std::vector<std::string>& outputs) {
    return e2e::wait_for([&] { return showing(sway) == outputs; }, 30s);
}

// The compositor closes a dock whose output goes away: the dock goes on,
// on an output the compositor chooses, or waits for one while there is
// none, and says nothing (any toolkit warning would end it).
TEST(WaylandOutputs, TheDockOutlivesItsOutput) {
    e2e::NestedSway sway(2);
    Icons icons;
    e2e::DockRun run(two_items(icons, ""));
    run.start(sway.client_environment());
    std::vector<std::string> first;
    ASSERT_TRUE(e2e::wait_for([&] { return (first = showing(sway)).size() == 1; }, 30s))
        << "dock stderr: " << run.stderr_text();

    ASSERT_TRUE(sway.remove_output(first[0]));
    const std::vector<std::string> left = sway.outputs();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(shown_on_within_30s(sway, left)) << "dock stderr: " << run.stderr_text();

    // No output at all: the dock waits for one.
    ASSERT_TRUE(sway.remove_output(left[0]));
    ASSERT_TRUE(sway.add_output());
    EXPECT_TRUE(shown_on_within_30s(sway, sway.outputs())) << "dock stderr: " << run.stderr_text();
    EXPECT_TRUE(run.process().running());
    EXPECT_EQ(run.stderr_text(), "");
}

// With output = "all" every output shows a dock of its own: one taken away
// takes its dock with it, one made gets one, and none at all leaves the
// dock waiting for the next.
TEST(WaylandOutputs, EveryOutputHasADock) {
    e2e::NestedSway sway(2);
    Icons icons;
    e2e::DockRun run(two_items(icons, "output = \"all\""));
    run.start(sway.client_environment());
    EXPECT_TRUE(shown_on_within_30s(sway, sway.outputs())) << "dock stderr: " << run.stderr_text();
    const std::vector<std::string> first = sway.outputs();
    ASSERT_EQ(first.size(), 2u);

    ASSERT_TRUE(sway.remove_output(first[0]));
    EXPECT_TRUE(shown_on_within_30s(sway, {first[1]})) << "dock stderr: " << run.stderr_text();
    ASSERT_TRUE(sway.add_output());
    EXPECT_TRUE(shown_on_within_30s(sway, sway.outputs())) << "dock stderr: " << run.stderr_text();
    for (const std::string& output : sway.outputs()) ASSERT_TRUE(sway.remove_output(output));
    ASSERT_TRUE(sway.add_output());
    EXPECT_TRUE(shown_on_within_30s(sway, sway.outputs())) << "dock stderr: " << run.stderr_text();
    EXPECT_EQ(sway.outputs().size(), 1u);
    EXPECT_TRUE(run.process().running());
    EXPECT_EQ(run.stderr_text(), "");
}

// On the left edge of two outputs side by side, the second one's left edge
// lies between them, where the pointer passes on to the first: its dock,
// which would hide until the pointer rests there, stays shown, and says so
// once; the first one's hides, down to its line.
TEST(WaylandOutputs, AHidingDockStaysShownOnAnEdgeBetweenOutputs) {
    e2e::NestedSway sway(2);
    Icons icons;
    e2e::DockRun run(two_items(icons, "output = \"all\"\nedge = \"left\"\nhide = \"auto\""));
    run.start(sway.client_environment());
    const std::vector<std::string> outputs = sway.outputs();
    ASSERT_EQ(outputs.size(), 2u);
    const auto drawn_width = [&](const std::string& output) {
        const auto box = e2e::drawn_box(sway.screenshot(output));
        return box ? box->left == 0 ? box->right + 1 : -1 : 0;
    };
    EXPECT_TRUE(e2e::wait_for(
        [&] { return drawn_width(outputs[1]) > 90 && drawn_width(outputs[0]) == 2; }, 30s))
        << "dock stderr: " << run.stderr_text();
    EXPECT_EQ(run.stderr_text(),
              "quorvel: the dock's edge lies between two monitors, where the pointer does not "
              "stop; hide = \"auto\" works as hide = \"never\"\n");
    EXPECT_TRUE(run.process().running());
}

// A named output that is not there leaves the choice to the compositor
// until it comes; then the dock goes there, also when it was read again.
TEST(WaylandOutputs, TheNamedOutputIsTakenOnceItComes) {
    for (const bool reloaded : {false, true}) {
        SCOPED_TRACE(reloaded ? "read again" : "as started");
        e2e::NestedSway sway(2);
        Icons icons;
        e2e::DockRun run(two_items(icons, reloaded ? "" : "output = \"WL-3\""));
        run.start(sway.client_environment());
        ASSERT_TRUE(e2e::wait_for([&] { return showing(sway).size() == 1; }, 30s))
            << "dock stderr: " << run.stderr_text();
        if (reloaded) {
            std::ofstream(run.dir() / "home/.config/quorvel/dock.toml")
                << two_items(icons, "output = \"WL-3\"");
            kill(run.process().pid, SIGHUP);
        }
        ASSERT_TRUE(sway.add_output());
        EXPECT_TRUE(shown_on_within_30s(sway, {"WL-3"})) << "dock stderr: " << run.stderr_text();
        EXPECT_TRUE(run.process().running());
    }
}

// Without an output named, sway shows the dock on the focused output: that
// is the output whose windows hide it.
TEST(WaylandOutputs, WindowsHideTheDockOnTheOutputTheCompositorChose) {
    e2e::Sway sway(1280, 720, 2);
    ASSERT_TRUE(sway.message({"focus output HEADLESS-2"}));
    Icons icons;
    e2e::DockRun run(two_items(icons, "hide = \"windows\""));
    auto environment = sway.client_environment();
    environment["SWAYSOCK"] = sway.ipc_socket();
    run.start(environment);
    // The panel at the bottom centre of the second output (x 1280 to 2303).
    std::optional<e2e::Box> panel;
    ASSERT_TRUE(e2e::wait_for(
        [&] {
            panel = e2e::drawn_box(sway.screenshot());
            return panel && panel->right - panel->left + 1 == e2e::worked::panel_width(2);
        },
        30s))
        << "dock stderr: " << run.stderr_text();
    ASSERT_EQ(panel->left + panel->right + 1, 2 * 1280 + 1024);
    const auto icon_shown = [&] {
        const e2e::Picture screen = sway.screenshot();
        return !screen.pixels.empty() && screen.at(panel->left + e2e::worked::kFirstCentreInPanel,
                                                   panel->bottom - 8 - 24) == 0xFF0000u;
    };

    // A window tiled over the second output hides the dock; on the first
    // one it does not.
    e2e::Process window =
        e2e::spawn({APP_WINDOW_PATH, "other"}, sway.client_environment(), run.dir() / "window.log");
    EXPECT_TRUE(e2e::wait_for([&] { return !icon_shown(); }, 30s));
    ASSERT_TRUE(sway.message({"[app_id=\"other\"] move to output HEADLESS-1"}));
    EXPECT_TRUE(e2e::wait_for(icon_shown, 30s));
    window.kill_now();
    EXPECT_EQ(run.stderr_text(), "");
}

}  // namespace

// Where the dock's window goes on a display of several monitors, and what
// it reserves there.
#include "app/placement.hpp"

#include <gtest/gtest.h>

#include "dock_items.hpp"
#include "support.hpp"

namespace {

// Two monitors side by side, the right one shorter: its bottom and its left
// edge lie inside the screen, its top and right edges on the screen's.
const app::Screen kScreen{{3200, 1080},
                          {{"DP-1", 0, 0, 1920, 1080, true}, {"HDMI-1", 1920, 0, 1280, 1024}}};
const ui::PixelRect kXScreen{0, 0, 3200, 1080};

TEST(Placement, SpaceIsReservedOnlyOnTheScreensOwnEdges) {
    struct Case {
        std::string output;
        ui::Edge edge;
        // What X11 reserves, from the screen's edge; nothing and the line
        // said where the monitor's edge is inside the screen.
        std::optional<ui::Strip> reserved;
        std::string said;
    };
    // Three icons of 48: a panel 184 long and 96 + 16 deep.
    const Case cases[] = {
        {"HDMI-1", ui::Edge::top, ui::Strip{112, 2468, 2652}, ""},
        {"HDMI-1", ui::Edge::right, ui::Strip{112, 420, 604}, ""},
        {"HDMI-1", ui::Edge::bottom, std::nullopt,
         "quorvel: the dock's monitor does not reach the bottom of the screen, so no space is "
         "reserved for it\n"},
        {"HDMI-1", ui::Edge::left, std::nullopt,
         "quorvel: the dock's monitor does not reach the left of the screen, so no space is "
         "reserved for it\n"},
        {"DP-1", ui::Edge::right, std::nullopt,
         "quorvel: the dock's monitor does not reach the right of the screen, so no space is "
         "reserved for it\n"},
        {"DP-1", ui::Edge::bottom, ui::Strip{112, 868, 1052}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output + " " + std::to_string(static_cast<int>(c.edge)));
        config::Config config;
        config.icon_size = 48;
        config.max_scale = 2.0f;
        config.magnification = false;
        config.reserve_space = true;
        config.output = c.output;
        config.edge = c.edge;
        const dock::DockState state = dock::make_state(test::make_items(3), config);
        test::StderrCapture capture;
        const auto settings = app::window_settings(kScreen, state, config, kXScreen, true);
        const std::string said = capture.text();
        ASSERT_TRUE(settings);
        EXPECT_EQ(settings->edge, c.edge);
        EXPECT_EQ(settings->reserve, c.reserved);
        EXPECT_EQ(said, c.said);
        // Where space counts from the monitor's edges (Wayland), it is
        // always reserved, and nothing is said.
        test::StderrCapture quiet;
        const auto on_wayland = app::window_settings(kScreen, state, config, std::nullopt, true);
        EXPECT_EQ(quiet.text(), "");
        ASSERT_TRUE(on_wayland && on_wayland->reserve);
        EXPECT_EQ(on_wayland->reserve->thickness, 112);
    }
}

}  // namespace

namespace {

// A dock that hides asks for the pointer to be stopped on its edge where
// the pointer would otherwise pass on to another monitor there.
TEST(Placement, ThePointerIsStoppedWhereItWouldPassToAnotherMonitor) {
    // DP-1 left of HDMI-1, which is shorter; a third monitor under DP-1's
    // left half.
    const app::Screen screen{{3200, 1848},
                             {{"DP-1", 0, 0, 1920, 1080, true},
                              {"HDMI-1", 1920, 0, 1280, 1024},
                              {"DP-2", 0, 1080, 800, 768}}};
    struct Case {
        std::string output;
        ui::Edge edge;
        config::Hide hide;
        std::optional<platform::PointerStop> stop;
    };
    // Three icons of 48: a panel 184 long, centred along the monitor's edge.
    const Case cases[] = {
        {"HDMI-1", ui::Edge::left, config::Hide::automatic, platform::PointerStop{420, 604}},
        {"HDMI-1", ui::Edge::left, config::Hide::windows, platform::PointerStop{420, 604}},
        {"HDMI-1", ui::Edge::left, config::Hide::never, std::nullopt},
        {"DP-1", ui::Edge::right, config::Hide::automatic, platform::PointerStop{448, 632}},
        // Nothing beyond the screen's own edges, nor beyond the bottom of
        // HDMI-1, where no monitor lies.
        {"HDMI-1", ui::Edge::right, config::Hide::automatic, std::nullopt},
        {"HDMI-1", ui::Edge::bottom, config::Hide::automatic, std::nullopt},
        {"DP-1", ui::Edge::left, config::Hide::automatic, std::nullopt},
        // DP-2 lies under DP-1, but not under its centred panel.
        {"DP-1", ui::Edge::bottom, config::Hide::automatic, std::nullopt},
        {"DP-2", ui::Edge::top, config::Hide::automatic, platform::PointerStop{308, 492}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output + " " + std::to_string(static_cast<int>(c.edge)));
        config::Config config;
        config.icon_size = 48;
        config.magnification = false;
        config.max_scale = 2.0f;
        config.output = c.output;
        config.edge = c.edge;
        config.hide = c.hide;
        const dock::DockState state = dock::make_state(test::make_items(3), config);
        const auto settings =
            app::window_settings(screen, state, config, ui::PixelRect{0, 0, 3200, 1848}, false);
        ASSERT_TRUE(settings);
        EXPECT_EQ(settings->pointer_stop, c.stop);
    }
}

}  // namespace

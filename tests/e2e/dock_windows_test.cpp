// Two dock windows in one process, each with input of its own: the events
// of one never reach the other. Real windows on a real X server, driven
// through XTest. GDK opens one display in the life of a process; CTest runs
// each test in a process of its own.

#include <gdk/gdk.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "main_loop.hpp"
#include "platform/platform.hpp"
#include "x_session.hpp"

namespace {

// A window's input as its app heard it.
struct Heard {
    int moves = 0;
    int presses = 0;
    int leaves = 0;
    // Where the latest movement was, in the window.
    float x = -1.0f;
    float y = -1.0f;
    int events() const { return moves + presses + leaves; }
};

// An app that draws an opaque box over its whole window, so that every
// pixel of it takes the pointer, and counts its input.
struct CountingApp {
    Heard heard;
    platform::App app{
        [this](const ui::Event& event) {
            if (const auto* moved = std::get_if<ui::PointerMoved>(&event)) {
                ++heard.moves;
                heard.x = moved->x;
                heard.y = moved->y;
            } else if (std::holds_alternative<ui::ButtonPressed>(event)) {
                ++heard.presses;
            } else if (std::holds_alternative<ui::PointerLeft>(event)) {
                ++heard.leaves;
            }
        },
        [] {
            return ui::Element{ui::Container{.width = ui::fill(),
                                             .height = ui::fill(),
                                             .style = {.background = ui::Color{0, 0, 1, 1}}}};
        },
        ui::Color{0, 0, 0, 0},
    };
};

platform::WindowSettings at(const char* title, int x) {
    return {title, x, 100, 200, 100};
}

TEST(DockWindows, TwoWindowsOnOneXDisplayEachGetTheirOwnInput) {
    if (gdk_display_get_default()) GTEST_SKIP() << "another display is open: run this test alone";
    e2e::XSession x(800, 400);
    setenv("DISPLAY", x.display_name().c_str(), 1);
    setenv("GDK_BACKEND", "x11", 1);
    unsetenv("WAYLAND_DISPLAY");
    g_log_set_always_fatal(static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING));
    platform::Toolkit toolkit = platform::start_toolkit();
    ASSERT_EQ(toolkit.start, platform::ToolkitStart::started);
    ASSERT_TRUE(toolkit.backend);

    platform::EventLoop loop;
    CountingApp left;
    CountingApp right;
    platform::Window left_window(*toolkit.backend, at("Left", 50), left.app, loop);
    platform::Window right_window(*toolkit.backend, at("Right", 450), right.app, loop);
    left_window.show();
    right_window.show();
    ASSERT_TRUE(test::run_until([&] { return x.find_window("Left") && x.find_window("Right"); }));
    // Shown once the first frame has cut each window to what it draws.
    ASSERT_TRUE(test::run_until([&] {
        return x.capture(150, 150, 1, 1).at(0, 0) == 0x0000ffu &&
               x.capture(550, 150, 1, 1).at(0, 0) == 0x0000ffu;
    }));

    x.move_pointer(150, 140);
    ASSERT_TRUE(test::run_until([&] { return left.heard.moves > 0; }));
    x.click(1);
    ASSERT_TRUE(test::run_until([&] { return left.heard.presses == 1; }));
    EXPECT_EQ(left.heard.x, 100.0f);
    EXPECT_EQ(left.heard.y, 40.0f);
    EXPECT_EQ(right.heard.events(), 0);

    x.move_pointer(520, 170);
    ASSERT_TRUE(test::run_until([&] { return right.heard.moves > 0 && left.heard.leaves > 0; }));
    x.click(1);
    x.click(1);
    ASSERT_TRUE(test::run_until([&] { return right.heard.presses == 2; }));
    EXPECT_EQ(right.heard.x, 70.0f);
    EXPECT_EQ(right.heard.y, 70.0f);
    EXPECT_EQ(left.heard.presses, 1);

    // A window that goes leaves the other one its input.
    const Heard before = right.heard;
    {
        CountingApp third;
        platform::Window gone(*toolkit.backend, at("Third", 300), third.app, loop);
        gone.show();
        ASSERT_TRUE(test::run_until([&] { return x.find_window("Third").has_value(); }));
    }
    x.move_pointer(530, 150);
    x.click(1);
    ASSERT_TRUE(test::run_until([&] { return right.heard.presses == before.presses + 1; }));
    EXPECT_EQ(left.heard.presses, 1);
}

}  // namespace

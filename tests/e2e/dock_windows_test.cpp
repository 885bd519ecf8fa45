// Two dock windows in one process, each with input of its own: the events
// of one never reach the other. Real windows on a real X server, driven
// through XTest, and on headless sway, one on each output. GDK opens one
// display in the life of a process; CTest runs each test in a process of its
// own.

#include <gdk/gdk.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "main_loop.hpp"
#include "platform/platform.hpp"
#include "sway.hpp"
#include "virtual_pointer.hpp"
#include "x_session.hpp"

namespace {

// A window's input as its app heard it.
struct Heard {
    int moves = 0;
    int enters = 0;
    int presses = 0;
    int leaves = 0;
    // Where the latest movement was, in the window.
    float x = -1.0f;
    float y = -1.0f;
    int events() const { return moves + enters + presses + leaves; }
    // Whether the pointer came onto the window or moved over it.
    bool pointed_at() const { return moves + enters > 0; }
};

// An app that draws an opaque box of its colour over its whole window, so
// that every pixel of it takes the pointer, and counts its input.
struct CountingApp {
    explicit CountingApp(ui::Color drawn = {0, 0, 1, 1}) : colour(drawn) {}
    ui::Color colour;
    Heard heard;
    platform::App app{
        [this](const ui::Event& event) {
            if (const auto* moved = std::get_if<ui::PointerMoved>(&event)) {
                ++heard.moves;
                heard.x = moved->x;
                heard.y = moved->y;
            } else if (const auto* entered = std::get_if<ui::PointerEntered>(&event)) {
                ++heard.enters;
                heard.x = entered->x;
                heard.y = entered->y;
            } else if (std::holds_alternative<ui::ButtonPressed>(event)) {
                ++heard.presses;
            } else if (std::holds_alternative<ui::PointerLeft>(event)) {
                ++heard.leaves;
            }
        },
        [this] {
            return ui::Element{ui::Container{
                .width = ui::fill(), .height = ui::fill(), .style = {.background = colour}}};
        },
        ui::Color{0, 0, 0, 0},
    };
};

platform::WindowSettings at(const char* title, int x) {
    return {title, {x, 100, 200, 100}};
}

// Starts the toolkit with the variables set (nothing unsets one), warnings
// and criticals fatal; the backend, or nothing when it did not start.
std::unique_ptr<platform::Backend> start_with(
    const std::vector<std::pair<const char*, std::optional<std::string>>>& variables) {
    for (const auto& [name, value] : variables) {
        if (value) {
            setenv(name, value->c_str(), 1);
        } else {
            unsetenv(name);
        }
    }
    g_log_set_always_fatal(static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING));
    platform::Toolkit toolkit = platform::start_toolkit();
    if (toolkit.start != platform::ToolkitStart::started) return nullptr;
    return std::move(toolkit.backend);
}

TEST(DockWindows, TwoWindowsOnOneXDisplayEachGetTheirOwnInput) {
    if (gdk_display_get_default()) GTEST_SKIP() << "another display is open: run this test alone";
    e2e::XSession x(800, 400);
    const auto backend = start_with(
        {{"DISPLAY", x.display_name()}, {"GDK_BACKEND", "x11"}, {"WAYLAND_DISPLAY", std::nullopt}});
    ASSERT_TRUE(backend);

    platform::EventLoop loop;
    CountingApp left;
    CountingApp right;
    platform::Window left_window(*backend, at("Left", 50), left.app, loop);
    platform::Window right_window(*backend, at("Right", 450), right.app, loop);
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
        platform::Window gone(*backend, at("Third", 300), third.app, loop);
        gone.show();
        ASSERT_TRUE(test::run_until([&] { return x.find_window("Third").has_value(); }));
    }
    x.move_pointer(530, 150);
    x.click(1);
    ASSERT_TRUE(test::run_until([&] { return right.heard.presses == before.presses + 1; }));
    EXPECT_EQ(left.heard.presses, 1);
}

// On Wayland the compositor places each window: the first on the first
// output, the second on the second, each at the bottom centre, both drawn,
// and each hears the pointer only while it is over it.
TEST(DockWindows, TwoWindowsOnOneSwaySessionGoWhereAskedAndDraw) {
    if (gdk_display_get_default()) GTEST_SKIP() << "another display is open: run this test alone";
    e2e::Sway sway(640, 480, 2);
    const auto backend = start_with({{"WAYLAND_DISPLAY", sway.socket()},
                                     {"XDG_RUNTIME_DIR", sway.runtime_dir()},
                                     {"GDK_BACKEND", "wayland"},
                                     {"DISPLAY", std::nullopt}});
    ASSERT_TRUE(backend);
    ASSERT_TRUE(backend->capabilities().layer_shell);
    ASSERT_TRUE(test::run_until([&] { return backend->monitors().size() == 2; }));

    platform::EventLoop loop;
    CountingApp blue({0, 0, 1, 1});
    CountingApp red({1, 0, 0, 1});
    platform::WindowSettings first = at("First", 0);
    first.monitor = 0;
    platform::WindowSettings second = at("Second", 0);
    second.monitor = 1;
    platform::Window first_window(*backend, first, blue.app, loop);
    platform::Window second_window(*backend, second, red.app, loop);
    first_window.show();
    second_window.show();

    // The outputs side by side: 640 and 1024 wide, both 480 high. Each
    // window is 200 × 100, flush with its output's bottom, centred on it.
    e2e::Picture screen;
    const auto shown = [&] {
        screen = sway.screenshot();
        return screen.at(320, 479) == 0x0000FFu && screen.at(640 + 512, 479) == 0xFF0000u;
    };
    ASSERT_TRUE(test::run_until(shown));
    for (const auto& [left, colour] :
         {std::pair{220, 0x0000FFu}, std::pair{640 + 412, 0xFF0000u}}) {
        EXPECT_EQ(screen.at(left, 380), colour);
        EXPECT_EQ(screen.at(left + 199, 479), colour);
        EXPECT_NE(screen.at(left - 1, 479), colour);
        EXPECT_NE(screen.at(left + 200, 479), colour);
        EXPECT_NE(screen.at(left, 379), colour);
    }

    // A pointer on the first output moves and presses in the first window
    // alone; moved on to the second, it leaves the first.
    test::VirtualPointer pointer(sway.socket_path(), 640 + 1024, 480);
    pointer.move_to(320, 430);
    ASSERT_TRUE(test::run_until([&] { return blue.heard.pointed_at(); }));
    pointer.click(test::VirtualPointer::Button::left);
    ASSERT_TRUE(test::run_until([&] { return blue.heard.presses == 1; }));
    EXPECT_NEAR(blue.heard.x, 100.0f, 1.0f);
    EXPECT_NEAR(blue.heard.y, 50.0f, 1.0f);
    pointer.move_to(640 + 512, 410);
    ASSERT_TRUE(test::run_until([&] { return red.heard.pointed_at() && blue.heard.leaves > 0; }));
    pointer.click(test::VirtualPointer::Button::left);
    ASSERT_TRUE(test::run_until([&] { return red.heard.presses == 1; }));
    EXPECT_NEAR(red.heard.x, 100.0f, 1.0f);
    EXPECT_NEAR(red.heard.y, 30.0f, 1.0f);
    EXPECT_EQ(blue.heard.presses, 1);
    EXPECT_EQ(red.heard.leaves, 0);
}

}  // namespace

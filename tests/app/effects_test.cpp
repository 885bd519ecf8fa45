// What update asks for, carried out for real.
#include "app/effects.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include "dock_items.hpp"
#include "proc.hpp"
#include "support.hpp"

namespace {

using dock::DockState;

dock::DockMessage moved(float x, float y) {
    return dock::Event{ui::PointerMoved{x, y}};
}
dock::DockMessage pressed(ui::Button b) {
    return dock::Event{ui::ButtonPressed{b}};
}

TEST(CarryOut, PrimaryPressesReallyStartTheHoveredProgram) {
    const std::string marker = "press-marker-" + std::to_string(getpid());
    std::vector<DockItem> items = test::make_items(2);
    items[1].exec = std::string(LINGER_PATH) + " " + marker;
    DockState s = dock::initial_state(std::move(items), 48, 1.67f, true);

    Launcher launcher(std::nullopt);
    test::StderrCapture capture;
    carry_out(dock::update(s, moved(s.margin + 92, 20)), s, launcher);
    for (int i = 0; i < 3; ++i) {
        carry_out(dock::update(s, pressed(ui::Button::primary)), s, launcher);
    }
    const std::string line = "quorvel: launching " + std::string(LINGER_PATH) + " " + marker + "\n";
    EXPECT_EQ(capture.text(), line + line + line);

    std::vector<pid_t> started;
    EXPECT_TRUE(test::wait_until([&] {
        started.clear();
        for (pid_t pid : test::children()) {
            const auto args = test::cmdline(pid);
            if (args.size() == 2 && args[1] == marker) started.push_back(pid);
        }
        return started.size() == 3;
    }));
    for (pid_t pid : started) kill(pid, SIGKILL);
    EXPECT_TRUE(test::wait_until([] { return test::children().empty(); }));
}

}  // namespace

// What update asks for, carried out for real.
#include "app/effects.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>

#include "dock_items.hpp"
#include "proc.hpp"
#include "support.hpp"
#include "temp_tree.hpp"

namespace {

using dock::DockState;

dock::DockMessage moved(float x, float y) {
    return dock::Event{ui::PointerMoved{x, y}};
}
// A press carries no position: it acts on the item that the last moved event left under the
// pointer, so the tests send moved first.
dock::DockMessage pressed(ui::Button b) {
    return dock::Event{ui::ButtonPressed{b}};
}

TEST(CarryOut, PrimaryPressesReallyStartTheHoveredProgram) {
    // The process id keeps the marker apart from that of another run of the tests at the same
    // time.
    const std::string marker = "press-marker-" + std::to_string(getpid());
    std::vector<catalogue::DockItem> items = test::make_items(2);
    items[1].exec = std::string(LINGER_PATH) + " " + marker;
    DockState s = dock::initial_state(std::move(items), 48, 1.67f, true);

    sys::ScopeLauncher launcher(std::nullopt);
    test::StderrCapture capture;
    // Aims at the centre of the second icon: 14 of padding, 48 for the first icon, a gap of 6 and
    // half of 48 make 92 from the margin.
    app::carry_out(dock::update(s, moved(s.margin + 92, 20)), s, launcher);
    for (int i = 0; i < 3; ++i) {
        app::carry_out(dock::update(s, pressed(ui::Button::primary)), s, launcher);
    }
    const std::string line = "quorvel: launching " + std::string(LINGER_PATH) + " " + marker + "\n";
    EXPECT_EQ(capture.text(), line + line + line);

    std::vector<pid_t> started;
    // The processes may show up some time after the launch, so this polls. The list is emptied on
    // each attempt, or the same child would be counted again.
    EXPECT_TRUE(test::wait_until([&] {
        started.clear();
        for (pid_t pid : test::children()) {
            const auto args = test::cmdline(pid);
            if (args.size() == 2 && args[1] == marker) started.push_back(pid);
        }
        return started.size() == 3;
    }));
    for (pid_t pid : started) kill(pid, SIGKILL);
    // The next test expects children() to be empty when no terminal is found, so the killed
    // processes must be gone first.
    EXPECT_TRUE(test::wait_until([] { return test::children().empty(); }));
}

// An item whose entry asks for a terminal starts in x-terminal-emulator where
// that is on PATH, else in xterm; with neither, nothing starts and one line
// says why.
TEST(CarryOut, TerminalEntriesStartInATerminal) {
    test::TempTree tree;
    const std::string marker = "terminal-marker-" + std::to_string(getpid());
    // Copied into a string, because the setenv calls below may invalidate what getenv returned.
    const std::string old_path = std::getenv("PATH");
    struct Case {
        std::vector<std::string> terminals;  // on PATH, each running linger
        std::optional<std::string> started;  // the terminal started
    };
    const Case cases[] = {
        {{"x-terminal-emulator", "xterm"}, "x-terminal-emulator"},
        {{"xterm"}, "xterm"},
        {{}, std::nullopt},
    };
    for (const Case& c : cases) {
        // The number of terminals, 2, 1 or 0, names the directory, so a new case needs a different
        // number to get a directory of its own.
        const std::string bin = tree.make_dir("bin-" + std::to_string(c.terminals.size()));
        for (const std::string& terminal : c.terminals)
            tree.link(bin.substr(tree.path().size() + 1) + "/" + terminal, LINGER_PATH);
        // PATH holds nothing but this directory, so a terminal installed on the machine cannot be
        // picked.
        setenv("PATH", bin.c_str(), 1);

        std::vector<catalogue::DockItem> items = test::make_items(1);
        items[0].name = "Htop";
        items[0].exec = std::string(LINGER_PATH) + " " + marker;
        items[0].terminal = true;
        DockState s = dock::initial_state(std::move(items), 48, 1.67f, true);
        sys::ScopeLauncher launcher(std::nullopt);
        test::StderrCapture capture;
        app::carry_out(dock::update(s, moved(s.margin + 38, 20)), s, launcher);
        app::carry_out(dock::update(s, pressed(ui::Button::primary)), s, launcher);
        const std::string lines = capture.text();
        // Restored before the checks, since a failed ASSERT leaves the test at once and PATH
        // belongs to the whole process.
        setenv("PATH", old_path.c_str(), 1);

        if (!c.started) {
            EXPECT_EQ(lines, "quorvel: no terminal found to run Htop\n");
            EXPECT_TRUE(test::children().empty());
            continue;
        }
        const std::string command = *c.started + " -e " + LINGER_PATH + " " + marker;
        EXPECT_EQ(lines, "quorvel: launching " + command + "\n");
        std::vector<pid_t> started;
        EXPECT_TRUE(test::wait_until([&] {
            started = test::children();
            return started.size() == 1 && test::lingering(started[0]);
        }));
        ASSERT_EQ(started.size(), 1u);
        // The link runs linger under the terminal's name, so its arguments are just what a
        // terminal would be given: -e, then the command split into words.
        EXPECT_EQ(test::cmdline(started[0]),
                  (std::vector<std::string>{*c.started, "-e", LINGER_PATH, marker}));
        kill(started[0], SIGKILL);
        EXPECT_TRUE(test::wait_until([] { return test::children().empty(); }));
    }
}

}  // namespace

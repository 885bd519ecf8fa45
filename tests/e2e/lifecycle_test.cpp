// The installed program's life from outside: its command line, the signals
// that end it, and one dock per display.

// Before Xlib, whose macros (None, Bool) would break it.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "dock_run.hpp"
#include "proc.hpp"
#include "temp_tree.hpp"
#include "x_session.hpp"

namespace {

namespace fs = std::filesystem;
using e2e::DockRun;
using e2e::XSession;

using e2e::Outcome;

// Runs the dock with the arguments, HOME in the tree and no display at all.
Outcome run_quorvel(const test::TempTree& tree, const std::vector<std::string>& arguments) {
    // The program's path goes in as argv[0], so callers pass only the options they want to try.
    std::vector<std::string> argv = {QUORVEL_PATH};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return e2e::run_to_end(
        argv,
        {{"HOME", tree.path("home")}, {"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}},
        tree.path());
}

// Each case is a run of its own, compared on status and on both streams: what was asked for goes
// to standard output with status 0, a usage error goes to standard error with status 2.
TEST(CommandLine, OptionsAndTheirStreams) {
    struct Case {
        std::vector<std::string> arguments;
        int status;
        // Only the beginning of standard output is compared, as the help text goes on after its
        // usage line. An empty string stands for no output at all, not for any output.
        std::string out_start;
        // Unlike out_start, this is the whole text expected on standard error.
        std::string err;
    };
    // Messages name an option by its long form whichever was typed: "--check -V" is reported as
    // '--check' and '--version'. The same option given twice has a message of its own, apart from
    // the one for two options that exclude each other.
    const std::vector<Case> cases = {
        {{"--help"}, 0, "Usage: quorvel [--config FILE] [--check | --help | --version]\n", ""},
        {{"--version"}, 0, "quorvel " QUORVEL_VERSION "\n", ""},
        {{"--bogus"}, 2, "", "quorvel: unknown option '--bogus'\nquorvel: try 'quorvel --help'\n"},
        {{"--help", "--version"},
         2,
         "",
         "quorvel: options '--help' and '--version' cannot be combined\n"
         "quorvel: try 'quorvel --help'\n"},
        {{"--check", "-V"},
         2,
         "",
         "quorvel: options '--check' and '--version' cannot be combined\n"
         "quorvel: try 'quorvel --help'\n"},
        {{"-h"}, 0, "Usage: quorvel [--config FILE] [--check | --help | --version]\n", ""},
        {{"-V"}, 0, "quorvel " QUORVEL_VERSION "\n", ""},
        {{"--check", "--check"},
         2,
         "",
         "quorvel: option '--check' given twice\nquorvel: try 'quorvel --help'\n"},
    };
    for (const Case& c : cases) {
        test::TempTree tree;
        const Outcome outcome = run_quorvel(tree, c.arguments);
        const std::string shown = testing::PrintToString(c.arguments);
        EXPECT_EQ(outcome.status, c.status) << shown;
        EXPECT_TRUE(outcome.out.starts_with(c.out_start)) << shown << ": " << outcome.out;
        // starts_with("") holds for any string, so without this check a usage error that also
        // printed to standard output would pass.
        if (c.out_start.empty()) {
            EXPECT_EQ(outcome.out, "") << shown;
        }
        EXPECT_EQ(outcome.err, c.err) << shown;
    }
    // The table compares only how the output starts, so one more run makes sure that the version
    // line is all there is.
    test::TempTree tree;
    EXPECT_EQ(run_quorvel(tree, {"--version"}).out, "quorvel " QUORVEL_VERSION "\n");
}

// Every item as start-up would make it, without a display; an icon file
// that the dock could not decode is said to show the placeholder.
TEST(CommandLine, CheckListsTheItems) {
    test::TempTree tree;
    const std::string icon = tree.path("icons/viewer.png");
    fs::create_directories(tree.path("icons"));
    e2e::write_icon(icon, 48, 0x336699);
    // The file exists but holds text, so the item keeps its path in the listing with a note after
    // it. An item without any icon lists the bare word "placeholder" instead.
    const std::string broken = tree.write("icons/broken.png", "not a picture\n");
    // The field code %U in Exec is for files handed over by a launcher; the listing is expected to
    // show the command without it, as plain "viewer".
    const std::string desktop = tree.write(
        "apps/viewer.desktop", "[Desktop Entry]\nName=Viewer\nExec=viewer %U\nIcon=" + icon + "\n");
    // Four entries give three items. The second has neither desktop nor exec and is left out, so
    // "item" numbers count what is kept while "app 2" counts entries in the file: the fourth entry
    // becomes item 3. That entry has no name either and is listed under its command, "broken".
    const std::string config = tree.write("home/.config/quorvel/dock.toml",
                                          "[[app]]\ndesktop = \"" + desktop +
                                              "\"\n[[app]]\nname = \"nothing\"\n"
                                              "[[app]]\nname = \"Terminal\"\nexec = \"xterm -fa "
                                              "Monospace\"\n[[app]]\nexec = \"broken\"\nicon = \"" +
                                              broken + "\"\n");
    const Outcome outcome = run_quorvel(tree, {"--check"});
    EXPECT_EQ(outcome.status, 0);
    // The whole listing is compared, so a change to its wording, order or indentation has to be
    // made here too. The window is 272 wide for three items, against 110 for the single one in
    // CheckTheFileGiven, at the same height.
    EXPECT_EQ(outcome.out, "configuration: " + config +
                               "\n"
                               "item 1: Viewer\n"
                               "  command: viewer\n"
                               "  icon: " +
                               icon +
                               "\n"
                               "item 2: Terminal\n"
                               "  command: xterm -fa Monospace\n"
                               "  icon: placeholder\n"
                               "item 3: broken\n"
                               "  command: broken\n"
                               "  icon: " +
                               broken +
                               " (cannot be decoded, so the placeholder is shown)\n"
                               "left out: app 2 (nothing): neither desktop nor exec given\n"
                               "window: 272 x 147 px\n");
    // A skipped entry is warned about on standard error but leaves the status at 0, since other
    // items remain.
    EXPECT_EQ(outcome.err, "quorvel: app entry without desktop or exec, skipping\n");
}

// The built-in configuration finds its two applications by the names
// distributions give them; a user's dock.toml gets exactly what it names.
TEST(CommandLine, BuiltInConfigurationUnderTheDistributionsNames) {
    // The expected results hold only where neither application is installed under one of these
    // names, so on other machines the test is skipped rather than failed.
    for (const char* own : {"firefox.desktop", "firefox-esr.desktop", "xterm.desktop"}) {
        if (fs::exists(fs::path("/usr/share/applications") / own)) {
            GTEST_SKIP() << "this machine has " << own;
        }
    }
    // Item 2 below comes from this file of the machine itself, not from the tree, so a missing
    // xterm package stops the test here with a hint.
    ASSERT_TRUE(fs::exists("/usr/share/applications/debian-xterm.desktop"))
        << "scripts/install-deps installs xterm";
    test::TempTree tree;
    tree.write("data/applications/org.mozilla.firefox.desktop",
               "[Desktop Entry]\nName=Firefox Flatpak\nExec=flatpak run org.mozilla.firefox\n");
    // run_quorvel leaves the XDG data variables alone, so this test passes its own set.
    // XDG_DATA_HOME leads to the Flatpak entry in the tree; with XDG_DATA_DIRS unset the standard
    // default applies, which includes /usr/share, where the xterm entry lies.
    const std::map<std::string, std::optional<std::string>> environment = {
        {"HOME", tree.path("home")},
        {"XDG_DATA_HOME", tree.path("data")},
        {"XDG_DATA_DIRS", std::nullopt},
        {"DISPLAY", std::nullopt},
        {"WAYLAND_DISPLAY", std::nullopt}};
    // This run has to come before dock.toml is written below, or the built-in configuration would
    // not be used.
    const Outcome built_in = e2e::run_to_end({QUORVEL_PATH, "--check"}, environment, tree.path());
    EXPECT_EQ(built_in.status, 0) << built_in.err;
    EXPECT_TRUE(
        built_in.out.starts_with("configuration: built-in\n"
                                 "item 1: Firefox Flatpak\n"
                                 "  command: flatpak run org.mozilla.firefox\n"))
        << built_in.out;
    EXPECT_NE(built_in.out.find("item 2: XTerm\n  command: xterm"), std::string::npos)
        << built_in.out;

    // The Flatpak entry is still in the tree, so a search under other names would find it; the
    // test expects "firefox.desktop" to be reported as not found all the same. The second entry
    // leaves the dock an item to show.
    tree.write("home/.config/quorvel/dock.toml",
               "[[app]]\ndesktop = \"firefox.desktop\"\n[[app]]\nexec = \"x\"\n");
    const Outcome own = e2e::run_to_end({QUORVEL_PATH, "--check"}, environment, tree.path());
    EXPECT_NE(own.out.find("left out: app 1 (firefox.desktop): desktop entry not found"),
              std::string::npos)
        << own.out;
}

// --config reads the file given instead of dock.toml.
TEST(CommandLine, CheckTheFileGiven) {
    // Both files are valid and differ in their command, so the listing tells which one was read:
    // "other" for the given file, "mine" for dock.toml.
    test::TempTree tree;
    tree.write("home/.config/quorvel/dock.toml", "[[app]]\nexec = \"mine\"\n");
    const std::string given = tree.write("other.toml", "[[app]]\nexec = \"other\"\n");
    const Outcome outcome = run_quorvel(tree, {"--config", given, "--check"});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, "configuration: " + given +
                               "\nitem 1: other\n  command: other\n  icon: placeholder\n"
                               "window: 110 x 147 px\n");
    // The working directory belongs to the whole test process, so it is put back right after the
    // run, before anything is compared. The outputs must be equal down to their first line, so the
    // relative name has to be listed with the same full path as in the first run.
    const fs::path working_directory = fs::current_path();
    fs::current_path(tree.path());
    const Outcome relative = run_quorvel(tree, {"--check", "--config=other.toml"});
    fs::current_path(working_directory);
    EXPECT_EQ(relative.out, outcome.out) << "a relative path is taken from the working directory";
    const Outcome missing = run_quorvel(tree, {"--config"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.err,
              "quorvel: option '--config' needs a file\nquorvel: try 'quorvel --help'\n");
}

// --check has to end with status 1 in each of these cases, though the listing is still printed and
// the reason may stand on either stream.
TEST(CommandLine, CheckFailsWhenTheDockWouldNot) {
    struct Case {
        std::string toml;
        std::string out_start;
        std::string err_start;
    };
    const std::string config_line = "configuration: ";
    // The first two files cannot be used, one for a fractional icon_size and one for a byte that
    // UTF-8 does not allow, and the listing falls back to the built-in configuration. The third is
    // read but has no items. The last has an item, but an infinite max_scale leaves no possible
    // window size.
    const std::vector<Case> cases = {
        {"icon_size = 1.5\n", "configuration: built-in (", "quorvel: config parse error: "},
        {"\xff", "configuration: built-in (", "quorvel: config read error: "},
        {"icon_size = 48\n", config_line, "quorvel: no dock items configured\n"},
        {"max_scale = inf\n[[app]]\nexec = \"x\"\n", config_line, ""},
    };
    for (const Case& c : cases) {
        test::TempTree tree;
        tree.write("home/.config/quorvel/dock.toml", c.toml);
        const Outcome outcome = run_quorvel(tree, {"--check"});
        EXPECT_EQ(outcome.status, 1) << c.toml;
        EXPECT_TRUE(outcome.out.starts_with(c.out_start)) << outcome.out;
        EXPECT_TRUE(outcome.err.starts_with(c.err_start)) << outcome.err;
        // An empty err_start marks the case whose reason is on standard output, as the last line
        // of the listing. The check above passes for any text when the prefix is empty, so silence
        // on standard error is checked here.
        if (c.err_start.empty()) {
            EXPECT_EQ(outcome.err, "");
            EXPECT_TRUE(
                outcome.out.ends_with("window: no window can hold the dock with max_scale = "
                                      "inf; the dock would not start\n"))
                << outcome.out;
        }
    }
}

// A dock with one item whose press starts a lingering program; returns the
// program's pid once it runs.
pid_t start_and_launch(const XSession& x, DockRun& run, const std::string& marker) {
    const Window window = run.start_and_wait(x);
    const auto g = x.geometry(window);
    // The one icon is at the window's centre, above the panel's bottom padding.
    x.move_pointer(g.x + g.width / 2, g.y + g.height - 40);
    x.click(1);
    // Stays -1 if the program does not show up before wait_for gives up. Callers must check for
    // that before they pass the value to kill().
    pid_t started = -1;
    e2e::wait_for([&] {
        for (pid_t pid : test::children(run.process().pid)) {
            const auto args = test::cmdline(pid);
            // A child that has forked but not yet executed its program still carries the dock's
            // command line, so the marker as the one argument is what identifies the program.
            if (args.size() == 2 && args[1] == marker && test::lingering(pid)) started = pid;
        }
        return started > 0;
    });
    return started;
}

// The program is looked up while the dock still runs, because start_and_launch searches the dock's
// children; afterwards only the remembered pid leads to it.
TEST(Signals, EndTheDockLikeClosingItAndStartedProgramsLiveOn) {
    for (int signal : {SIGTERM, SIGINT}) {
        XSession x(1280, 800);
        test::TempTree icons;
        // The signal number keeps the two rounds apart: for SIGTERM, which is 15 on Linux, the
        // marker is "e2e-signal-15".
        const std::string marker = "e2e-signal-" + std::to_string(signal);
        DockRun run(
            e2e::items_toml(icons.path(), {{"Lingerer", LINGER_PATH " " + marker, 0xFF0000}}));
        const pid_t started = start_and_launch(x, run, marker);
        // This has to stop the test, not just record a failure: kill() with pid -1 signals every
        // process the user may signal, and the SIGKILL below would do just that.
        ASSERT_GT(started, 0) << run.stderr_text();

        kill(run.process().pid, signal);
        // Status 0 stands for an orderly exit, as when the dock is closed, rather than death by
        // the signal.
        EXPECT_EQ(run.process().wait_exit(), 0) << strsignal(signal);
        // A process that has ended but was not yet reaped still has its entry in /proc, in state
        // "Z", so finding the entry is not enough.
        EXPECT_TRUE(test::lingering(started) && test::stat_fields(started).at(0) != "Z")
            << "the started program ended with the dock";
        // The program is meant to outlive the dock, so nothing but the test ends it.
        kill(started, SIGKILL);
        EXPECT_EQ(run.stderr_text(), "quorvel: launching " LINGER_PATH " " + marker + "\n");
    }
}

TEST(OneDockPerDisplay, SecondDockGoesAwayFirstKeepsItsWindow) {
    test::TempTree runtime;
    // A runtime directory of the test's own keeps its locks apart from those of a dock in the
    // session that runs the tests.
    const std::map<std::string, std::optional<std::string>> env = {
        {"XDG_RUNTIME_DIR", runtime.path()}};
    test::TempTree icons;
    const std::string toml = e2e::items_toml(icons.path(), {{"A", LINGER_PATH, 0x00FF00}});
    // Declared before the docks, so that it is destroyed after them and the server outlives its
    // clients.
    XSession x(1280, 800);
    DockRun first(toml);
    const Window window = first.start_and_wait(x, env);

    // The same display under other names is the same display.
    for (const std::string& name :
         {x.display_name(), "unix/" + x.display_name(), x.display_name() + ".0"}) {
        std::map<std::string, std::optional<std::string>> named = env;
        named["DISPLAY"] = name;
        DockRun second(toml);
        second.start(x, named);
        // Finding another dock is not an error: the second one exits with 0 after its message,
        // where a display that cannot be opened gives 1.
        EXPECT_EQ(second.process().wait_exit(), 0) << name;
        EXPECT_EQ(second.stderr_text(), "quorvel: already running on this display\n") << name;
        EXPECT_TRUE(first.process().running());
        EXPECT_EQ(x.find_dock(), window);
    }

    // Another display is another dock, with the same runtime directory.
    XSession y(1280, 800);
    // The first dock still holds its lock at this point, so a lock that covered the directory
    // rather than the display would turn this one away.
    DockRun elsewhere(toml);
    elsewhere.start_and_wait(y, env);
    EXPECT_EQ(elsewhere.stderr_text(), "");

    // The lock goes with its holder, even one that had no chance to let go.
    first.process().kill_now();
    DockRun third(toml);
    third.start_and_wait(x, env);
    EXPECT_EQ(third.stderr_text(), "");
    EXPECT_TRUE(third.process().running());
}

// A display that cannot be opened leaves no lock file behind, wherever the
// lock files would go.
TEST(OneDockPerDisplay, NoLockFileForADisplayThatCannotBeOpened) {
    test::TempTree tree;
    // Starts out empty and is used for nothing but locks, so any file found in it later was left
    // by the dock.
    const std::string runtime = tree.make_dir("run");
    // A display number that no X server has.
    int number = 4000;
    // Either a socket or a lock file marks a number as taken, so the search moves on until both
    // are absent.
    while (fs::exists("/tmp/.X11-unix/X" + std::to_string(number)) ||
           fs::exists("/tmp/.X" + std::to_string(number) + "-lock")) {
        ++number;
    }
    const std::string display = ":" + std::to_string(number);
    // Where the lock would go without XDG_RUNTIME_DIR: a directory in /tmp named after the
    // effective user id.
    const std::string shared = "/tmp/quorvel-" + std::to_string(geteuid());
    struct Case {
        std::map<std::string, std::optional<std::string>> env;
        // The lock file the dock would take on that display.
        std::string lock;
    };
    // The first two cases name one display in two ways and so share a lock name, without "unix/"
    // and ".0". The Wayland case has no lock path to look for and relies on the check of the
    // directory alone.
    const std::vector<Case> cases = {
        {{{"DISPLAY", display}, {"XDG_RUNTIME_DIR", runtime}},
         runtime + "/quorvel-" + display + ".lock"},
        {{{"DISPLAY", "unix/" + display + ".0"}, {"XDG_RUNTIME_DIR", runtime}},
         runtime + "/quorvel-" + display + ".lock"},
        {{{"DISPLAY", display}, {"XDG_RUNTIME_DIR", std::nullopt}},
         shared + "/quorvel-" + display + ".lock"},
        {{{"WAYLAND_DISPLAY", "wayland-none"},
          {"GDK_BACKEND", "wayland"},
          {"XDG_RUNTIME_DIR", runtime}},
         ""},
    };
    test::TempTree icons;
    const std::string toml = e2e::items_toml(icons.path(), {{"A", LINGER_PATH, 0x00FF00}});
    for (const Case& c : cases) {
        DockRun run(toml);
        run.start(c.env);
        EXPECT_EQ(run.process().wait_exit(), 1) << run.stderr_text();
        EXPECT_TRUE(run.stderr_text().starts_with("quorvel: ")) << run.stderr_text();
        // Checked in each case, but it says nothing about the case without XDG_RUNTIME_DIR, whose
        // lock would go to the shared directory; the check of c.lock covers that one.
        EXPECT_TRUE(fs::is_empty(runtime)) << run.stderr_text();
        if (!c.lock.empty()) {
            EXPECT_FALSE(fs::exists(c.lock)) << c.lock;
        }
    }
}

}  // namespace

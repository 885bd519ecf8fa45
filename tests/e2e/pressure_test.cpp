// The real dock launching under pressure, driven by real pointer presses. A
// thousand presses on an icon whose program exits at once, or whose program
// cannot be run at all, leave no zombie, no extra descriptor and no growth of
// memory in the dock; a standard error that is closed or a pipe nobody reads
// does not keep the dock from launching and drawing.

// Before Xlib, whose macros (None, Bool) would break it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "dock_run.hpp"
#include "proc.hpp"
#include "x_session.hpp"

namespace {

namespace fs = std::filesystem;
using e2e::DockRun;
using e2e::XSession;

constexpr uint32_t kRed = 0xFF0000;
constexpr int kWarmUp = 100;
constexpr int kPresses = 1000;

// Resident memory may move by a few pages between two looks; a leak of a
// kilobyte per press would pass this.
constexpr long kGrowthBoundKb = 1024;

// One item of 48 at the default max_scale: a window 110 wide, its icon
// centred in it.
std::string one_item(const fs::path& dir, const std::string& exec) {
    const fs::path icon = dir / "red.png";
    e2e::write_icon(icon, 48, kRed);
    return "[[app]]\nname = \"App\"\nexec = \"" + exec + "\"\nicon = \"" + icon.string() + "\"\n";
}

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

struct Footprint {
    size_t descriptors;
    long resident_kb;
};

// Presses the primary button over the icon n times, then waits until no
// process the dock started is left, running or not. The presses go in small
// batches, each waited for until the dock has written the line that ends each
// of its launches: pressed faster than the dock takes them, the events pile up
// in the X library's queue, whose memory is kept for reuse, and the growth
// measured would be that backlog rather than anything the launches keep.
Footprint press_and_settle(const XSession& x, DockRun& run, int n, const std::string& line) {
    constexpr int kBatch = 10;
    const size_t lines_before = count(run.stderr_text(), line);
    for (int done = 0; done < n;) {
        const int batch = std::min(kBatch, n - done);
        for (int i = 0; i < batch; ++i) x.click(1);
        done += batch;
        const size_t expected = lines_before + static_cast<size_t>(done);
        if (!e2e::wait_for([&] { return count(run.stderr_text(), line) == expected; })) {
            ADD_FAILURE() << count(run.stderr_text(), line) << " lines of " << expected;
            break;
        }
    }
    const pid_t dock = run.process().pid;
    EXPECT_TRUE(e2e::wait_for([&] { return test::children(dock).empty(); }))
        << test::children(dock).size() << " started processes left";
    return {test::open_descriptors(dock), test::status_kb(dock, "VmRSS")};
}

void launch_repeatedly(const std::string& exec, const std::string& line) {
    XSession x(1920, 1080);
    const fs::path dir =
        fs::temp_directory_path() / ("quorvel-pressure." + std::to_string(getpid()));
    fs::create_directories(dir);
    DockRun run(one_item(dir, exec));
    const Window window = run.start_and_wait(x);
    const auto g = x.geometry(window);
    x.move_pointer(g.x + g.width / 2, g.y + g.height - 30);

    // The first launches load what every later one reuses.
    const Footprint before = press_and_settle(x, run, kWarmUp, line);
    const Footprint after = press_and_settle(x, run, kPresses, line);
    testing::Test::RecordProperty("descriptors_before", static_cast<int>(before.descriptors));
    testing::Test::RecordProperty("descriptors_after", static_cast<int>(after.descriptors));
    testing::Test::RecordProperty("resident_kb_before", static_cast<int>(before.resident_kb));
    testing::Test::RecordProperty("resident_kb_after", static_cast<int>(after.resident_kb));
    // While a started program runs, GLib holds a descriptor (a pidfd) to
    // learn of its end, and closes it just after collecting the exit status:
    // give the last one a moment.
    size_t descriptors = after.descriptors;
    EXPECT_TRUE(e2e::wait_for([&] {
        descriptors = test::open_descriptors(run.process().pid);
        return descriptors <= before.descriptors;
    })) << descriptors
        << " descriptors, " << before.descriptors << " before";
    EXPECT_LT(after.resident_kb - before.resident_kb, kGrowthBoundKb)
        << before.resident_kb << " kB before, " << after.resident_kb << " kB after";
    EXPECT_EQ(count(run.stderr_text(), "quorvel: launching"), size_t{kWarmUp + kPresses});
    EXPECT_TRUE(run.process().running());
    fs::remove_all(dir);
}

TEST(LaunchUnderPressure, ProgramThatExitsAtOnce) {
    launch_repeatedly(LINGER_PATH " exit", "quorvel: launching " LINGER_PATH " exit\n");
}

TEST(LaunchUnderPressure, ProgramThatCannotBeRun) {
    launch_repeatedly("quorvel-no-such-program --flag",
                      "quorvel: failed to launch quorvel-no-such-program --flag: "
                      "No such file or directory (os error 2)\n");
}

// Starts the dock of run through a shell that first gives it the standard
// error a session or a terminal might leave it with.
e2e::Process start_with_stderr(const DockRun& run, const XSession& x,
                               const std::string& redirection) {
    return e2e::spawn({"/bin/sh", "-c", "exec \"$0\" " + redirection, QUORVEL_PATH},
                      {{"HOME", (run.dir() / "home").string()},
                       {"DISPLAY", x.display_name()},
                       {"WAYLAND_DISPLAY", std::nullopt},
                       {"GDK_BACKEND", std::nullopt},
                       {"GDK_SCALE", std::nullopt},
                       {"G_DEBUG", "fatal-warnings"}},
                      "/dev/null");
}

int column_run(const e2e::Picture& picture, int x, uint32_t rgb) {
    int n = 0;
    for (int y = 0; y < picture.height; ++y) n += picture.at(x, y) == rgb;
    return n;
}

TEST(LaunchUnderPressure, ClosedOrUnreadStandardError) {
    struct Case {
        const char* what;
        bool closed;  // else a pipe whose reader goes away
    };
    const Case cases[] = {{"closed", true}, {"a pipe without a reader", false}};
    XSession x(1920, 1080);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path dir =
            fs::temp_directory_path() / ("quorvel-stderr." + std::to_string(getpid()));
        fs::create_directories(dir);
        const std::string marker = "e2e-stderr-" + std::to_string(getpid());
        DockRun run(one_item(dir, LINGER_PATH " " + marker));

        // A FIFO is a pipe with a name: opened here for reading first, so
        // that the shell's open for writing does not wait, and closed as
        // soon as the dock runs.
        const fs::path fifo = dir / "stderr.fifo";
        int reader = -1;
        if (!c.closed) {
            ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
            reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
            ASSERT_GE(reader, 0);
        }
        e2e::Process dock = start_with_stderr(run, x, c.closed ? "2>&-" : "2>" + fifo.string());
        std::optional<Window> window;
        EXPECT_TRUE(e2e::wait_for([&] { return (window = x.find_dock()).has_value(); }));
        if (reader >= 0) close(reader);
        if (!window) {
            dock.kill_now();
            continue;
        }
        const std::string stderr_target =
            fs::read_symlink("/proc/" + std::to_string(dock.pid) + "/fd/2").string();
        if (c.closed) {
            EXPECT_EQ(stderr_target, "/dev/null") << "the closed stream is given /dev/null";
        } else {
            EXPECT_EQ(stderr_target, fifo.string());
        }

        // It responds: the icon grows under the pointer, and every press
        // starts the program although no launch line reaches anyone.
        const auto g = x.geometry(*window);
        x.move_pointer(g.x + g.width / 2, g.y + g.height - 30);
        EXPECT_TRUE(e2e::wait_for([&] {
            return column_run(x.capture(g.x, g.y, g.width, g.height), g.width / 2, kRed) > 48;
        }));
        for (int i = 0; i < 3; ++i) x.click(1);
        std::vector<pid_t> started;
        EXPECT_TRUE(e2e::wait_for([&] {
            started.clear();
            for (pid_t pid : test::children(dock.pid)) {
                const auto args = test::cmdline(pid);
                if (args.size() == 2 && args[1] == marker) started.push_back(pid);
            }
            return started.size() == 3;
        }));
        EXPECT_TRUE(dock.running());
        for (pid_t pid : started) kill(pid, SIGKILL);
        dock.kill_now();
        fs::remove_all(dir);
    }
}

}  // namespace

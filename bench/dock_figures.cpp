// Figures of the running dock on a test X server, side by side with the
// goals: start-up to the window shown, memory, idle cost and the cost of
// pointer movement. With "soak", drives a long run of pointer movement and
// leave/enter cycles and samples the resident memory along the way.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "dock_run.hpp"
#include "x_session.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A value in kB from /proc/<pid>/status, such as "VmRSS".
long status_kb(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
    }
    return -1;
}

// CPU time (user + system) in seconds, and the context switches, so far.
struct Cost {
    double cpu_seconds;
    long switches;
};
Cost cost(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream rest(stat.substr(stat.rfind(')') + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::stol(field);
        if (i == 15) stime = std::stol(field);
    }
    const long ticks = sysconf(_SC_CLK_TCK);
    return {
        static_cast<double>(utime + stime) / static_cast<double>(ticks),
        status_kb(pid, "voluntary_ctxt_switches") + status_kb(pid, "nonvoluntary_ctxt_switches")};
}

std::string ten_items(const fs::path& dir) {
    std::string toml;
    for (int i = 0; i < 10; ++i) {
        const fs::path icon = dir / ("icon" + std::to_string(i) + ".png");
        e2e::write_icon(icon, 48, 0x204080u * static_cast<uint32_t>(i + 1) & 0xFFFFFFu);
        toml += "[[app]]\nname = \"Application " + std::to_string(i) +
                "\"\nexec = \"true\"\nicon = \"" + icon.string() + "\"\n";
    }
    return toml;
}

// Moves the pointer back and forth across the window, one pixel column per
// movement, and waits for each to reach the server.
void sweep(const e2e::XSession& x, const e2e::XSession::Geometry& g, int movements) {
    for (int i = 0; i < movements; ++i) {
        const int column = i % (2 * g.width);
        const int offset = column < g.width ? column : 2 * g.width - 1 - column;
        x.move_pointer(g.x + offset, g.y + g.height - 40);
    }
}

// Lets the dock finish what the last events asked for.
void settle() {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

// Milliseconds from starting the program to its window being viewable.
double startup_ms(const e2e::XSession& x, e2e::DockRun& run) {
    const auto started = Clock::now();
    run.start_and_wait(x);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    run.process().kill_now();
    return ms;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

int figures() {
    e2e::XSession x(1920, 1080);
    const fs::path icons =
        fs::temp_directory_path() / ("quorvel-figures." + std::to_string(getpid()));
    fs::create_directories(icons);
    const std::string toml = ten_items(icons);

    // The dock and a bare window of the toolkit, started in turns.
    std::vector<double> dock_ms, floor_ms;
    for (int i = 0; i < 9; ++i) {
        e2e::DockRun dock(toml);
        dock_ms.push_back(startup_ms(x, dock));
        e2e::DockRun floor(toml, TOOLKIT_FLOOR_PATH);
        floor_ms.push_back(startup_ms(x, floor));
    }

    e2e::DockRun run(toml);
    const Window window = run.start_and_wait(x);
    const auto g = x.geometry(window);
    const pid_t pid = run.process().pid;
    settle();

    const Cost before_idle = cost(pid);
    std::this_thread::sleep_for(std::chrono::seconds(10));
    const Cost after_idle = cost(pid);

    sweep(x, g, 1000);
    settle();
    const Cost after_moves = cost(pid);

    std::printf("%-44s %12s %s\n", "figure", "measured", "goal");
    std::printf("%-44s %9.1f ms %s\n", "start-up to the window shown, 10 items",
                median(dock_ms), "<= 100 ms (median of 9)");
    std::printf("%-44s %9.1f ms %s\n", "a bare toolkit window, the same way",
                median(floor_ms), "reported (median of 9)");
    std::printf("%-44s %9.2f    %s\n", "dock / bare toolkit window",
                median(dock_ms) / median(floor_ms), "<= 1.1");
    std::printf("%-44s %9ld kB %s\n", "private (anonymous) resident memory",
                status_kb(pid, "RssAnon"), "<= 10 MB");
    std::printf("%-44s %9ld kB %s\n", "total resident memory", status_kb(pid, "VmRSS"), "reported");
    std::printf("%-44s %9.2f s  %s\n", "CPU while idle for 10 s",
                after_idle.cpu_seconds - before_idle.cpu_seconds, "none");
    std::printf("%-44s %9ld    %s\n", "wake-ups (context switches) idle for 10 s",
                after_idle.switches - before_idle.switches, "none");
    std::printf("%-44s %9.2f s  %s\n", "CPU for 1000 pointer movements",
                after_moves.cpu_seconds - after_idle.cpu_seconds, "reported");
    fs::remove_all(icons);
    return 0;
}

int soak() {
    e2e::XSession x(1920, 1080);
    const fs::path icons = fs::temp_directory_path() / ("quorvel-soak." + std::to_string(getpid()));
    fs::create_directories(icons);
    e2e::DockRun run(ten_items(icons));
    const Window window = run.start_and_wait(x);
    const auto g = x.geometry(window);
    const pid_t pid = run.process().pid;
    settle();

    std::printf("%-32s %10s %10s %10s %10s\n", "after", "VmRSS kB", "RssAnon", "RssFile",
                "RssShmem");
    // Resident and private (anonymous) memory at the last sample.
    std::pair<long, long> last{0, 0};
    auto sample = [&](const std::string& when) {
        last = {status_kb(pid, "VmRSS"), status_kb(pid, "RssAnon")};
        std::printf("%-32s %10ld %10ld %10ld %10ld\n", when.c_str(), last.first, last.second,
                    status_kb(pid, "RssFile"), status_kb(pid, "RssShmem"));
        std::fflush(stdout);
    };
    // Pointer movements across the window, then leaving and entering again:
    // out to the root window, back onto the dock.
    auto drive = [&](int movements, int leaves) {
        sweep(x, g, movements);
        for (int i = 0; i < leaves; ++i) {
            x.move_pointer(10, 10);
            x.move_pointer(g.x + g.width / 2, g.y + g.height - 40);
        }
        settle();
    };
    sample("start");
    // What the dock loads once, on the first hover of each icon and the
    // first leave (the label's font and glyphs), is loaded by one sweep there
    // and back before the samples that are compared. The X shared memory
    // that drawing uses (RssShmem) reaches its working size in the first
    // round; private memory is what a leak would grow.
    drive(2 * g.width, 10);
    sample("warm-up: one sweep, 10 leaves");
    const std::pair<long, long> first = last;
    constexpr int kRounds = 10;
    for (int round = 1; round <= kRounds; ++round) {
        drive(100000 / kRounds, 1000 / kRounds);
        sample(std::to_string(round * 100000 / kRounds) + " moves, " +
               std::to_string(round * 1000 / kRounds) + " leaves");
    }
    std::printf("from the warm-up to the end: resident %+ld kB, private %+ld kB\n",
                last.first - first.first, last.second - first.second);
    fs::remove_all(icons);
    return run.process().running() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "soak") return soak();
    return figures();
}

// Figures of the running dock on a test X server, side by side with the
// goals: start-up to the window shown, memory, idle cost, and what a pointer
// sweep across the icons costs the dock, the X server and a compositing
// manager, with the repaints the X server saw. With "soak", drives a long
// run of pointer movement and leave/enter cycles and samples the resident
// memory along the way; with "running", only the figures of the dock
// following running apps; with "hide", only those of a dock that hides;
// with "rows", only what the sweep costs against the row's length and
// against the output's scale on sway; with "startup", only the start-up,
// memory and idle figures; with "sweep", only the pointer sweep with and
// without a compositing manager; with "docks", only what each dock on
// another monitor adds. These four measure this build's dock or the program
// given after the section's name.

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xfixes.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "dock_run.hpp"
#include "sway.hpp"
#include "virtual_pointer.hpp"
#include "x_session.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A value in kB from a file of /proc/<pid> of "Field: value" lines.
long proc_kb(pid_t pid, const std::string& file, const std::string& field) {
    std::ifstream lines("/proc/" + std::to_string(pid) + "/" + file);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
    }
    return -1;
}

// A value in kB from /proc/<pid>/status, such as "VmRSS".
long status_kb(pid_t pid, const std::string& field) {
    return proc_kb(pid, "status", field);
}

// A value in kB from /proc/<pid>/smaps_rollup, such as "Pss": each page
// the process shares with others counted in part, one share per process.
long rollup_kb(pid_t pid, const std::string& field) {
    return proc_kb(pid, "smaps_rollup", field);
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

// count launchers with 48-pixel PNG icons written into dir.
std::string launchers(const fs::path& dir, int count) {
    std::string toml;
    for (int i = 0; i < count; ++i) {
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

// The sweep is the one of peerbench's bench.sh, which measures the dock
// beside other docks, so that the figures compare: six launchers with
// 48-pixel icons magnified up to 1.75, the pointer across them and back.
constexpr int kSweepMoves = 1000;
constexpr int kSweepStep = 4;
constexpr auto kSweepInterval = std::chrono::milliseconds(8);

// What the X server saw of the dock window's repaints.
struct Repaints {
    long count = 0;
    double pixels = 0.0;
};

// Watches the window's damage on a connection of its own, in a thread, until
// stopped: an XDamage object reporting non-empty, each DamageNotify one
// repaint, the damage then subtracted and the area of its rectangles added
// up. Ready once the damage object exists on the server.
class DamageWatch {
  public:
    DamageWatch(const std::string& display_name, Window window) {
        std::promise<void> ready;
        std::future<void> created = ready.get_future();
        thread_ = std::jthread(
            [this, display_name, window, ready = std::move(ready)](std::stop_token stop) mutable {
                watch(stop, display_name, window, ready);
            });
        created.get();
    }

    Repaints stop() {
        thread_.request_stop();
        thread_.join();
        return seen_;
    }

  private:
    void watch(const std::stop_token& stop, const std::string& display_name, Window window,
               std::promise<void>& ready) {
        Display* display = XOpenDisplay(display_name.c_str());
        int damage_event = 0, damage_error = 0, fixes_event = 0, fixes_error = 0;
        if (!display || !XDamageQueryExtension(display, &damage_event, &damage_error) ||
            !XFixesQueryExtension(display, &fixes_event, &fixes_error)) {
            if (display) XCloseDisplay(display);
            ready.set_exception(std::make_exception_ptr(
                std::runtime_error("no XDamage and XFixes on " + display_name)));
            return;
        }
        const Damage damage = XDamageCreate(display, window, XDamageReportNonEmpty);
        const XserverRegion parts = XFixesCreateRegion(display, nullptr, 0);
        XSync(display, False);
        ready.set_value();
        while (!stop.stop_requested()) {
            while (XPending(display)) {
                XEvent event;
                XNextEvent(display, &event);
                if (event.type != damage_event + XDamageNotify) continue;
                ++seen_.count;
                XDamageSubtract(display, damage, None, parts);
                int n = 0;
                XRectangle* rectangles = XFixesFetchRegion(display, parts, &n);
                for (int i = 0; i < n; ++i) {
                    seen_.pixels += static_cast<double>(rectangles[i].width) * rectangles[i].height;
                }
                if (rectangles) XFree(rectangles);
            }
            pollfd connection{ConnectionNumber(display), POLLIN, 0};
            poll(&connection, 1, 20);
        }
        XFixesDestroyRegion(display, parts);
        XDamageDestroy(display, damage);
        XCloseDisplay(display);
    }

    Repaints seen_;
    std::jthread thread_;
};

// The box of what the dock draws at rest, on the screen: every pixel of the
// window unlike the one at its top-left corner, where nothing is drawn while
// no label shows and the desktop behind shows through. Found in a screenshot,
// as peerbench finds the ends of its sweep, rather than from the layout's
// sizes: nothing here then depends on how the dock lays out its panel.
e2e::XSession::Geometry drawn_box(const e2e::XSession& x, const e2e::XSession::Geometry& g) {
    const e2e::Picture shot = x.capture(g.x, g.y, g.width, g.height);
    const uint32_t empty = shot.at(0, 0);
    // Channels within 8 of the desktop's count as the desktop, as peerbench's
    // 3 % tolerance does.
    auto drawn = [&](uint32_t pixel) {
        for (int shift : {0, 8, 16}) {
            if (std::abs(static_cast<int>((pixel >> shift) & 0xFF) -
                         static_cast<int>((empty >> shift) & 0xFF)) > 8) {
                return true;
            }
        }
        return false;
    };
    int left = g.width, right = -1, top = g.height, bottom = -1;
    for (int row = 0; row < g.height; ++row) {
        for (int column = 0; column < g.width; ++column) {
            if (!drawn(shot.at(column, row))) continue;
            left = std::min(left, column);
            right = std::max(right, column);
            top = std::min(top, row);
            bottom = std::max(bottom, row);
        }
    }
    if (right < 0) throw std::runtime_error("nothing drawn in the dock window");
    return {g.x + left, g.y + top, right - left + 1, bottom - top + 1};
}

// kSweepMoves moves of kSweepStep pixels along the row y, bouncing between
// left and right, kSweepInterval apart: a real mouse reporting at 125 Hz.
// The moves keep to a fixed schedule, so the round trip of each move (the
// pointer waits for the server) does not stretch the interval.
void mouse_sweep(const std::function<void(int, int)>& move_pointer, int left, int right, int y) {
    auto due = Clock::now();
    int at = left;
    int step = kSweepStep;
    for (int i = 0; i < kSweepMoves; ++i) {
        at += step;
        if (at >= right) {
            at = right;
            step = -kSweepStep;
        } else if (at <= left) {
            at = left;
            step = kSweepStep;
        }
        move_pointer(at, y);
        due += kSweepInterval;
        std::this_thread::sleep_until(due);
    }
}

// One measured sweep: CPU in milliseconds, what the X server saw repainted,
// and the time it was measured over.
struct SweepRun {
    double dock_ms;
    double server_ms;
    double compositor_ms;
    double repaints;
    double megapixels;
    double seconds;
};

// The dock of this build, or the program given.
std::unique_ptr<e2e::DockRun> dock_run(const std::string& toml,
                                       const std::optional<fs::path>& program) {
    if (program) return std::make_unique<e2e::DockRun>(toml, *program);
    return std::make_unique<e2e::DockRun>(toml);
}

// A sweep on a fresh X server, with xcompmgr as the compositing manager or
// without one (the dock then shapes its window). No window manager: the dock
// places its window itself and needs none, and the figures leave out what a
// window manager costs; peerbench runs openbox beside xcompmgr.
SweepRun sweep_run(const std::string& toml, bool composited,
                   const std::optional<fs::path>& program = std::nullopt) {
    e2e::XSession x(1920, 1080);
    std::optional<e2e::Process> compositor;
    if (composited) {
        compositor = e2e::spawn({"xcompmgr"}, {{"DISPLAY", x.display_name()}}, "/dev/null");
        // The dock looks for a compositing manager once it starts: it must
        // own the screen's selection by then.
        const Atom selection = XInternAtom(x.display(), "_NET_WM_CM_S0", False);
        if (!e2e::wait_for([&] { return XGetSelectionOwner(x.display(), selection) != None; })) {
            throw std::runtime_error("xcompmgr did not start");
        }
    }
    const std::unique_ptr<e2e::DockRun> run = dock_run(toml, program);
    const Window window = run->start_and_wait(x);
    const pid_t pid = run->process().pid;
    std::this_thread::sleep_for(std::chrono::seconds(1));

    // At the vertical centre of the drawn box, 4 pixels in from its ends, as
    // peerbench moves.
    const auto box = drawn_box(x, x.geometry(window));
    const int left = box.x + 4;
    const int right = box.x + box.width - 4;
    const int y = box.y + box.height / 2;
    x.move_pointer(left, y);
    std::this_thread::sleep_for(std::chrono::seconds(1));

    DamageWatch watch(x.display_name(), window);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    auto compositor_cpu = [&] { return compositor ? cost(compositor->pid).cpu_seconds : 0.0; };
    const Cost dock_before = cost(pid);
    const Cost server_before = cost(x.server_pid());
    const double compositor_before = compositor_cpu();
    const auto started = Clock::now();
    mouse_sweep([&](int to_x, int to_y) { x.move_pointer(to_x, to_y); }, left, right, y);
    settle();
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    const Cost dock_after = cost(pid);
    const Cost server_after = cost(x.server_pid());
    const double compositor_after = compositor_cpu();
    const Repaints repaints = watch.stop();
    if (compositor) compositor->kill_now();
    return {1000.0 * (dock_after.cpu_seconds - dock_before.cpu_seconds),
            1000.0 * (server_after.cpu_seconds - server_before.cpu_seconds),
            1000.0 * (compositor_after - compositor_before),
            static_cast<double>(repaints.count),
            repaints.pixels / 1e6,
            seconds};
}

// text followed by spaces up to width characters; the dashes are one
// character of three bytes.
std::string padded(const std::string& text, size_t width) {
    const auto characters = static_cast<size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
    return text + std::string(width > characters ? width - characters : 0, ' ');
}

// "median unit (min–max)" of a figure of every run, each number printed
// with the printf format.
std::string spread(const std::vector<SweepRun>& runs, double SweepRun::*figure, const char* format,
                   const std::string& unit) {
    std::vector<double> values;
    for (const SweepRun& run : runs) values.push_back(run.*figure);
    const auto [least, most] = std::minmax_element(values.begin(), values.end());
    auto text = [&](double value) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, format, value);
        return std::string(buffer);
    };
    return text(median(values)) + unit + " (" + text(*least) + "–" + text(*most) + ")";
}

void sweep_figures(const std::optional<fs::path>& program) {
    const fs::path icons =
        fs::temp_directory_path() / ("quorvel-sweep." + std::to_string(getpid()));
    fs::create_directories(icons);
    const std::string toml = "icon_size = 48\nmax_scale = 1.75\n" + launchers(icons, 6);
    std::vector<SweepRun> with, without;
    for (int i = 0; i < 3; ++i) {
        with.push_back(sweep_run(toml, true, program));
        without.push_back(sweep_run(toml, false, program));
    }
    fs::remove_all(icons);

    // The toolkit's frame clock paces painting at 60 frames a second.
    std::vector<double> seconds;
    for (const SweepRun& run : with) seconds.push_back(run.seconds);
    for (const SweepRun& run : without) seconds.push_back(run.seconds);
    const long frames = std::lround(median(seconds) * 60.0);

    std::printf(
        "\npointer sweep: %d moves of %d px, %d ms apart, across 6 icons of 48 px;\n"
        "median of 3 (min–max), from 0.3 s after the repaints are watched to 0.3 s "
        "after the last move\n",
        kSweepMoves, kSweepStep, static_cast<int>(kSweepInterval.count()));
    auto print = [](const std::string& figure, const std::string& with_text,
                    const std::string& without_text, const std::string& goal) {
        std::printf("%s %s %s %s\n", padded(figure, 30).c_str(), padded(with_text, 22).c_str(),
                    padded(without_text, 22).c_str(), goal.c_str());
    };
    auto row = [&](const std::string& figure, double SweepRun::*of, const char* format,
                   const std::string& unit, const std::string& goal) {
        print(figure, spread(with, of, format, unit), spread(without, of, format, unit), goal);
    };
    print("figure", "with xcompmgr", "without compositor", "goal");
    row("dock CPU", &SweepRun::dock_ms, "%.0f", " ms", "<= 170 ms");
    row("X server (Xvfb) CPU", &SweepRun::server_ms, "%.0f", " ms", "<= 150 ms");
    print("compositor (xcompmgr) CPU", spread(with, &SweepRun::compositor_ms, "%.0f", " ms"), "—",
          "reported");
    row("repaints of the dock window", &SweepRun::repaints, "%.0f", "",
        "<= " + std::to_string(frames) + ": one per 60 Hz frame");
    row("pixels repainted", &SweepRun::megapixels, "%.1f", " Mpx", "<= 12 Mpx");
    row("time measured", &SweepRun::seconds, "%.2f", " s", "reported");
}

// The same sweep on headless sway, its one output 1920 × 1080 at the given
// scale, the pointer driven through wlroots' virtual pointer. The moves are
// in logical pixels, so at scale 2 the dock draws the same motion in four
// times the pixels. Only the dock's CPU and the time are measured; what
// sway spends drawing the cursor and the output is not the dock's.
SweepRun sway_sweep_run(const std::string& toml, int scale,
                        const std::optional<fs::path>& program = std::nullopt) {
    constexpr int kWidth = 1920;
    constexpr int kHeight = 1080;
    e2e::Sway sway(kWidth, kHeight, 1, {.scale = scale});
    const int width = kWidth / scale;
    const int height = kHeight / scale;
    test::VirtualPointer pointer(sway.socket_path(), width, height);
    // At the top of the output, so that the cursor sway draws there is not
    // taken for part of the dock.
    pointer.move_to(width / 2, 10);
    if (!e2e::wait_for([&] { return !sway.ipc_socket().empty(); })) {
        throw std::runtime_error("sway made no IPC socket");
    }
    const std::unique_ptr<e2e::DockRun> run = dock_run(toml, program);
    run->start({{"WAYLAND_DISPLAY", sway.socket()},
                {"XDG_RUNTIME_DIR", sway.runtime_dir()},
                {"SWAYSOCK", sway.ipc_socket()}});
    const pid_t pid = run->process().pid;

    // The drawn box in the lower half of the output, in output pixels: the
    // panel at rest on the bottom edge.
    std::optional<e2e::Box> box;
    auto drawn = [&] {
        box = e2e::drawn_box(sway.screenshot(), kHeight / 2);
        return box && box->bottom == kHeight - 1;
    };
    if (!e2e::wait_for(drawn, std::chrono::seconds(30))) {
        throw std::runtime_error("the dock drew nothing on sway; stderr: " + run->stderr_text());
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    if (!drawn()) throw std::runtime_error("the dock on sway went away");

    // In logical pixels, 4 in from the ends, at the vertical centre, as on X.
    const int box_left = box->left / scale;
    const int box_right = (box->right + 1) / scale;
    const int box_top = box->top / scale;
    const int box_height = (box->bottom + 1) / scale - box_top;
    const int left = box_left + 4;
    const int right = box_right - 4;
    const int y = box_top + box_height / 2;
    pointer.move_to(left, y);
    std::this_thread::sleep_for(std::chrono::seconds(1));

    const Cost before = cost(pid);
    const auto started = Clock::now();
    mouse_sweep([&](int to_x, int to_y) { pointer.move_to(to_x, to_y); }, left, right, y);
    settle();
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    const Cost after = cost(pid);
    if (!run->process().running()) {
        throw std::runtime_error("the dock on sway ended; stderr: " + run->stderr_text());
    }
    SweepRun measured{};
    measured.dock_ms = 1000.0 * (after.cpu_seconds - before.cpu_seconds);
    measured.seconds = seconds;
    return measured;
}

// The median of the figure over runs of a over that of runs of b.
double ratio(const std::vector<SweepRun>& a, const std::vector<SweepRun>& b,
             double SweepRun::*figure) {
    std::vector<double> of_a, of_b;
    for (const SweepRun& run : a) of_a.push_back(run.*figure);
    for (const SweepRun& run : b) of_b.push_back(run.*figure);
    return median(of_a) / median(of_b);
}

// What the sweep costs the dock against the length of its row, and against
// the scale of a Wayland output. Either should cost about what it draws
// more: a longer row only what the sweep reaches of it, twice the scale no
// more than the pixels it adds.
void rows_figures(const std::optional<fs::path>& program) {
    const fs::path icons = fs::temp_directory_path() / ("quorvel-rows." + std::to_string(getpid()));
    fs::create_directories(icons);
    const std::string settings = "icon_size = 48\nmax_scale = 1.75\n";
    const std::string six = settings + launchers(icons, 6);
    const std::string twenty = settings + launchers(icons, 20);
    auto print = [](const std::string& figure, const std::string& a, const std::string& b,
                    const std::string& goal) {
        std::printf("%s %s %s %s\n", padded(figure, 30).c_str(), padded(a, 22).c_str(),
                    padded(b, 22).c_str(), goal.c_str());
    };
    auto as_ratio = [](double value) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.2f ×", value);
        return std::string(buffer);
    };

    // Turn about, so that what else the machine does falls on both alike.
    std::vector<SweepRun> long_row, short_row;
    for (int i = 0; i < 3; ++i) {
        long_row.push_back(sweep_run(twenty, true, program));
        short_row.push_back(sweep_run(six, true, program));
    }
    std::printf(
        "\nthe pointer sweep with xcompmgr over rows of 20 and of 6 icons of 48 px: "
        "the same moves,\nbouncing inside the drawn row; median of 3 (min–max)\n");
    print("figure", "20 icons", "6 icons", "goal");
    print("dock CPU", spread(long_row, &SweepRun::dock_ms, "%.0f", " ms"),
          spread(short_row, &SweepRun::dock_ms, "%.0f", " ms"), "reported");
    print("dock CPU, 20 icons / 6", as_ratio(ratio(long_row, short_row, &SweepRun::dock_ms)), "",
          "≤ 1.3 ×");
    print("time measured", spread(long_row, &SweepRun::seconds, "%.2f", " s"),
          spread(short_row, &SweepRun::seconds, "%.2f", " s"), "reported");
    std::fflush(stdout);

    std::printf(
        "\nthe pointer sweep on headless sway (1920 × 1080) over 6 icons, at scale 1 and 2: "
        "the same\nmoves in logical pixels, through the virtual pointer; "
        "median of 3 (min–max)\n");
    try {
        std::vector<SweepRun> single, twice;
        for (int i = 0; i < 3; ++i) {
            single.push_back(sway_sweep_run(six, 1, program));
            twice.push_back(sway_sweep_run(six, 2, program));
        }
        print("figure", "scale 1", "scale 2", "goal");
        print("dock CPU", spread(single, &SweepRun::dock_ms, "%.0f", " ms"),
              spread(twice, &SweepRun::dock_ms, "%.0f", " ms"), "reported");
        print("dock CPU, scale 2 / 1", "", as_ratio(ratio(twice, single, &SweepRun::dock_ms)),
              "≤ 2.5 ×");
        print("time measured", spread(single, &SweepRun::seconds, "%.2f", " s"),
              spread(twice, &SweepRun::seconds, "%.2f", " s"), "reported");
    } catch (const std::exception& error) {
        std::printf("not measured: %s\n", error.what());
    }
    fs::remove_all(icons);
}

void figures(const std::optional<fs::path>& program) {
    e2e::XSession x(1920, 1080);
    const fs::path icons =
        fs::temp_directory_path() / ("quorvel-figures." + std::to_string(getpid()));
    fs::create_directories(icons);
    const std::string toml = launchers(icons, 10);

    // The dock and a bare window of the toolkit, started in turns.
    std::vector<double> dock_ms, floor_ms;
    for (int i = 0; i < 9; ++i) {
        dock_ms.push_back(startup_ms(x, *dock_run(toml, program)));
        e2e::DockRun floor(toml, TOOLKIT_FLOOR_PATH);
        floor_ms.push_back(startup_ms(x, floor));
    }

    const std::unique_ptr<e2e::DockRun> run = dock_run(toml, program);
    run->start_and_wait(x);
    const pid_t pid = run->process().pid;
    settle();

    const Cost before_idle = cost(pid);
    std::this_thread::sleep_for(std::chrono::seconds(10));
    const Cost after_idle = cost(pid);

    std::printf("%-44s %12s %s\n", "figure", "measured", "goal");
    std::printf("%-44s %9.1f ms %s\n", "start-up to the window shown, 10 items", median(dock_ms),
                "<= 100 ms (median of 9)");
    std::printf("%-44s %9.1f ms %s\n", "a bare toolkit window, the same way", median(floor_ms),
                "reported (median of 9)");
    std::printf("%-44s %9.2f    %s\n", "dock / bare toolkit window",
                median(dock_ms) / median(floor_ms), "<= 1.1");
    std::printf("%-44s %9ld kB %s\n", "private (anonymous) resident memory",
                status_kb(pid, "RssAnon"), "<= 10 MB");
    std::printf("%-44s %9ld kB %s\n", "total resident memory", status_kb(pid, "VmRSS"), "reported");
    std::printf("%-44s %9.2f s  %s\n", "CPU while idle for 10 s",
                after_idle.cpu_seconds - before_idle.cpu_seconds, "none");
    std::printf("%-44s %9ld    %s\n", "wake-ups (context switches) idle for 10 s",
                after_idle.switches - before_idle.switches, "none");
    fs::remove_all(icons);
}

// The dock following running apps under openbox: what 20 open windows cost
// it at rest, and how soon after a window maps its mark shows.
void running_figures() {
    e2e::XSession x(1920, 1080);
    e2e::Process wm =
        e2e::spawn({"openbox", "--sm-disable"}, {{"DISPLAY", x.display_name()}}, "/dev/null");
    const fs::path dir =
        fs::temp_directory_path() / ("quorvel-running." + std::to_string(getpid()));
    fs::create_directories(dir);
    for (const char* name : {"qvmany", "qvnew"}) fs::create_symlink(APP_WINDOW_PATH, dir / name);
    std::string toml = "running_apps = true\n" + launchers(dir, 4);
    toml += "[[app]]\nexec = \"" + (dir / "qvmany").string() + "\"\n";
    toml += "[[app]]\nexec = \"" + (dir / "qvnew").string() + "\"\n";
    e2e::Process many = e2e::spawn({(dir / "qvmany").string(), "qvmany", "--windows", "20"},
                                   {{"DISPLAY", x.display_name()}}, "/dev/null");
    e2e::DockRun run(toml);
    const Window window = run.start_and_wait(x);
    const auto g = x.geometry(window);
    const pid_t pid = run.process().pid;
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const Cost before_idle = cost(pid);
    std::this_thread::sleep_for(std::chrono::seconds(10));
    const Cost after_idle = cost(pid);

    // The mark row under the last item, read from the screen.
    const int mark_x = g.x + g.width / 2 + 5 * 54 / 2 - 24;
    auto marked = [&] {
        const e2e::Picture row = x.capture(mark_x, g.y + g.height - 4, 48, 1);
        return std::any_of(row.pixels.begin(), row.pixels.end(),
                           [](uint32_t p) { return ((p >> 16) & 0xff) > 140; });
    };
    // Map notifications of the frames openbox puts windows in.
    Display* watcher = XOpenDisplay(x.display_name().c_str());
    XSelectInput(watcher, DefaultRootWindow(watcher), SubstructureNotifyMask);
    XSync(watcher, False);
    std::vector<double> mark_ms;
    for (int i = 0; i < 7; ++i) {
        while (XPending(watcher)) {
            XEvent skipped;
            XNextEvent(watcher, &skipped);
        }
        e2e::Process app = e2e::spawn({(dir / "qvnew").string(), "qvnew"},
                                      {{"DISPLAY", x.display_name()}}, "/dev/null");
        std::optional<Clock::time_point> mapped;
        while (!mapped) {
            XEvent event;
            XNextEvent(watcher, &event);
            if (event.type == MapNotify) mapped = Clock::now();
        }
        while (!marked() && Clock::now() - *mapped < std::chrono::seconds(5)) {
        }
        mark_ms.push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - *mapped).count());
        app.kill_now();
        e2e::wait_for([&] { return !marked(); });
    }
    XCloseDisplay(watcher);
    many.kill_now();
    wm.kill_now();
    fs::remove_all(dir);

    std::printf("\n%-44s %12s %s\n", "running apps (openbox)", "measured", "goal");
    std::printf("%-44s %9.2f s  %s\n", "CPU idle for 10 s, 20 windows open",
                after_idle.cpu_seconds - before_idle.cpu_seconds, "none");
    std::printf("%-44s %9ld    %s\n", "wake-ups idle for 10 s, 20 windows open",
                after_idle.switches - before_idle.switches, "none");
    std::printf("%-44s %9.1f ms %s\n", "a window mapped to its mark on screen", median(mark_ms),
                "<= 100 ms (median of 7)");
}

// A dock with hide = "auto" under openbox, with xcompmgr (the dock slides)
// and without: its cost while hidden, and how long after the reveal and
// hide delays the screen shows it coming and gone, read from the screen.
void hide_figures() {
    std::printf("\n%-44s %12s %12s %s\n", "hide = \"auto\" (openbox)", "xcompmgr",
                "no composit.", "goal");
    struct Figures {
        Cost idle;
        double first_ms;  // the pointer's rest to the first frame showing the dock
        double shown_ms;  // ... to the panel fully up
        double gone_ms;   // the pointer gone to the panel gone
    };
    constexpr int kRevealDelay = 250;
    constexpr int kHideDelay = 500;
    auto measure = [&](bool composited) {
        e2e::XSession x(1920, 1080);
        e2e::Process wm =
            e2e::spawn({"openbox", "--sm-disable"}, {{"DISPLAY", x.display_name()}}, "/dev/null");
        std::optional<e2e::Process> compositor;
        if (composited) {
            compositor = e2e::spawn({"xcompmgr"}, {{"DISPLAY", x.display_name()}}, "/dev/null");
            const Atom selection = XInternAtom(x.display(), "_NET_WM_CM_S0", False);
            e2e::wait_for([&] { return XGetSelectionOwner(x.display(), selection) != None; });
        }
        const fs::path icons =
            fs::temp_directory_path() / ("quorvel-hide." + std::to_string(getpid()));
        fs::create_directories(icons);
        e2e::DockRun run("hide = \"auto\"\nreveal_delay_ms = " + std::to_string(kRevealDelay) +
                         "\nhide_delay_ms = " + std::to_string(kHideDelay) + "\n" +
                         launchers(icons, 6));
        const Window window = run.start_and_wait(x);
        const auto g = x.geometry(window);
        const pid_t pid = run.process().pid;
        x.move_pointer(10, 10);
        std::this_thread::sleep_for(std::chrono::seconds(2));
        Figures f{};
        const Cost before = cost(pid);
        std::this_thread::sleep_for(std::chrono::seconds(10));
        const Cost after = cost(pid);
        f.idle = {after.cpu_seconds - before.cpu_seconds, after.switches - before.switches};

        // Two points in the middle of the panel: just above the edge line,
        // and near the panel's top; the panel is 97 pixels high.
        const int cx = g.x + g.width / 2;
        const int bottom = g.y + g.height - 1;
        auto pixel = [&](int y) { return x.capture(cx, y, 1, 1).pixels[0]; };
        const uint32_t low_hidden = pixel(bottom - 3);
        const uint32_t high_hidden = pixel(bottom - 90);
        std::vector<double> first, shown, gone;
        for (int i = 0; i < 7; ++i) {
            x.move_pointer(cx, bottom);
            const auto rested = Clock::now() + std::chrono::milliseconds(kRevealDelay);
            auto since = [&](Clock::time_point t) {
                return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
            };
            while (pixel(bottom - 3) == low_hidden && since(rested) < 5000) {
            }
            first.push_back(since(rested));
            while (pixel(bottom - 90) == high_hidden && since(rested) < 5000) {
            }
            shown.push_back(since(rested));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            x.move_pointer(cx, 10);
            const auto left = Clock::now() + std::chrono::milliseconds(kHideDelay);
            while (pixel(bottom - 3) != low_hidden && since(left) < 5000) {
            }
            gone.push_back(since(left));
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        f.first_ms = median(first);
        f.shown_ms = median(shown);
        f.gone_ms = median(gone);
        fs::remove_all(icons);
        return f;
    };
    const Figures with = measure(true);
    const Figures without = measure(false);
    std::printf("%-44s %9.2f s  %9.2f s  %s\n", "CPU hidden, idle for 10 s", with.idle.cpu_seconds,
                without.idle.cpu_seconds, "none");
    std::printf("%-44s %9ld    %9ld    %s\n", "wake-ups hidden, idle for 10 s", with.idle.switches,
                without.idle.switches, "none");
    std::printf("%-44s %9.1f ms %9.1f ms %s\n", "rest + delay to the first frame showing it",
                with.first_ms, without.first_ms, "<= 2 frames (median of 7)");
    std::printf("%-44s %9.1f ms %9.1f ms %s\n", "rest + delay to the panel fully up",
                with.shown_ms, without.shown_ms, "slide ~200 ms (median of 7)");
    std::printf("%-44s %9.1f ms %9.1f ms %s\n", "leave + delay to the panel gone", with.gone_ms,
                without.gone_ms, "slide ~200 ms (median of 7)");
}

// Three monitors side by side on Xorg's dummy driver. Its screen is at most
// 5120 pixels wide, which three of 1920 would overrun.
const std::vector<e2e::Monitor> kThreeMonitors{{"DUMMY0", 1680, 1050, 0, 0, true},
                                               {"DUMMY1", 1680, 1050, 1680, 0},
                                               {"DUMMY2", 1680, 1050, 3360, 0}};

// The colour launchers() gives the first icon.
constexpr uint32_t kFirstIconColour = 0x204080u;

// The viewable windows titled "Quorvel", left to right. No window manager
// runs, so they are the root's own children.
std::vector<Window> dock_windows(const e2e::XSession& x) {
    Display* display = x.display();
    XSync(display, False);
    Window root, parent;
    Window* children = nullptr;
    unsigned count = 0;
    std::vector<Window> found;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        return found;
    }
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, children[i], &attributes) &&
            attributes.map_state == IsViewable &&
            x.text_property(children[i], "_NET_WM_NAME") == "Quorvel") {
            found.push_back(children[i]);
        }
    }
    if (children) XFree(children);
    std::sort(found.begin(), found.end(),
              [&](Window a, Window b) { return x.geometry(a).x < x.geometry(b).x; });
    return found;
}

// The pointer once across the row y, from left to right, with the sweep's
// steps and interval.
void mouse_pass(const e2e::XSession& x, int left, int right, int y) {
    auto due = Clock::now();
    for (int at = left; at <= right; at += kSweepStep) {
        x.move_pointer(at, y);
        due += kSweepInterval;
        std::this_thread::sleep_until(due);
    }
}

// One start of the dock on the three monitors: the time to its last dock
// window shown, and its memory in MiB once the pointer has crossed each.
struct DocksRun {
    double startup_ms;
    double pss_mib;
    double rss_mib;
};

DocksRun docks_run(const e2e::XSession& x, const std::string& toml, size_t docks,
                   const std::optional<fs::path>& program) {
    x.move_pointer(10, 10);
    const std::unique_ptr<e2e::DockRun> run = dock_run(toml, program);
    const auto started = Clock::now();
    run->start(x);
    std::vector<Window> windows;
    if (!e2e::wait_for([&] { return (windows = dock_windows(x)).size() == docks; },
                       std::chrono::seconds(30))) {
        throw std::runtime_error(std::to_string(windows.size()) + " of " + std::to_string(docks) +
                                 " dock windows shown; stderr: " + run->stderr_text());
    }
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();

    // Painted: each window shows the first icon.
    auto painted = [&] {
        return std::all_of(windows.begin(), windows.end(), [&](Window window) {
            const auto g = x.geometry(window);
            const e2e::Picture shot = x.capture(g.x, g.y, g.width, g.height);
            return std::find(shot.pixels.begin(), shot.pixels.end(), kFirstIconColour) !=
                   shot.pixels.end();
        });
    };
    if (!e2e::wait_for(painted)) {
        throw std::runtime_error("the docks drew no icons; stderr: " + run->stderr_text());
    }
    settle();

    // Across the drawn box of each dock at its vertical centre, as the sweep
    // moves, so that each draws its icons magnified; then away, for the docks
    // to come back to rest.
    for (const Window window : windows) {
        const auto box = drawn_box(x, x.geometry(window));
        mouse_pass(x, box.x + 4, box.x + box.width - 4, box.y + box.height / 2);
    }
    x.move_pointer(10, 10);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    if (!run->process().running()) {
        throw std::runtime_error("the dock ended; stderr: " + run->stderr_text());
    }
    const pid_t pid = run->process().pid;
    const DocksRun measured{ms, static_cast<double>(rollup_kb(pid, "Pss")) / 1024.0,
                            static_cast<double>(rollup_kb(pid, "Rss")) / 1024.0};
    run->process().kill_now();
    // The server drops the windows of a client gone in its own time; the
    // next start counts only its own.
    if (!e2e::wait_for([&] { return dock_windows(x).empty(); })) {
        throw std::runtime_error("the dock windows outlived the dock");
    }
    return measured;
}

// The dock on three monitors, started without output (one dock, on the
// primary) and with output = "all" (one on each), the same items: what
// each dock past the first adds to the process's memory and its start-up.
void docks_figures(const std::optional<fs::path>& program) {
    const char* title = "output = \"all\" on 3 monitors (Xorg dummy)";
    if (const auto why = e2e::XSession::monitors_unavailable()) {
        std::printf("\n%s: not measured: %s\n", title, why->c_str());
        return;
    }
    const fs::path icons =
        fs::temp_directory_path() / ("quorvel-docks." + std::to_string(getpid()));
    fs::create_directories(icons);
    const std::string toml = launchers(icons, 10);
    std::vector<DocksRun> one, three;
    try {
        e2e::XSession x = e2e::XSession::with_monitors(kThreeMonitors);
        // Turn about, so that what else the machine does falls on both alike.
        for (int i = 0; i < 3; ++i) {
            one.push_back(docks_run(x, toml, 1, program));
            three.push_back(docks_run(x, "output = \"all\"\n" + toml, 3, program));
        }
    } catch (const std::exception& error) {
        fs::remove_all(icons);
        std::printf("\n%s: not measured: %s\n", title, error.what());
        return;
    }
    fs::remove_all(icons);

    auto of = [](const std::vector<DocksRun>& runs, double DocksRun::*figure) {
        std::vector<double> values;
        for (const DocksRun& run : runs) values.push_back(run.*figure);
        return median(values);
    };
    const double pss_added = (of(three, &DocksRun::pss_mib) - of(one, &DocksRun::pss_mib)) / 2;
    const double rss_added = (of(three, &DocksRun::rss_mib) - of(one, &DocksRun::rss_mib)) / 2;
    std::printf(
        "\nthe dock with 10 items on 3 monitors of 1680 x 1050 side by side (Xorg's dummy "
        "driver), started\nwithout output (1 dock) and with output = \"all\" (3 docks); "
        "memory once the pointer crossed each\ndock; median of 3\n");
    std::printf("%-44s %12s %12s %s\n", "figure", "1 dock", "3 docks", "goal");
    std::printf("%-44s %9.1f ms %9.1f ms %s\n", "start-up to the last dock window shown",
                of(one, &DocksRun::startup_ms), of(three, &DocksRun::startup_ms), "reported");
    std::printf("%-44s %8.2f MiB %8.2f MiB %s\n", "proportional resident memory (PSS)",
                of(one, &DocksRun::pss_mib), of(three, &DocksRun::pss_mib), "reported");
    std::printf("%-44s %8.2f MiB %8.2f MiB %s\n", "total resident memory (RSS)",
                of(one, &DocksRun::rss_mib), of(three, &DocksRun::rss_mib), "reported");
    std::printf("%-44s %12s %8.2f MiB %s\n", "PSS added by each extra dock: (3 - 1) / 2", "",
                pss_added, "<= 4 MiB");
    std::printf("%-44s %12s %8.2f MiB %s\n", "RSS added by each extra dock: (3 - 1) / 2", "",
                rss_added, "reported");
}

int soak() {
    e2e::XSession x(1920, 1080);
    const fs::path icons = fs::temp_directory_path() / ("quorvel-soak." + std::to_string(getpid()));
    fs::create_directories(icons);
    e2e::DockRun run(launchers(icons, 10));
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
    // The repaints are watched from a thread, on a connection of its own.
    XInitThreads();
    if (argc > 1 && std::string(argv[1]) == "soak") return soak();
    if (argc > 1 && std::string(argv[1]) == "running") {
        running_figures();
        return 0;
    }
    if (argc > 1 && std::string(argv[1]) == "hide") {
        hide_figures();
        return 0;
    }
    // The dock of this build, or the program given after the section's name.
    const std::optional<fs::path> program =
        argc > 2 ? std::optional<fs::path>(fs::absolute(argv[2])) : std::nullopt;
    if (argc > 1 && std::string(argv[1]) == "rows") {
        rows_figures(program);
        return 0;
    }
    if (argc > 1 && std::string(argv[1]) == "startup") {
        figures(program);
        return 0;
    }
    if (argc > 1 && std::string(argv[1]) == "sweep") {
        sweep_figures(program);
        return 0;
    }
    if (argc > 1 && std::string(argv[1]) == "docks") {
        docks_figures(program);
        return 0;
    }
    figures(std::nullopt);
    std::fflush(stdout);
    sweep_figures(std::nullopt);
    std::fflush(stdout);
    rows_figures(std::nullopt);
    std::fflush(stdout);
    running_figures();
    std::fflush(stdout);
    hide_figures();
    std::fflush(stdout);
    docks_figures(std::nullopt);
    return 0;
}

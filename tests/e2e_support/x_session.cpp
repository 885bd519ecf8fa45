/*
 * Launches X servers and helper programs for end-to-end tests, then drives and inspects the
 * display as an X client would. Programs are started through spawn(), and waits on slow ones poll
 * through wait_for(). A session's start() learns the display number from the server over a pipe
 * and opens the one connection that the queries, fake input and captures share; stop() closes it
 * before ending the server. The Xorg kind of session also has a scratch directory and lays out its
 * monitors with xrandr; a non-empty dir_ tells it from the Xvfb kind. Pictures hold pixels as
 * 0xRRGGBB without alpha, so two of them compare by plain equality.
 */
#include "x_session.hpp"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/shape.h>
#include <cairo.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace e2e {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The condition is tried before the clock is looked at, so it runs at least once even with a
// timeout of zero. The time it takes itself is not cut short: a slow condition can overrun the
// timeout.
bool wait_for(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

std::string Process::stderr_text() const {
    std::ifstream in(stderr_path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Gives the exit code only for a process that exited by itself; a timeout and death by a signal
// both give nothing. After a timeout the process still runs and pid is kept, so kill_now() can end
// it.
std::optional<int> Process::wait_exit(std::chrono::milliseconds timeout) {
    int status = 0;
    // With WNOHANG waitpid returns 0 while the child runs and its pid once it has been collected.
    const bool exited = wait_for([&] { return waitpid(pid, &status, WNOHANG) == pid; }, timeout);
    if (!exited || !WIFEXITED(status)) return std::nullopt;
    pid = -1;
    return WEXITSTATUS(status);
}

// A call that finds the child ended also collects it, so wait_exit() has to come first where the
// exit code matters.
bool Process::running() const {
    return pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0;
}

// SIGKILL cannot be caught, so the blocking wait after it ends soon. Setting pid to -1 makes a
// second call do nothing, rather than signal a process that was given the same number later.
void Process::kill_now() {
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

// Starts argv[0], looked up on PATH, with the test's own environment as changed by the given one:
// a value sets or replaces a variable, and nullopt removes it, so {"DISPLAY", nullopt} keeps a
// client off the test's display. Standard input is empty, and both output files are truncated
// first. Throws when the program cannot be started.
Process spawn(const std::vector<std::string>& argv,
              const std::map<std::string, std::optional<std::string>>& environment,
              const fs::path& stderr_path, const fs::path& stdout_path) {
    std::map<std::string, std::string> merged;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        // Split at the first "=", since a value may hold more of them.
        const size_t eq = entry.find('=');
        if (eq != std::string::npos) merged[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (const auto& [name, value] : environment) {
        if (value) {
            merged[name] = *value;
        } else {
            merged.erase(name);
        }
    }
    // The strings are all in place before a pointer to one is taken: a push_back that reallocates
    // would leave earlier pointers dangling. The same goes for args, a copy because posix_spawnp
    // wants pointers to non-const characters.
    std::vector<std::string> env_strings;
    for (const auto& [name, value] : merged) env_strings.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (auto& s : env_strings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = argv;
    std::vector<char*> c_args;
    for (auto& a : args) c_args.push_back(a.data());
    c_args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only descriptors 0 to 2 are replaced. Others without close-on-exec pass to the child, which
    // start() relies on to hand the server its end of the pipe.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    Process process;
    process.stderr_path = stderr_path;
    // The error number is the return value; errno is not what reports it.
    const int error =
        posix_spawnp(&process.pid, c_args[0], &actions, nullptr, c_args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (error) throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(error));
    return process;
}

// Output goes to files in dir rather than pipes, so a program that writes a lot cannot block on a
// full pipe while the test waits for it to exit. A later run in the same dir overwrites them.
Outcome run_to_end(const std::vector<std::string>& argv,
                   const std::map<std::string, std::optional<std::string>>& environment,
                   const fs::path& dir, std::chrono::milliseconds timeout) {
    Process process = spawn(argv, environment, dir / "stderr", dir / "stdout");
    // Braced initializers are evaluated left to right, so stderr is read after the wait. The
    // status is empty after a timeout or a death by signal.
    Outcome outcome{process.wait_exit(timeout), {}, process.stderr_text()};
    std::ifstream out(dir / "stdout", std::ios::binary);
    outcome.out.assign(std::istreambuf_iterator<char>(out), std::istreambuf_iterator<char>());
    return outcome;
}

XSession::XSession(int width, int height) {
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    // With -noreset the server keeps its state when its last client disconnects. Composite is what
    // a compositing manager such as xcompmgr needs, and -wr makes the root window white.
    start({"Xvfb", "-screen", "0", screen, "-nolisten", "tcp", "-noreset", "+extension", "RANDR",
           "+extension", "Composite", "-wr"});
}

namespace {

// Other programs' windows come and go between two requests of the test
// about them (a window listed by XQueryTree may be gone when its attributes
// are asked for): an error about a window that is gone is no fault, and
// the request that met it reports failure. Any other error is handled as
// before.
XErrorHandler earlier_handler = nullptr;

// Xlib carries on once a handler returns, whereas its default handler ends the process.
int pass_over_vanished_windows(Display* display, XErrorEvent* error) {
    if (error->error_code == BadWindow || error->error_code == BadDrawable) return 0;
    return earlier_handler ? earlier_handler(display, error) : 0;
}

// The dummy driver's outputs are DUMMY0 to DUMMY15.
constexpr int kOutputs = 16;

// The dummy driver with room for 256 MB of frame buffer, a monitor that
// takes any mode of the tests, and a server that leaves the virtual
// terminals and input devices of the machine alone.
constexpr const char* kXorgConf = R"(Section "ServerFlags"
    Option "AutoAddDevices" "false"
    Option "AutoEnableDevices" "false"
    Option "AutoAddGPU" "false"
    Option "DontVTSwitch" "true"
    Option "DontZap" "true"
    Option "BlankTime" "0"
    Option "StandbyTime" "0"
    Option "SuspendTime" "0"
    Option "OffTime" "0"
EndSection

Section "Device"
    Identifier "dummy"
    Driver "dummy"
    VideoRam 256000
EndSection

Section "Monitor"
    Identifier "monitor"
    HorizSync 5.0 - 1000.0
    VertRefresh 5.0 - 200.0
EndSection

Section "Screen"
    Identifier "screen"
    Device "dummy"
    Monitor "monitor"
    DefaultDepth 24
    SubSection "Display"
        Depth 24
        Virtual 5120 2160
    EndSubSection
EndSection
)";

// Empty entries of PATH are skipped, and an unset PATH finds nothing.
bool on_path(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::stringstream directories(path ? path : "");
    std::string directory;
    while (std::getline(directories, directory, ':')) {
        if (!directory.empty() && access((fs::path(directory) / program).c_str(), X_OK) == 0) {
            return true;
        }
    }
    return false;
}

// The error lines of an Xorg log.
std::string log_errors(const fs::path& log) {
    std::ifstream in(log);
    std::string line, errors;
    while (std::getline(in, line)) {
        if (line.find("(EE)") != std::string::npos) errors += line + "\n";
    }
    return errors;
}

// The timings of a CVT reduced-blanking mode of the size at 60 Hz, as
// xrandr --newmode takes them: the clock in MHz, four horizontal and four
// vertical positions, the sync polarities.
std::vector<std::string> cvt_timings(int width, int height) {
    // Worked for 1920x1080: a line lasts (16666.67 - 460) / 1080 = 15.006 microseconds, so
    // blanking takes 30.65 lines, rounded up to 31. The totals are 2080 by 1111, and the clock of
    // 138.65 MHz goes down to 138.5. The positions are then 1920 1968 2000 2080 and 1080 1083 1093
    // 1111.
    constexpr double kRefresh = 60;
    constexpr double kMinBlankMicroseconds = 460;
    constexpr int kHorizontalBlank = 160, kHorizontalFront = 48, kHorizontalSync = 32;
    constexpr int kVerticalFront = 3, kVerticalSync = 10, kMinVerticalBack = 6;
    const double line_microseconds = (1e6 / kRefresh - kMinBlankMicroseconds) / height;
    // Low modes get at least 3 + 10 + 6 = 19 lines: a height of 600 works out at 18 and is raised
    // to 19.
    const int vertical_blank =
        std::max(static_cast<int>(kMinBlankMicroseconds / line_microseconds) + 1,
                 kVerticalFront + kVerticalSync + kMinVerticalBack);
    const int horizontal_total = width + kHorizontalBlank;
    const int vertical_total = height + vertical_blank;
    // The clock is rounded down to a step of 0.25 MHz, so the real rate is a little under 60 Hz:
    // 59.93 for 1920x1080.
    const double megahertz =
        std::floor(kRefresh * horizontal_total * vertical_total / 1e6 / 0.25) * 0.25;
    std::vector<std::string> timings{std::to_string(megahertz)};
    // For each direction: the end of the visible part, the start and the end of the sync pulse,
    // and the total.
    for (int position :
         {width, width + kHorizontalFront, width + kHorizontalFront + kHorizontalSync,
          horizontal_total, height, height + kVerticalFront,
          height + kVerticalFront + kVerticalSync, vertical_total}) {
        timings.push_back(std::to_string(position));
    }
    timings.insert(timings.end(), {"+HSync", "-VSync"});
    return timings;
}

// The name depends on the size alone ("1920x1080_60rb"), so monitors of the same size share one
// mode on the server.
std::string mode_name(const Monitor& monitor) {
    return std::to_string(monitor.width) + "x" + std::to_string(monitor.height) + "_60rb";
}

}  // namespace

// Prints the way xrandr writes geometry: "DUMMY0 1920x1080+0+0 primary".
std::ostream& operator<<(std::ostream& out, const Monitor& monitor) {
    return out << monitor.output << " " << monitor.width << "x" << monitor.height << "+"
               << monitor.x << "+" << monitor.y << (monitor.primary ? " primary" : "");
}

// Gives the first reason found why with_monitors() cannot work here, or nothing when these checks
// pass. It starts no server, so a test can ask before deciding to skip.
std::optional<std::string> XSession::monitors_unavailable() {
    if (geteuid() != 0) return "Xorg takes root to start without a login session";
    for (const char* program : {"Xorg", "xrandr"}) {
        if (!on_path(program)) return std::string(program) + " is not installed";
    }
    if (!fs::exists("/usr/lib/xorg/modules/drivers/dummy_drv.so")) {
        return "the dummy video driver is not installed";
    }
    // Xorg shares the active virtual terminal, which it finds through tty0.
    const int console = open("/dev/tty0", O_WRONLY | O_CLOEXEC);
    if (console < 0) return std::string("no virtual terminals: /dev/tty0: ") + std::strerror(errno);
    close(console);
    return std::nullopt;
}

XSession XSession::with_monitors(const std::vector<Monitor>& monitors) {
    return XSession(Xorg{}, monitors);
}

// The first parameter only selects this constructor. dir_ is set before start(), which then keeps
// the server's stderr there and reads its log when it fails; the configuration has to be on disk
// by then too.
XSession::XSession(Xorg, const std::vector<Monitor>& monitors) {
    std::string pattern = (fs::temp_directory_path() / "quorvel-xorg.XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern holds the directory's real name afterwards.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make " + pattern);
    dir_ = pattern;
    // An empty directory of configuration snippets keeps those of the
    // machine out; a comment keeps Xorg from reporting it missing.
    fs::create_directory(dir_ / "xorg.conf.d");
    // Each temporary stream closes at the end of its statement, so the files are complete before
    // Xorg reads them.
    std::ofstream(dir_ / "xorg.conf.d" / "README.conf") << "# No snippets.\n";
    std::ofstream(dir_ / "xorg.conf") << kXorgConf;
    start({"Xorg", "-config", (dir_ / "xorg.conf").string(), "-configdir",
           (dir_ / "xorg.conf.d").string(), "-logfile", (dir_ / "Xorg.log").string(), "-novtswitch",
           "-sharevts", "-nolisten", "tcp", "-noreset"});
    // The destructor does not run for an object whose constructor throws, so the server and the
    // directory are cleared away here.
    try {
        set_monitors(monitors);
    } catch (...) {
        stop();
        throw;
    }
}

// Lets the server pick a free display number itself (-displayfd) and report it through a pipe, so
// sessions running side by side need not agree on numbers. Blocks until the number arrives or the
// server closes its end, and throws when no connection can be opened.
void XSession::start(std::vector<std::string> argv) {
    int ready[2];
    if (pipe(ready) != 0) throw std::runtime_error("pipe");
    // Only the write end is meant for the server; the read end closes when it is executed.
    fcntl(ready[0], F_SETFD, FD_CLOEXEC);
    argv.insert(argv.begin() + 1, {"-displayfd", std::to_string(ready[1])});
    try {
        server_ = spawn(argv, {}, dir_.empty() ? fs::path("/dev/null") : dir_ / "Xorg.stderr").pid;
    } catch (...) {
        close(ready[0]);
        close(ready[1]);
        stop();
        throw;
    }
    // While the test held a write end of its own, a server that died early would never bring the
    // end of file, and the read below would wait forever.
    close(ready[1]);

    // The server writes its display number once it accepts connections.
    std::string number;
    char c;
    while (read(ready[0], &c, 1) == 1 && c != '\n') number += c;
    close(ready[0]);
    // "99" and a newline give ":99". No number means that the server closed the pipe without one;
    // display_ is then still null and the failure is reported below.
    if (!number.empty()) {
        name_ = ":" + number;
        display_ = XOpenDisplay(name_.c_str());
        // Xlib has one error handler for the whole process, so it is installed once, whatever the
        // number of sessions. Installed a second time, it would get itself back as the earlier
        // handler and call itself without end on other errors.
        static const bool installed = [] {
            earlier_handler = XSetErrorHandler(pass_over_vanished_windows);
            return true;
        }();
        (void)installed;
    }
    if (!display_) {
        std::string why = argv[0] + " did not start";
        // Read before stop(), which deletes the log along with dir_.
        if (!dir_.empty()) why += "\n" + log_errors(dir_ / "Xorg.log");
        stop();
        throw std::runtime_error(why);
    }
}

// Undoes whatever part of the start was reached, and a second call finds nothing left to do. The
// connection goes first, because Xlib ends the whole process when it uses a connection whose
// server is gone. SIGTERM lets the server remove its own lock file and socket, and its directory
// is deleted only after it has ended.
void XSession::stop() {
    if (display_) XCloseDisplay(display_);
    display_ = nullptr;
    if (server_ > 0) {
        kill(server_, SIGTERM);
        waitpid(server_, nullptr, 0);
        server_ = -1;
    }
    if (!dir_.empty()) {
        // With an error code remove_all reports failure without throwing, which matters as the
        // destructor calls this.
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
}

XSession::~XSession() {
    stop();
}

// Runs in the session's directory, where the output files go, and throws with the command and its
// error text on failure.
void XSession::xrandr(const std::vector<std::string>& arguments) const {
    std::vector<std::string> argv{"xrandr"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const Outcome outcome = run_to_end(argv, {{"DISPLAY", name_}}, dir_);
    // An empty status differs from 0 too, so a timeout or a death by signal counts as failure.
    if (outcome.status != 0) {
        std::string command;
        for (const auto& argument : argv) command += argument + " ";
        throw std::runtime_error(command + "failed: " + outcome.err);
    }
}

// Replaces the whole layout in three steps: make the modes the server lacks, attach them to the
// outputs, then place all outputs with one command. It may be called again in the same session;
// modes_ and output_modes_ remember what the server has, as it refuses a second mode of the same
// name. Both are filled only after xrandr succeeded.
void XSession::set_monitors(const std::vector<Monitor>& monitors) {
    if (dir_.empty()) throw std::logic_error("only the Xorg session has monitors to lay out");
    std::vector<std::string> add_modes;
    for (const Monitor& monitor : monitors) {
        const std::string mode = mode_name(monitor);
        if (!modes_.count(mode)) {
            std::vector<std::string> arguments{"--newmode", mode};
            const auto timings = cvt_timings(monitor.width, monitor.height);
            arguments.insert(arguments.end(), timings.begin(), timings.end());
            xrandr(arguments);
            modes_.insert(mode);
        }
        if (!output_modes_.count({monitor.output, mode})) {
            add_modes.insert(add_modes.end(), {"--addmode", monitor.output, mode});
        }
    }
    if (!add_modes.empty()) {
        xrandr(add_modes);
        for (const Monitor& monitor : monitors) {
            output_modes_.emplace(monitor.output, mode_name(monitor));
        }
    }

    std::vector<std::string> layout;
    bool primary = false;
    // Outputs missing from the list are named as well, to turn off those that an earlier layout
    // left on.
    for (int i = 0; i < kOutputs; ++i) {
        const std::string output = "DUMMY" + std::to_string(i);
        const auto monitor = std::find_if(monitors.begin(), monitors.end(),
                                          [&](const Monitor& m) { return m.output == output; });
        if (monitor == monitors.end()) {
            layout.insert(layout.end(), {"--output", output, "--off"});
            continue;
        }
        layout.insert(layout.end(),
                      {"--output", output, "--mode", mode_name(*monitor), "--pos",
                       std::to_string(monitor->x) + "x" + std::to_string(monitor->y)});
        if (monitor->primary) layout.push_back("--primary");
        primary = primary || monitor->primary;
    }
    // Without this, the primary output of an earlier layout would stay primary.
    if (!primary) layout.push_back("--noprimary");
    xrandr(layout);
    // A full probe: only then does the dummy driver report the outputs just
    // turned on as connected, and GDK lists no monitor for an output that is
    // not.
    xrandr({});
}

// Asks the server rather than repeating what set_monitors() was given, so it shows the layout that
// really took effect. Passing True leaves out inactive monitors.
std::vector<Monitor> XSession::monitors() const {
    int count = 0;
    XRRMonitorInfo* found = XRRGetMonitors(display_, DefaultRootWindow(display_), True, &count);
    std::vector<Monitor> monitors;
    for (int i = 0; i < count; ++i) {
        char* name = XGetAtomName(display_, found[i].name);
        monitors.push_back(
            {name, found[i].width, found[i].height, found[i].x, found[i].y, found[i].primary != 0});
        XFree(name);
    }
    if (found) XRRFreeMonitors(found);
    // DUMMY2 before DUMMY10.
    std::sort(monitors.begin(), monitors.end(), [](const Monitor& a, const Monitor& b) {
        // Shorter names first; comparing the text alone would put DUMMY10 before DUMMY2.
        return std::pair(a.output.size(), a.output) < std::pair(b.output.size(), b.output);
    });
    return monitors;
}

// Searches depth first from the root for a viewable window with exactly this _NET_WM_NAME. The
// search has to go below the root's children, since a window manager puts clients inside frames. A
// hidden window is skipped with all its descendants. An empty title matches a window without the
// property, as text_property() gives an empty string for it.
std::optional<Window> XSession::find_window(const std::string& title) const {
    std::function<std::optional<Window>(Window)> search =
        [&](Window parent) -> std::optional<Window> {
        Window root_return, parent_return;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display_, parent, &root_return, &parent_return, &children, &count)) {
            return std::nullopt;
        }
        std::optional<Window> found;
        for (unsigned i = 0; i < count && !found; ++i) {
            XWindowAttributes attributes;
            // Also fails for a window that vanished after it was listed; the search goes on with
            // the next one.
            if (!XGetWindowAttributes(display_, children[i], &attributes) ||
                attributes.map_state != IsViewable) {
                continue;
            }
            if (text_property(children[i], "_NET_WM_NAME") == title) {
                found = children[i];
            } else {
                found = search(children[i]);
            }
        }
        if (children) XFree(children);
        return found;
    };
    XSync(display_, False);
    return search(DefaultRootWindow(display_));
}

// The position in the attributes is relative to the parent, which may be a window manager's frame,
// so the window's own origin is translated to root coordinates. The size leaves out the border.
XSession::Geometry XSession::geometry(Window window) const {
    XWindowAttributes attributes;
    XGetWindowAttributes(display_, window, &attributes);
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
    return {x, y, attributes.width, attributes.height};
}

namespace {

// The items of a window property in the given format: 8 (bytes) or 32 (Xlib
// hands these out as longs); nothing when the property is absent or of
// another format.
template <typename Item>
std::vector<Item> property(Display* display, Window window, const char* name, Atom type,
                           int format) {
    // Item has to fit the format: char for 8 and long for 32, even where a long is 64 bits wide,
    // because first + count steps by its size.
    Atom actual;
    int actual_format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::vector<Item> items;
    // The limit of 1024 counts units of 32 bits: 4096 bytes of text or 1024 items of format 32.
    // Anything beyond is cut off.
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1024, False, type,
                           &actual, &actual_format, &count, &after, &data) == Success &&
        data) {
        if (actual_format == format) {
            const Item* first = reinterpret_cast<const Item*>(data);
            items.assign(first, first + count);
        }
        XFree(data);
    }
    return items;
}

}  // namespace

// Takes a property of whatever type, so both STRING and UTF8_STRING are read, as raw bytes. An
// absent one gives an empty string.
std::string XSession::text_property(Window window, const char* name) const {
    const auto bytes = property<char>(display_, window, name, AnyPropertyType, 8);
    return std::string(bytes.begin(), bytes.end());
}

// The type is the caller's choice, not just CARDINAL: XA_ATOM and XA_WINDOW lists are read through
// here too. A property of another type gives no items.
std::vector<long> XSession::cardinal_property(Window window, const char* name, Atom type) const {
    return property<long>(display_, window, name, type, 32);
}

std::vector<std::string> XSession::atom_list_property(Window window, const char* name) const {
    std::vector<std::string> names;
    for (long atom : cardinal_property(window, name, XA_ATOM)) {
        char* atom_name = XGetAtomName(display_, static_cast<Atom>(atom));
        names.emplace_back(atom_name);
        XFree(atom_name);
    }
    return names;
}

// Only the bounding shape counts; a window with just a clip shape gives false.
bool XSession::shaped(Window window) const {
    int bounding = 0, clip = 0, bx, by, cx, cy;
    unsigned bw, bh, cw, ch;
    XShapeQueryExtents(display_, window, &bounding, &bx, &by, &bw, &bh, &clip, &cx, &cy, &cw, &ch);
    return bounding != 0;
}

// Reads from the root window, so the picture has whatever is on top at that place. The rectangle
// must lie within the screen, or the server refuses the request.
Picture XSession::capture(int x, int y, int width, int height) const {
    XSync(display_, False);
    XImage* image =
        XGetImage(display_, DefaultRootWindow(display_), x, y, static_cast<unsigned>(width),
                  static_cast<unsigned>(height), AllPlanes, ZPixmap);
    Picture picture{width, height, {}};
    picture.pixels.reserve(static_cast<size_t>(width * height));
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            // The mask drops the bits above the 24 of colour, which would upset comparisons.
            picture.pixels.push_back(
                static_cast<uint32_t>(XGetPixel(image, column, row) & 0xFFFFFF));
        }
    }
    XDestroyImage(image);
    return picture;
}

// RGB24 ignores the top byte of a pixel, so the values are copied as they are.
bool Picture::write_png(const fs::path& path) const {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    auto* data = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface));
    // The stride is given in bytes and may include padding, so rows are stepped by it, in pixels,
    // rather than by the width.
    const int stride = cairo_image_surface_get_stride(surface) / 4;
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column)
            data[row * stride + column] = at(column, row);
    }
    // Cairo has to be told of pixels that were changed behind its back before it uses the surface
    // again.
    cairo_surface_mark_dirty(surface);
    const bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return ok;
}

// Finds the smallest box round the pixels that differ from the top-left one, in rows from up to
// but not including to; a negative to means the picture's height. The background comes from row 0
// even when from is greater. The box's edges are inclusive: a single pixel at 5, 7 gives left and
// right 5, top and bottom 7. Gives nothing when no pixel differs.
std::optional<Box> drawn_box(const Picture& picture, int from, int to) {
    if (picture.pixels.empty()) return std::nullopt;
    if (to < 0) to = picture.height;
    const uint32_t background = picture.at(0, 0);
    std::optional<Box> box;
    for (int y = from; y < to; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            if (picture.at(x, y) == background) continue;
            if (!box) box = Box{x, y, x, y};
            box->left = std::min(box->left, x);
            box->right = std::max(box->right, x);
            box->top = std::min(box->top, y);
            box->bottom = std::max(box->bottom, y);
        }
    }
    return box;
}

// A file that cannot be read gives a picture without pixels, for which drawn_box() finds nothing.
Picture Picture::read_png(const fs::path& path) {
    cairo_surface_t* surface = cairo_image_surface_create_from_png(path.c_str());
    Picture picture;
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
        cairo_surface_flush(surface);
        picture.width = cairo_image_surface_get_width(surface);
        picture.height = cairo_image_surface_get_height(surface);
        const auto* data = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(surface));
        const int stride = cairo_image_surface_get_stride(surface) / 4;
        for (int row = 0; row < picture.height; ++row) {
            for (int column = 0; column < picture.width; ++column) {
                // Alpha is dropped, so the pixels have the same form as those of capture().
                picture.pixels.push_back(data[row * stride + column] & 0xFFFFFF);
            }
        }
    }
    cairo_surface_destroy(surface);
    return picture;
}

// XTest input goes through the server like a real device's. The sync means that the server has
// handled the motion, not that clients have reacted to it, so a test still has to wait for the
// effect. The same holds for buttons and keys below.
void XSession::move_pointer(int x, int y) const {
    XTestFakeMotionEvent(display_, DefaultScreen(display_), x, y, CurrentTime);
    XSync(display_, False);
}

// Goes down from the root, one child under the pointer at a time, to the innermost window; gives
// the root itself when no window is there.
Window XSession::under_pointer() const {
    Window window = DefaultRootWindow(display_);
    while (true) {
        Window root, child = 0;
        int root_x, root_y, window_x, window_y;
        unsigned mask;
        if (!XQueryPointer(display_, window, &root, &child, &root_x, &root_y, &window_x, &window_y,
                           &mask) ||
            child == 0) {
            return window;
        }
        window = child;
    }
}

// The button stays down until release(), so a drag is press(), move_pointer() and release().
void XSession::press(unsigned button) const {
    XTestFakeButtonEvent(display_, button, True, CurrentTime);
    XSync(display_, False);
}

void XSession::release(unsigned button) const {
    XTestFakeButtonEvent(display_, button, False, CurrentTime);
    XSync(display_, False);
}

void XSession::click(unsigned button) const {
    press(button);
    release(button);
}

// Sends the bare key without modifiers: the keysym of a capital letter types the small one unless
// Shift is held or Caps Lock is on.
void XSession::tap_key(KeySym keysym) const {
    const KeyCode code = XKeysymToKeycode(display_, keysym);
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, False, CurrentTime);
    XSync(display_, False);
}

// Gives the viewable windows directly below the root that bypass the window manager, as menus and
// tooltips do, from the bottom of the stack to the top.
std::vector<Window> XSession::override_redirect_windows() const {
    Window root_return, parent_return;
    Window* children = nullptr;
    unsigned count = 0;
    std::vector<Window> found;
    XSync(display_, False);
    if (!XQueryTree(display_, DefaultRootWindow(display_), &root_return, &parent_return, &children,
                    &count)) {
        return found;
    }
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display_, children[i], &attributes) &&
            attributes.override_redirect && attributes.map_state == IsViewable) {
            found.push_back(children[i]);
        }
    }
    if (children) XFree(children);
    return found;
}

// Returns only once openbox really manages windows, so that a client started next is not dropped.
// The caller owns the returned process and has to end it.
Process start_openbox(const XSession& x) {
    Process wm = spawn({"openbox", "--sm-disable"}, {{"DISPLAY", x.display_name()}}, "/dev/null");
    // Openbox announces itself on the root window some time before it
    // handles requests to map windows, and drops those that come in
    // between: a window of the session's own is asked to map until openbox
    // lists it as a client.
    Display* display = x.display();
    const ::Window root = DefaultRootWindow(display);
    const ::Window probe = XCreateSimpleWindow(display, root, 0, 0, 10, 10, 0, 0, 0);
    auto listed = [&] {
        const auto clients = x.cardinal_property(root, "_NET_CLIENT_LIST", XA_WINDOW);
        return std::find(clients.begin(), clients.end(), static_cast<long>(probe)) != clients.end();
    };
    // Each round asks for the map again, as an earlier request may have been dropped, and gives
    // openbox 300 ms to list the probe before the next.
    const bool managed = wait_for([&] {
        XMapWindow(display, probe);
        XSync(display, False);
        return wait_for(listed, std::chrono::milliseconds(300));
    });
    XDestroyWindow(display, probe);
    XSync(display, False);
    // Waits until the probe has left the client list too, so that a test reading the list does not
    // find it.
    if (!managed || !wait_for([&] { return !listed(); })) {
        wm.kill_now();
        throw std::runtime_error("openbox did not start managing windows");
    }
    return wm;
}

// A compositing manager for screen 0 owns this selection, which is how toolkits tell whether
// transparency works. Waiting for an owner makes sure that clients started afterwards find the
// compositor there.
Process start_xcompmgr(const XSession& x, const fs::path& log) {
    Process compositor = spawn({"xcompmgr"}, {{"DISPLAY", x.display_name()}}, log);
    const Atom selection = XInternAtom(x.display(), "_NET_WM_CM_S0", False);
    if (!wait_for([&] { return XGetSelectionOwner(x.display(), selection) != 0; })) {
        compositor.kill_now();
        throw std::runtime_error("xcompmgr did not take the compositing manager's selection");
    }
    return compositor;
}

}  // namespace e2e

#pragma once

// A real X server for end-to-end tests: Xvfb on a free display, or Xorg with
// the dummy driver for several monitors; the dock started as a user would
// start it, and a client connection that looks at the dock from outside and
// drives the pointer through XTest.

#include <X11/Xlib.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace e2e {

// Polls until the condition holds or the time runs out.
bool wait_for(const std::function<bool()>& condition,
              std::chrono::milliseconds timeout = std::chrono::seconds(10));

// A started program with its standard error in a file.
struct Process {
    pid_t pid = -1;
    std::filesystem::path stderr_path;

    std::string stderr_text() const;
    // Waits for the exit; the exit status, or nothing when it did not exit
    // in time or ended by a signal.
    std::optional<int> wait_exit(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    bool running() const;
    void kill_now();
};

// A started program, ended with the scope that holds it.
struct Owned {
    Process process;
    explicit Owned(Process started = {}) : process(std::move(started)) {}
    Owned(Owned&& other) noexcept : process(std::exchange(other.process, {})) {}
    Owned& operator=(Owned&&) = delete;
    ~Owned() { process.kill_now(); }
};

// Starts argv with the given environment (added to or replacing this
// process's own; a value of nullopt removes the variable), standard error
// into a file and standard output into another or nowhere.
Process spawn(const std::vector<std::string>& argv,
              const std::map<std::string, std::optional<std::string>>& environment,
              const std::filesystem::path& stderr_path,
              const std::filesystem::path& stdout_path = "/dev/null");

// What a program run to its end left behind.
struct Outcome {
    std::optional<int> status;  // nothing when it did not exit in time or died by a signal
    std::string out;
    std::string err;
};

// Runs argv as spawn() does, its standard output and error in files in dir,
// and waits for its end.
Outcome run_to_end(const std::vector<std::string>& argv,
                   const std::map<std::string, std::optional<std::string>>& environment,
                   const std::filesystem::path& dir,
                   std::chrono::milliseconds timeout = std::chrono::seconds(10));

// 0xRRGGBB pixels, rows top to bottom.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
    bool write_png(const std::filesystem::path& path) const;
    // Reads a PNG file; an empty picture when it cannot be read.
    static Picture read_png(const std::filesystem::path& path);
};

// A box of pixels, its edges inclusive.
struct Box {
    int left, top, right, bottom;
    int width() const { return right - left + 1; }
};

// The bounding box of every pixel in rows [from, to) (to the last row when
// to is negative) that differs from the background (taken from the top-left
// corner); nothing when all are the background.
std::optional<Box> drawn_box(const Picture& picture, int from = 0, int to = -1);

// A monitor of the multi-monitor server: one of its outputs, DUMMY0 to
// DUMMY15, showing a rectangle of the screen.
struct Monitor {
    std::string output;
    int width = 0;
    int height = 0;
    int x = 0;
    int y = 0;
    bool primary = false;

    bool operator==(const Monitor&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Monitor& monitor);

class XSession {
  public:
    // Starts Xvfb with one screen of the given size, RANDR and 32-bit visuals.
    XSession(int width, int height);
    // Starts Xorg with the dummy driver and lays its outputs out as
    // set_monitors() does: a real server with several monitors, RANDR,
    // Composite, XTEST, SHAPE and 32-bit visuals. It takes root and virtual
    // terminals; monitors_unavailable() tells whether this machine has them.
    static XSession with_monitors(const std::vector<Monitor>& monitors);
    // Why the multi-monitor server cannot run on this machine, or nothing
    // when it can.
    static std::optional<std::string> monitors_unavailable();
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    const std::string& display_name() const { return name_; }
    Display* display() const { return display_; }
    // The server process, whose CPU time the figures report.
    pid_t server_pid() const { return server_; }

    // Lays the outputs of the multi-monitor server out anew: the listed ones
    // show the given rectangles at 60 Hz, every other output is turned off.
    // Returns once the server reports the outputs connected, which GDK
    // waits for before it lists a monitor.
    void set_monitors(const std::vector<Monitor>& monitors);
    // The monitors the server reports, in the order of their output numbers.
    std::vector<Monitor> monitors() const;

    // The viewable window of this _NET_WM_NAME, if any, searched from the
    // root down.
    std::optional<Window> find_window(const std::string& title) const;
    // The viewable top-level window titled "Quorvel", if any.
    std::optional<Window> find_dock() const { return find_window("Quorvel"); }

    struct Geometry {
        int x, y, width, height;
    };
    Geometry geometry(Window window) const;

    std::string text_property(Window window, const char* name) const;
    std::vector<long> cardinal_property(Window window, const char* name, Atom type) const;
    std::vector<std::string> atom_list_property(Window window, const char* name) const;
    // Whether the window's bounding region is cut to a shape.
    bool shaped(Window window) const;

    // The screen pixels in the rectangle.
    Picture capture(int x, int y, int width, int height) const;

    void move_pointer(int x, int y) const;
    // The deepest window under the pointer: where a press would go.
    Window under_pointer() const;
    void press(unsigned button) const;
    void release(unsigned button) const;
    void click(unsigned button) const;
    // Presses and releases the key of keysym.
    void tap_key(KeySym keysym) const;

    // The viewable override-redirect windows among the root's children:
    // menus and other windows the window manager leaves alone, top last.
    std::vector<Window> override_redirect_windows() const;

    // Closes the test's connection and ends the server, as a server going
    // away does to its clients; nothing of the session is of use after.
    void stop();

  private:
    struct Xorg {};
    XSession(Xorg, const std::vector<Monitor>& monitors);
    // Starts the server of argv, which takes -displayfd, and connects to it.
    void start(std::vector<std::string> argv);
    // Runs xrandr on this display; throws when it fails.
    void xrandr(const std::vector<std::string>& arguments) const;

    pid_t server_ = -1;
    std::string name_;
    Display* display_ = nullptr;
    // Xorg's configuration, log and xrandr's output.
    std::filesystem::path dir_;
    // The modes made so far, and the outputs given each.
    std::set<std::string> modes_;
    std::set<std::pair<std::string, std::string>> output_modes_;
};

// Starts openbox on the session's server and returns once it manages
// windows (throws when it does not within a generous time).
Process start_openbox(const XSession& x);

// Starts xcompmgr on the session's server and returns once it holds the
// compositing manager's selection, which is how the dock learns of it.
Process start_xcompmgr(const XSession& x, const std::filesystem::path& log = "/dev/null");

}  // namespace e2e

/*
 * Starts the programs the end-to-end tests need, gives them an X server of their own and turns
 * screens into comparable pixels. spawn() hands back a Process whose pid the waiting and killing
 * methods work on; run_to_end() combines starting, waiting and collecting output for programs that
 * end by themselves. An XSession starts Xvfb through the same spawn(), learns the display number
 * over a pipe and keeps one Xlib connection for window searches, properties, captures and faked
 * input. Whatever other processes do in answer comes in their own time, so tests poll for it with
 * wait_for().
 */
#include "x_session.hpp"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <cairo.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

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

// The condition is tried before the clock is read, so it runs at least once even with a zero
// timeout, and one that comes true during the last sleep still counts.
bool wait_for(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

std::string Process::stderr_text() const {
    // Read afresh on each call, so a running child can be asked too and gives what it has written
    // so far.
    std::ifstream in(stderr_path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::optional<int> Process::wait_exit(std::chrono::milliseconds timeout) {
    int status = 0;
    // With WNOHANG waitpid returns 0 while the child runs, so the polling ends when it returns the
    // child's own pid.
    const bool exited = wait_for([&] { return waitpid(pid, &status, WNOHANG) == pid; }, timeout);
    if (!exited || !WIFEXITED(status)) return std::nullopt;
    // A reaped pid may be given to another process; -1 keeps kill_now() from signalling that one.
    pid = -1;
    return WEXITSTATUS(status);
}

bool Process::running() const {
    // The sign is checked first because waitpid(-1) would ask about any child of the test.
    return pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0;
}

void Process::kill_now() {
    // kill() with 0 or -1 addresses a process group or every process the user may signal, so such
    // a pid must not get past here.
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    // SIGKILL cannot be caught, so this wait is short; it keeps a zombie from staying behind.
    waitpid(pid, nullptr, 0);
    pid = -1;
}

// Lays environment over the test's own variables: a value sets or replaces one, nullopt removes
// it, so {"DISPLAY", nullopt} hides a DISPLAY the test itself has. Both output files are emptied
// at the start. Throws when the program cannot be started.
Process spawn(const std::vector<std::string>& argv,
              const std::map<std::string, std::optional<std::string>>& environment,
              const fs::path& stderr_path, const fs::path& stdout_path) {
    std::map<std::string, std::string> merged;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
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
    std::vector<std::string> env_strings;
    for (const auto& [name, value] : merged) env_strings.push_back(name + "=" + value);
    // These pointers lead into env_strings, which is filled completely first, since growing it
    // could move the strings. It and args must stay untouched until posix_spawnp returns.
    std::vector<char*> envp;
    for (auto& s : env_strings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = argv;
    std::vector<char*> c_args;
    for (auto& a : args) c_args.push_back(a.data());
    c_args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    Process process;
    process.stderr_path = stderr_path;
    // The error comes back as the return value, not in errno, hence strerror(error).
    const int error =
        posix_spawnp(&process.pid, c_args[0], &actions, nullptr, c_args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (error) throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(error));
    return process;
}

Outcome run_to_end(const std::vector<std::string>& argv,
                   const std::map<std::string, std::optional<std::string>>& environment,
                   const fs::path& dir, std::chrono::milliseconds timeout) {
    Process process = spawn(argv, environment, dir / "stderr", dir / "stdout");
    // Braced initialisers are evaluated left to right, so the wait is over before stderr is read.
    // The file names in dir are fixed: a later run in the same dir replaces the output of an
    // earlier one.
    Outcome outcome{process.wait_exit(timeout), {}, process.stderr_text()};
    std::ifstream out(dir / "stdout", std::ios::binary);
    outcome.out.assign(std::istreambuf_iterator<char>(out), std::istreambuf_iterator<char>());
    return outcome;
}

XSession::XSession(int width, int height) {
    int ready[2];
    if (pipe(ready) != 0) throw std::runtime_error("pipe");
    // The write end stays inheritable, because Xvfb gets its number through -displayfd and writes
    // to it.
    fcntl(ready[0], F_SETFD, FD_CLOEXEC);
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    // With -displayfd the server picks a free display number itself, so several sessions can run
    // side by side. -noreset keeps its state when the last client disconnects.
    server_ =
        spawn({"Xvfb", "-displayfd", std::to_string(ready[1]), "-screen", "0", screen, "-nolisten",
               "tcp", "-noreset", "+extension", "RANDR", "+extension", "Composite", "-wr"},
              {}, "/dev/null")
            .pid;
    // If the test kept this copy open, the read below would never see end of file when Xvfb dies
    // early, and would hang.
    close(ready[1]);

    // Xvfb writes its display number once it accepts connections.
    std::string number;
    // Reading "99" and a newline gives the name ":99"; end of file before any byte leaves number
    // empty.
    char c;
    while (read(ready[0], &c, 1) == 1 && c != '\n') number += c;
    close(ready[0]);
    if (number.empty()) throw std::runtime_error("Xvfb did not start");
    name_ = ":" + number;
    display_ = XOpenDisplay(name_.c_str());
    if (!display_) throw std::runtime_error("cannot open " + name_);
}

XSession::~XSession() {
    // Closed while the server still lives: Xlib by default ends the whole program when it loses
    // its server.
    if (display_) XCloseDisplay(display_);
    if (server_ > 0) {
        // SIGTERM rather than SIGKILL, so that Xvfb can remove its socket and lock file.
        kill(server_, SIGTERM);
        waitpid(server_, nullptr, 0);
    }
}

// Searches depth first from the root, because a window manager may have put the dock inside a
// frame window. The first viewable window with the name wins.
std::optional<Window> XSession::find_dock() const {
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
            if (!XGetWindowAttributes(display_, children[i], &attributes) ||
                attributes.map_state != IsViewable) {
                // Nothing below an unmapped window can be viewable, so the whole branch is
                // skipped.
                continue;
            }
            if (text_property(children[i], "_NET_WM_NAME") == "Quorvel") {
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

XSession::Geometry XSession::geometry(Window window) const {
    XWindowAttributes attributes;
    XGetWindowAttributes(display_, window, &attributes);
    int x = 0, y = 0;
    Window child;
    // The attributes give a position relative to the parent, perhaps a frame; translating the
    // window's own 0, 0 gives its place on the screen.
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
    Atom actual;
    int actual_format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::vector<Item> items;
    // The length 1024 counts 32-bit units: up to 4096 items of format 8 or 1024 of format 32 are
    // read, and the rest of a longer property is left out.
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

std::string XSession::text_property(Window window, const char* name) const {
    // Any type is accepted, so STRING and UTF8_STRING both work; the bytes are not converted.
    const auto bytes = property<char>(display_, window, name, AnyPropertyType, 8);
    return std::string(bytes.begin(), bytes.end());
}

// Serves every 32-bit type, not just CARDINAL: atom lists and window lists are read through it as
// well.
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

Picture XSession::capture(int x, int y, int width, int height) const {
    XSync(display_, False);
    // The rectangle must lie wholly on the screen, or the server answers with an error instead of
    // an image.
    XImage* image =
        XGetImage(display_, DefaultRootWindow(display_), x, y, static_cast<unsigned>(width),
                  static_cast<unsigned>(height), AllPlanes, ZPixmap);
    Picture picture{width, height, {}};
    picture.pixels.reserve(static_cast<size_t>(width * height));
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            picture.pixels.push_back(
                static_cast<uint32_t>(XGetPixel(image, column, row) & 0xFFFFFF));
        }
    }
    XDestroyImage(image);
    return picture;
}

bool Picture::write_png(const fs::path& path) const {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    auto* data = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface));
    // Cairo may pad its rows, so rows are stepped by the stride, turned from bytes into 32-bit
    // pixels, and not by width.
    const int stride = cairo_image_surface_get_stride(surface) / 4;
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column)
            data[row * stride + column] = at(column, row);
    }
    // Cairo has to be told of pixels written behind its back before it uses the surface again.
    cairo_surface_mark_dirty(surface);
    const bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return ok;
}

// A file that cannot be read as a PNG gives a Picture without pixels, which callers can test for.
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
                // Dropping the top byte makes the pixels comparable with those of capture(). Cairo
                // stores colours multiplied by alpha, so white at alpha 0x80 is 0x80808080 and
                // comes out as 0x808080.
                picture.pixels.push_back(data[row * stride + column] & 0xFFFFFF);
            }
        }
    }
    cairo_surface_destroy(surface);
    return picture;
}

void XSession::move_pointer(int x, int y) const {
    XTestFakeMotionEvent(display_, DefaultScreen(display_), x, y, CurrentTime);
    // Returns once the server has handled the motion; whether another client has reacted to it
    // must be polled for.
    XSync(display_, False);
}

// The press lands wherever the pointer is, so move_pointer() comes first. The button stays down
// until release().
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

}  // namespace e2e

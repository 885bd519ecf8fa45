/*
 * Runs headless sway compositors for the tests and reads back their windows and screens. A Sway
 * writes its configuration, starts the compositor and returns once its sockets answer; a
 * NestedSway runs a second one as a client of the first, so that its outputs are windows which can
 * come and go during a test. Queries and commands go through swaymsg and screenshots through grim,
 * each a child process that finds its compositor by socket. In a root test the compositors run as
 * user 65534, which therefore must be able to reach their directories.
 */
#include "sway.hpp"

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>

namespace e2e {

namespace fs = std::filesystem;

namespace {

// The IPC socket of the sway of that process in runtime_dir; empty before
// it made it.
std::string ipc_socket_of(const fs::path& runtime_dir, pid_t sway) {
    // sway-ipc.<uid>.<pid>.sock
    const std::string pid = "." + std::to_string(sway) + ".sock";
    for (const auto& entry : fs::directory_iterator(runtime_dir)) {
        const std::string name = entry.path().filename();
        // The dot before the pid matters: for 42 it accepts "sway-ipc.1000.42.sock" but not
        // "sway-ipc.1000.142.sock".
        if (name.starts_with("sway-ipc.") && name.ends_with(pid)) return entry.path();
    }
    return {};
}

// Whether something listens on the UNIX socket at path.
bool listening(const std::string& path) {
    if (path.empty()) return false;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // address starts zeroed and its last byte is left alone, so the path stays terminated.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    // The socket file appears before the server accepts anyone, so a successful connect is the
    // test, not the file.
    const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return connected;
}

}  // namespace

Sway::Sway(int width, int height, int outputs, SwayOptions options)
    : dir_(fs::temp_directory_path() / ("quorvel-sway." + std::to_string(getpid()))) {
    // The name depends on the pid alone and the directory is emptied here, so one test process may
    // have one Sway at a time.
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "run");
    const bool root = geteuid() == 0;
    const uid_t user = root ? 65534 : geteuid();
    const gid_t group = root ? 65534 : getegid();
    // The runtime directory has to belong to the user sway will run as, with access for that user
    // alone.
    if (chown((dir_ / "run").c_str(), user, group) != 0) throw std::runtime_error("chown");
    chmod((dir_ / "run").c_str(), 0700);
    std::ofstream config(dir_ / "config");
    config << "output HEADLESS-1 resolution " << width << "x" << height << " position 0 0";
    if (options.scale != 1) config << " scale " << options.scale;
    config << "\n";
    if (outputs == 2) {
        // Stands directly to the right of the first: for 1280x720 it starts at x 1280 and measures
        // 1024x720.
        config << "output HEADLESS-2 resolution 1024x" << height << " position " << width << " 0\n";
    }
    if (options.xwayland) {
        // Sway gives its Xwayland's display to what it starts.
        config << "xwayland enable\n";
        config << "exec printenv DISPLAY > " << (dir_ / "x-display").string() << "\n";
    } else {
        config << "xwayland disable\n";
    }
    // Writes out the buffered text, so that sway reads a complete file.
    config.close();
    fs::permissions(dir_, fs::perms::all);  // readable for "nobody"

    std::vector<std::string> argv = {"sway", "-c", (dir_ / "config").string()};
    if (root) {
        // setpriv turns into sway by exec and keeps its pid, which ipc_socket_of() relies on to
        // find the socket name.
        argv.insert(argv.begin(),
                    {"setpriv", "--reuid", "65534", "--regid", "65534", "--clear-groups"});
    }
    // The headless backend and the pixman renderer need neither screen nor GPU, and no input
    // devices are required.
    process_ = spawn(argv,
                     {{"WLR_BACKENDS", "headless"},
                      {"WLR_HEADLESS_OUTPUTS", std::to_string(outputs)},
                      {"WLR_LIBINPUT_NO_DEVICES", "1"},
                      {"WLR_RENDERER", "pixman"},
                      {"XDG_RUNTIME_DIR", runtime_dir()},
                      {"HOME", dir_.string()},
                      {"DISPLAY", std::nullopt},
                      {"WAYLAND_DISPLAY", std::nullopt}},
                     dir_ / "sway.log");
    // Sway makes its IPC socket after its Wayland one.
    if (!wait_for([&] {
            // find_socket() stores what it finds in socket_, so the directory is no longer
            // searched for it once it is there.
            return (!socket_.empty() || !find_socket().empty()) && listening(ipc_socket());
        })) {
        throw std::runtime_error("sway did not start");
    }
    if (options.xwayland) {
        const auto read = [&] {
            // The shell creates the file before printenv writes to it, so an absent or empty file
            // means asking again.
            std::ifstream in(dir_ / "x-display");
            std::getline(in, x_display_);
            return !x_display_.empty();
        };
        if (!wait_for(read)) throw std::runtime_error("sway did not start Xwayland");
        // Xwayland lets in its own user alone; a root test's clients are
        // let in by "nobody". This first client starts it.
        if (root) {
            const Outcome let_in = run_to_end({"setpriv", "--reuid", "65534", "--regid", "65534",
                                               "--clear-groups", "xhost", "+si:localuser:root"},
                                              {{"DISPLAY", x_display_}}, dir_);
            if (let_in.status != 0) throw std::runtime_error("xhost: " + let_in.err);
        }
    }
}
// The polite end is for a sway with Xwayland; any other, or one that does not end in time, is
// killed.
Sway::~Sway() {
    // Asked to end, sway takes its X socket and lock file away with it.
    if (!x_display_.empty() && process_.pid > 0 && kill(process_.pid, SIGTERM) == 0 &&
        wait_for([&] { return waitpid(process_.pid, nullptr, WNOHANG) == process_.pid; })) {
        // The polling above has already reaped the child, so kill_now() must find nothing left to
        // do.
        process_.pid = -1;
    }
    process_.kill_now();
    fs::remove_all(dir_);
}

Picture Sway::screenshot() const {
    const fs::path file = dir_ / "screen.png";
    Process grim = spawn({"grim", file.string()},
                         {{"WAYLAND_DISPLAY", socket_}, {"XDG_RUNTIME_DIR", runtime_dir()}},
                         dir_ / "grim.log");
    // An empty status also differs from 0, so a timeout gives an empty Picture just as a failed
    // grim does.
    if (grim.wait_exit() != 0) return {};
    return Picture::read_png(file);
}

std::optional<std::string> Sway::message(const std::vector<std::string>& words) const {
    // Naming the socket makes the call independent of any SWAYSOCK in the test's environment.
    std::vector<std::string> argv = {"swaymsg", "-s", ipc_socket()};
    argv.insert(argv.end(), words.begin(), words.end());
    const Outcome outcome = run_to_end(argv, {}, dir_, std::chrono::seconds(30));
    if (outcome.status != 0) return std::nullopt;
    return outcome.out;
}

std::string Sway::ipc_socket() const {
    return ipc_socket_of(runtime_dir(), process_.pid);
}

NestedSway::NestedSway(int outputs)
    : outer_(1280, 720),
      dir_(fs::temp_directory_path() / ("quorvel-nested-sway." + std::to_string(getpid()))) {
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    std::ofstream(dir_ / "config") << "xwayland disable\n";
    fs::permissions(dir_, fs::perms::all);
    std::vector<std::string> argv = {"sway", "-c", (dir_ / "config").string()};
    if (geteuid() == 0) {
        argv.insert(argv.begin(),
                    {"setpriv", "--reuid", "65534", "--regid", "65534", "--clear-groups"});
    }
    // Both share the outer one's runtime directory; the nested one's
    // sockets are those the outer one did not make.
    process_ = spawn(argv,
                     {{"WLR_BACKENDS", "wayland"},
                      {"WLR_WL_OUTPUTS", std::to_string(outputs)},
                      {"WLR_RENDERER", "pixman"},
                      {"WAYLAND_DISPLAY", outer_.socket()},
                      {"XDG_RUNTIME_DIR", outer_.runtime_dir()},
                      {"HOME", dir_.string()},
                      {"DISPLAY", std::nullopt}},
                     dir_ / "sway.log");
    // Ready means that both sockets exist and all outputs are listed. The order counts: outputs()
    // asks through ipc_socket_, so that is set first and checked to be there.
    const bool started = wait_for([&] {
        for (const auto& entry : fs::directory_iterator(outer_.runtime_dir())) {
            const std::string name = entry.path().filename();
            // The outer sway's socket is in the same directory and is ruled out by its name, lock
            // files by their ending.
            if (name.starts_with("wayland-") && !name.ends_with(".lock") &&
                name != outer_.socket()) {
                socket_ = name;
            }
        }
        ipc_socket_ = ipc_socket_of(outer_.runtime_dir(), process_.pid);
        return !socket_.empty() && !ipc_socket_.empty() &&
               outputs == static_cast<int>(this->outputs().size());
    });
    if (!started) throw std::runtime_error("nested sway did not start");
}

NestedSway::~NestedSway() {
    // Members are destroyed after this body, so the nested sway ends while the outer one it is a
    // client of still runs.
    process_.kill_now();
    fs::remove_all(dir_);
}

// DISPLAY is removed and GDK is held to Wayland, so a client cannot end up on an X server instead.
std::map<std::string, std::optional<std::string>> NestedSway::client_environment() const {
    return {{"WAYLAND_DISPLAY", socket_},
            {"XDG_RUNTIME_DIR", outer_.runtime_dir()},
            {"SWAYSOCK", ipc_socket_},
            {"GDK_BACKEND", "wayland"},
            {"DISPLAY", std::nullopt}};
}

std::optional<std::string> NestedSway::message(const std::vector<std::string>& words) const {
    std::vector<std::string> argv = {"swaymsg", "-s", ipc_socket_};
    argv.insert(argv.end(), words.begin(), words.end());
    const Outcome outcome = run_to_end(argv, {}, dir_);
    if (outcome.status != 0) return std::nullopt;
    return outcome.out;
}

std::vector<std::string> NestedSway::outputs() const {
    // Each output's name is the first "name" of its object in the reply.
    const std::string reply = message({"-r", "-t", "get_outputs"}).value_or("");
    std::vector<std::string> names;
    const std::string key = "\"name\": \"";
    // A plain text search that relies on swaymsg's spacing after the colon. From "name": "WL-1" it
    // takes WL-1; a null name has no opening quote and is not matched. Without a reply the list is
    // empty.
    for (size_t at = reply.find(key); at != std::string::npos; at = reply.find(key, at + 1)) {
        const size_t start = at + key.size();
        names.push_back(reply.substr(start, reply.find('"', start) - start));
    }
    return names;
}

bool NestedSway::remove_output(const std::string& name) {
    // The outer sway's window of the output is titled after it.
    const std::string criteria = "[title=\"wlroots - " + name + "\"]";
    const Outcome outcome =
        run_to_end({"swaymsg", "-s", outer_.ipc_socket(), criteria + " kill"}, {}, dir_);
    if (outcome.status != 0) return false;
    // The kill command just asks the window to close, so the output's disappearance is waited for.
    return wait_for([&] {
        const auto now = outputs();
        return std::find(now.begin(), now.end(), name) == now.end();
    });
}

bool NestedSway::add_output() {
    // Counted before the request, as the new output could otherwise be in the count already.
    // Nothing else may add or remove outputs during the wait.
    const size_t before = outputs().size();
    if (!message({"create_output"})) return false;
    return wait_for([&] { return outputs().size() == before + 1; });
}

Picture NestedSway::screenshot(const std::string& output) const {
    const fs::path file = dir_ / "screen.png";
    Process grim = spawn({"grim", "-o", output, file.string()},
                         {{"WAYLAND_DISPLAY", socket_}, {"XDG_RUNTIME_DIR", outer_.runtime_dir()}},
                         dir_ / "grim.log");
    if (grim.wait_exit() != 0) return {};
    return Picture::read_png(file);
}

const std::string& Sway::find_socket() {
    for (const auto& entry : fs::directory_iterator(dir_ / "run")) {
        const std::string name = entry.path().filename();
        if (name.starts_with("wayland-") && !name.ends_with(".lock")) socket_ = name;
    }
    return socket_;
}

namespace {

// Visits a container before its children, and tiled children before floating ones. Workspaces and
// outputs have no app_id and X11 windows have a null one, so the visits go to native Wayland
// windows.
void collect_views(JsonObject* container, const std::function<void(JsonObject*)>& visit) {
    if (json_object_has_member(container, "app_id") &&
        !JSON_NODE_HOLDS_NULL(json_object_get_member(container, "app_id"))) {
        visit(container);
    }
    for (const char* list : {"nodes", "floating_nodes"}) {
        if (!json_object_has_member(container, list)) continue;
        JsonArray* children = json_object_get_array_member(container, list);
        for (guint i = 0; i < json_array_get_length(children); ++i) {
            collect_views(json_array_get_object_element(children, i), visit);
        }
    }
}

}  // namespace

// A failed query or unreadable reply visits nothing, which looks the same to the caller as a
// screen without windows.
void for_each_view(const Sway& sway, const std::function<void(JsonObject* view)>& visit) {
    const std::optional<std::string> tree = sway.message({"-r", "-t", "get_tree"});
    if (!tree) return;
    // The parser owns the whole tree, so a view passed to visit is gone after this function
    // returns unless visit takes a reference.
    const std::unique_ptr<JsonParser, decltype(&g_object_unref)> parser(json_parser_new(),
                                                                        g_object_unref);
    if (!json_parser_load_from_data(parser.get(), tree->data(), static_cast<gssize>(tree->size()),
                                    nullptr)) {
        return;
    }
    collect_views(json_node_get_object(json_parser_get_root(parser.get())), visit);
}

void paint_over_cursor(Picture& picture, int x, int y, int scale) {
    // The cursor's image lies within this many logical pixels right of and
    // below the pointer, and reaches this far left of and above it.
    constexpr int kCursorSide = 32;
    constexpr int kCursorSlack = 4;
    if (picture.pixels.empty()) return;
    // The top left pixel stands for the background, so it must show plain background itself.
    const uint32_t background = picture.at(0, 0);
    // Logical pixels are scaled and then cut to the picture: y 10 at scale 2 covers rows 12 to 83,
    // and y 2 starts at row 0 rather than -4.
    for (int row = std::max((y - kCursorSlack) * scale, 0);
         row < std::min((y + kCursorSide) * scale, picture.height); ++row) {
        for (int column = std::max((x - kCursorSlack) * scale, 0);
             column < std::min((x + kCursorSide) * scale, picture.width); ++column) {
            picture.pixels[static_cast<size_t>(row * picture.width + column)] = background;
        }
    }
}

}  // namespace e2e

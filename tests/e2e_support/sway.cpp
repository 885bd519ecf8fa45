#include "sway.hpp"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>

namespace e2e {

namespace fs = std::filesystem;

Sway::Sway(int width, int height, int outputs, bool xwayland)
    : dir_(fs::temp_directory_path() / ("quorvel-sway." + std::to_string(getpid()))) {
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "run");
    const bool root = geteuid() == 0;
    const uid_t user = root ? 65534 : geteuid();
    const gid_t group = root ? 65534 : getegid();
    if (chown((dir_ / "run").c_str(), user, group) != 0) throw std::runtime_error("chown");
    chmod((dir_ / "run").c_str(), 0700);
    std::ofstream config(dir_ / "config");
    config << "output HEADLESS-1 resolution " << width << "x" << height << " position 0 0\n";
    if (outputs == 2) {
        config << "output HEADLESS-2 resolution 1024x" << height << " position " << width << " 0\n";
    }
    if (xwayland) {
        // Sway gives its Xwayland's display to what it starts.
        config << "xwayland enable\n";
        config << "exec printenv DISPLAY > " << (dir_ / "x-display").string() << "\n";
    } else {
        config << "xwayland disable\n";
    }
    config.close();
    fs::permissions(dir_, fs::perms::all);  // readable for "nobody"

    std::vector<std::string> argv = {"sway", "-c", (dir_ / "config").string()};
    if (root) {
        argv.insert(argv.begin(),
                    {"setpriv", "--reuid", "65534", "--regid", "65534", "--clear-groups"});
    }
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
    if (!wait_for([&] { return !socket_.empty() || !find_socket().empty(); })) {
        throw std::runtime_error("sway did not start");
    }
    if (xwayland) {
        const auto read = [&] {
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
Sway::~Sway() {
    // Asked to end, sway takes its X socket and lock file away with it.
    if (!x_display_.empty() && process_.pid > 0 && kill(process_.pid, SIGTERM) == 0 &&
        wait_for([&] { return waitpid(process_.pid, nullptr, WNOHANG) == process_.pid; })) {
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
    if (grim.wait_exit() != 0) return {};
    return Picture::read_png(file);
}

std::string Sway::ipc_socket() const {
    for (const auto& entry : fs::directory_iterator(runtime_dir())) {
        if (entry.path().filename().string().starts_with("sway-ipc.")) return entry.path();
    }
    return {};
}

const std::string& Sway::find_socket() {
    for (const auto& entry : fs::directory_iterator(dir_ / "run")) {
        const std::string name = entry.path().filename();
        if (name.starts_with("wayland-") && !name.ends_with(".lock")) socket_ = name;
    }
    return socket_;
}

}  // namespace e2e

#include "sway.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>

namespace e2e {

namespace fs = std::filesystem;

Sway::Sway(int width, int height, int outputs, int scale)
    : dir_(fs::temp_directory_path() / ("quorvel-sway." + std::to_string(getpid()))) {
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "run");
    const bool root = geteuid() == 0;
    const uid_t user = root ? 65534 : geteuid();
    const gid_t group = root ? 65534 : getegid();
    if (chown((dir_ / "run").c_str(), user, group) != 0) throw std::runtime_error("chown");
    chmod((dir_ / "run").c_str(), 0700);
    std::ofstream config(dir_ / "config");
    config << "output HEADLESS-1 resolution " << width << "x" << height << " position 0 0";
    if (scale != 1) config << " scale " << scale;
    config << "\n";
    if (outputs == 2) {
        config << "output HEADLESS-2 resolution 1024x" << height << " position " << width << " 0\n";
    }
    config << "xwayland disable\n";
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
}
Sway::~Sway() {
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

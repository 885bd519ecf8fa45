#include "weston.hpp"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "proc.hpp"

namespace e2e {

namespace fs = std::filesystem;

namespace {

// Where weston says which X display Xwayland serves.
constexpr std::string_view kListening = "xserver listening on display ";

}  // namespace

Weston::Weston(bool xwayland)
    : dir_(fs::temp_directory_path() / ("quorvel-weston." + std::to_string(getpid()))) {
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "run");
    chmod((dir_ / "run").c_str(), 0700);
    std::vector<std::string> argv = {"weston",
                                     "--backend=headless-backend.so",
                                     "--no-config",
                                     "--width=1280",
                                     "--height=720",
                                     "--socket=" + socket_,
                                     "--log=" + (dir_ / "weston.log").string()};
    if (xwayland) {
        // weston makes the X sockets but not their directory, which an X
        // server makes at boot or when it first starts.
        if (mkdir("/tmp/.X11-unix", 01777) == 0) chmod("/tmp/.X11-unix", 01777);
        argv.emplace_back("--xwayland");
    }
    process_ = spawn(argv,
                     {{"XDG_RUNTIME_DIR", runtime_dir()},
                      {"HOME", dir_.string()},
                      {"DISPLAY", std::nullopt},
                      {"WAYLAND_DISPLAY", std::nullopt},
                      {"WAYLAND_SOCKET", std::nullopt}},
                     dir_ / "stderr");
    const bool ready = wait_for([&] {
        if (!fs::exists(dir_ / "run" / socket_)) return false;
        if (!xwayland) return true;
        const std::string text = log();
        const size_t at = text.find(kListening);
        if (at == std::string::npos) return false;
        const size_t start = at + kListening.size();
        x_display_ = text.substr(start, text.find('\n', start) - start);
        return true;
    });
    if (!ready) {
        process_.kill_now();
        throw std::runtime_error("weston did not start: " + log());
    }
}

Weston::~Weston() {
    // Ended by SIGTERM, weston removes the X display's socket and lock file.
    // Its Xwayland and shell clients end once their connection to it is
    // gone, but weston does not wait for them.
    const std::vector<pid_t> clients = test::children(process_.pid);
    kill(process_.pid, SIGTERM);
    if (wait_for([&] { return waitpid(process_.pid, nullptr, WNOHANG) == process_.pid; })) {
        process_.pid = -1;
    } else {
        process_.kill_now();
    }
    for (const pid_t client : clients) {
        // Left to init, which collects them soon after they end.
        if (wait_for([client] { return test::gone(client); })) continue;
        const auto fields = test::stat_fields(client);
        if (!fields.empty() && fields[0] != "Z") kill(client, SIGKILL);
    }
    fs::remove_all(dir_);
}

std::string Weston::log() const {
    std::ifstream in(dir_ / "weston.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace e2e

#pragma once

// Headless sway for end-to-end tests on Wayland.

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "x_session.hpp"

namespace e2e {

// Headless sway on one output of the given size, or two side by side (the
// second as high and 1024 wide, right of the first); the first output at
// the given scale, its logical size its size divided by the scale. Sway
// refuses to run as root, so a root test runs it as the unprivileged
// "nobody" user; the dock and the screenshots connect as whoever runs the
// test.
class Sway {
  public:
    Sway(int width, int height, int outputs = 1, int scale = 1);
    ~Sway();
    Sway(const Sway&) = delete;
    Sway& operator=(const Sway&) = delete;

    std::string runtime_dir() const { return (dir_ / "run").string(); }
    const std::string& socket() const { return socket_; }
    // The socket's full path, for clients that do not look in runtime_dir().
    std::string socket_path() const { return runtime_dir() + "/" + socket_; }
    // The path of sway's IPC socket (what SWAYSOCK names), empty before
    // sway made it.
    std::string ipc_socket() const;

    // What the outputs show, through grim.
    Picture screenshot() const;

    // The environment (for spawn()) of a GTK client of this compositor,
    // kept off any X display.
    std::map<std::string, std::optional<std::string>> client_environment() const {
        return {{"WAYLAND_DISPLAY", socket_},
                {"XDG_RUNTIME_DIR", runtime_dir()},
                {"GDK_BACKEND", "wayland"},
                {"NO_AT_BRIDGE", "1"},
                {"DISPLAY", std::nullopt}};
    }

  private:
    const std::string& find_socket();

    std::filesystem::path dir_;
    std::string socket_;
    Process process_;
};

}  // namespace e2e

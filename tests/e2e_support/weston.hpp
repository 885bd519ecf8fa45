#pragma once

// Headless weston for end-to-end tests: a Wayland compositor without
// layer-shell, as GNOME's Mutter is one, with Xwayland when asked.

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "x_session.hpp"

namespace e2e {

// Headless weston with its desktop shell on one 1280x720 output, in a
// runtime directory of its own. With Xwayland, weston listens on the first
// free X display and starts Xwayland when the first X client connects.
class Weston {
  public:
    explicit Weston(bool xwayland);
    ~Weston();
    Weston(const Weston&) = delete;
    Weston& operator=(const Weston&) = delete;

    std::string runtime_dir() const { return (dir_ / "run").string(); }
    const std::string& socket() const { return socket_; }
    // The X display of its Xwayland (":N"); empty without Xwayland.
    const std::string& x_display() const { return x_display_; }

    // The environment (for spawn()) of a client of this compositor, as a
    // session on it gives one: WAYLAND_DISPLAY, and DISPLAY naming Xwayland
    // when there is one.
    std::map<std::string, std::optional<std::string>> client_environment() const {
        return {{"WAYLAND_DISPLAY", socket_},
                {"XDG_RUNTIME_DIR", runtime_dir()},
                {"DISPLAY", x_display_.empty() ? std::nullopt : std::optional(x_display_)},
                {"GDK_BACKEND", std::nullopt}};
    }

    // weston's log, for messages of failed tests.
    std::string log() const;

  private:
    std::filesystem::path dir_;
    std::string socket_ = "wayland-1";
    std::string x_display_;
    Process process_;
};

}  // namespace e2e

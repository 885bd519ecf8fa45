#pragma once

// Headless sway for end-to-end tests on Wayland.

#include <json-glib/json-glib.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "x_session.hpp"

namespace e2e {

// What a test's sway has beyond its outputs.
struct SwayOptions {
    // The first output's scale: its logical size is its size divided by it.
    int scale = 1;
    // X11 clients can connect too (Xwayland starts with the first one).
    bool xwayland = false;
};

// Headless sway on one output of the given size, or two side by side (the
// second as high and 1024 wide, right of the first). Sway refuses to run as
// root, so a root test runs it as the unprivileged "nobody" user; the dock
// and the screenshots connect as whoever runs the test.
class Sway {
  public:
    Sway(int width, int height, int outputs = 1, SwayOptions options = {});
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

    // The X display of sway's Xwayland (":1", say), empty without one.
    const std::string& x_display() const { return x_display_; }

    // swaymsg's output for these words, or nothing when it failed.
    std::optional<std::string> message(const std::vector<std::string>& words) const;

    // Ends the compositor, as a crash does.
    void stop() { process_.kill_now(); }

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
    std::string x_display_;
    Process process_;
};

// A sway whose outputs can come and go, which headless sway's cannot: one
// nested in a headless sway, each of its outputs a window of the outer one
// (WL-1, WL-2, ... as they are made, never named twice). Closing the window
// takes the output away.
class NestedSway {
  public:
    explicit NestedSway(int outputs);
    ~NestedSway();
    NestedSway(const NestedSway&) = delete;
    NestedSway& operator=(const NestedSway&) = delete;

    // The environment (for spawn()) of a client of the nested sway.
    std::map<std::string, std::optional<std::string>> client_environment() const;
    // The nested sway's outputs, by name.
    std::vector<std::string> outputs() const;
    // Takes the output away; true once it is gone.
    bool remove_output(const std::string& name);
    // Makes another output; true once it is there.
    bool add_output();
    // What the output shows, through grim; empty when it cannot be taken.
    Picture screenshot(const std::string& output) const;

  private:
    // swaymsg's output against the nested sway, or nothing when it failed.
    std::optional<std::string> message(const std::vector<std::string>& words) const;

    Sway outer_;
    std::filesystem::path dir_;
    Process process_;
    std::string socket_;
    std::string ipc_socket_;
};

// Calls visit with each view of sway's layout tree (a container with an app
// id), depth first, as get_tree gives it; with none when sway cannot be asked.
void for_each_view(const Sway& sway, const std::function<void(JsonObject* view)>& visit);

// Sway draws its cursor (or the one the surface under it asks for) into the
// output, right of and below the pointer: that corner of picture, for the
// pointer at logical x, y on an output of scale, is painted over with the
// picture's background (its top-left pixel).
void paint_over_cursor(Picture& picture, int x, int y, int scale);

}  // namespace e2e

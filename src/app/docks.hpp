#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/program.hpp"
#include "base/diag.hpp"
#include "base/idle.hpp"
#include "platform/platform.hpp"

namespace app {

// The dock's windows: one, on the monitor the configuration chooses, or with
// output = "all" one on every monitor, each with its own window, state and
// timer, coming and going with the monitors. All of them share the
// configuration, the launcher (every dock shows every launch) and one
// window tracker. The dock of a monitor that went is hidden and kept for
// the next monitor that comes: a toolkit window on a Wayland output that
// was taken away cannot be closed without taking another dock's surface
// with it, and there are never more docks than monitors were at once.
class Docks {
  public:
    // Opens the windows; false, with the line said, when no window can be
    // made for the first dock.
    Docks(Dock dock, platform::Backend& backend, sys::Launcher& launcher,
          platform::EventLoop& loop);
    ~Docks();
    Docks(const Docks&) = delete;
    Docks& operator=(const Docks&) = delete;

    // Whether a window could be made for every dock at start.
    bool opened() const { return opened_; }
    void show();

    // Changes of the configured items the user makes in any of the docks
    // go to changed (see Parts::change_items).
    void change_items(std::function<void(const ItemsChange&)> changed) {
        change_items_ = std::move(changed);
    }

    // The configuration was read again (see Program::reload).
    void reload(std::vector<catalogue::DockItem> items, config::Config config, size_t beyond);

  private:
    class SharedBackend;
    struct OneDock;

    // The monitors each dock goes on: every monitor's name (of the
    // model's screen, read once per change) with output = "all", else the
    // one of the configuration (empty: whichever it chooses).
    std::vector<std::string> wanted() const;
    // Opens a dock for the output (empty: the one the configuration
    // chooses); false when no window can be made for it.
    bool open(const std::string& output);
    // A dock that shows, if any.
    const OneDock* shown_dock() const;
    // Docks come for monitors that came, and go with those that went.
    void follow_monitors();
    // The configuration of the dock on output.
    config::Config config_for(const std::string& output) const;

    std::unique_ptr<SharedBackend> backend_;
    sys::Launcher& launcher_;
    platform::EventLoop& loop_;
    // What every dock is made from: the configuration and its items, and
    // the screen as last read.
    Dock model_;
    std::vector<std::unique_ptr<OneDock>> docks_;
    std::unique_ptr<platform::MonitorWatch> monitors_;
    base::IdleOnce monitors_changed_;
    // From the monitors' change until the docks followed it: each dock is
    // told of it too, and what they say is said once.
    std::optional<base::OnceEach> change_;
    bool opened_ = false;
    bool shown_ = false;
    std::function<void(const ItemsChange&)> change_items_ = [](const ItemsChange&) {};
};

}  // namespace app

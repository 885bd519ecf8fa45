#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "dock/state.hpp"
#include "running/window.hpp"
#include "system/launch.hpp"

namespace app {

// A startup notification for a launch: the id, and the variables the
// application finds it in.
struct StartupNotice {
    std::string id;
    sys::Environment environment;
};

// Startup notification as the display offers it.
class StartupNotifier {
  public:
    virtual ~StartupNotifier() = default;
    // For the application called name that command_line starts, for a press
    // at time; nothing where the display gives none.
    virtual std::optional<StartupNotice> begin(const std::string& name,
                                               const std::string& command_line, uint32_t time) = 0;
    virtual void end(const std::string& id) = 0;
};

// One timer: calls fired once, ms after it was started; starting it again
// replaces the time it fires at.
class Timer {
  public:
    virtual ~Timer() = default;
    virtual void start(int ms) = 0;
    virtual void stop() = 0;
    // Set by whoever starts it.
    std::function<void()> fired = [] {};
};

// Who carries out update's effects: the launcher, and, where the dock
// follows running apps, the requests for their windows and the startup
// notification of launches; now_ms is the time on the clock of dock::Tick.
struct Carriers {
    sys::Launcher& launcher;
    running::WindowRequests* windows = nullptr;
    StartupNotifier* startup = nullptr;
    int64_t now_ms = 0;
    // The timer of a dock that hides.
    Timer* timer = nullptr;
};

// Carries out what update asked for, in order: a launch starts the item's
// command line as a detached process, in a scope of its own where the
// launcher can give it one, and in a terminal (terminal_prefix) when the
// item's desktop entry asks for one; without a terminal it says so and
// starts nothing. Where the dock follows running apps, an entry with
// StartupNotify=true is started with a startup notification. Requests for
// windows go to the window tracker. Returns what update is to hear of it: a
// Launched for each process started.
std::vector<dock::DockMessage> carry_out(const dock::Effects& effects, const dock::DockState& state,
                                         const Carriers& carriers);

inline std::vector<dock::DockMessage> carry_out(const dock::Effects& effects,
                                                const dock::DockState& state,
                                                sys::Launcher& launcher) {
    return carry_out(effects, state, Carriers{launcher});
}

}  // namespace app

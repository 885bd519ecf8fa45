#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// A startup notification begun for an application about to start: its id,
// and the variables ("NAME=value") the application is to find it in.
struct Startup {
    std::string id;
    std::vector<std::string> environment;
};

// Begins a startup notification for the application called name that
// command_line starts, for a press at time (the window system's time of the
// press): on X11 a startup sequence, announced to the desktop, whose id the
// application finds in DESKTOP_STARTUP_ID; on Wayland an activation token
// (activation_token), in XDG_ACTIVATION_TOKEN and DESKTOP_STARTUP_ID.
// Nothing where the display gives none.
std::optional<Startup> begin_startup(const std::string& name, const std::string& command_line,
                                     uint32_t time, bool activation_token);

// Ends a startup notification begun here (on X11 the desktop is told the
// sequence is over); an id already ended is passed over.
void end_startup(const std::string& id);

}  // namespace platform

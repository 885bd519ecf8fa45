#pragma once

namespace platform {

// The connection to the display is gone: says so in the dock's own words,
// never the toolkit's, and ends the dock with status 1, so that a session
// manager that restarts it on failure tries again.
[[noreturn]] void display_lost();

}  // namespace platform

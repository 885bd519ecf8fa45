#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "ui/screen.hpp"

namespace sys {

// Measuring the X screen with xrandr, bounded in time and output.

// xrandr's real output is a few KiB and comes within tens of milliseconds;
// one that hangs or writes without end must not hold up or flood the dock.
inline constexpr size_t kXrandrOutputLimit = 64 * 1024;
inline constexpr int kXrandrTimeoutMs = 2000;

// A measurement under way: xrandr started and not yet read, so that
// start-up can go on while it runs. No process when it could not start.
struct PendingScreen {
    int pid = -1;
    int output = -1;          // read end of its standard output
    int64_t deadline_ms = 0;  // on the monotonic clock
};

// Starts "program --current", found through PATH, with standard input empty
// and standard error discarded.
PendingScreen start_measuring_screen(const char* program = "xrandr",
                                     int timeout_ms = kXrandrTimeoutMs);

// Reads at most kXrandrOutputLimit bytes of its output until it ends or the
// deadline passes, and reaps it, killing it when it is not done by then or
// has written up to the limit. The screen size from what was read; the
// fallback when it could not run, said nothing usable or ran out of time.
ui::ScreenSize finish_measuring_screen(PendingScreen& pending);

// The screen size from xrandr's output: the first line that starts with
// "Screen", contains "current" and has an "x" after it decides; nothing when
// no line decides or its numbers do not parse.
std::optional<ui::ScreenSize> parse_xrandr_output(std::string_view output);

}  // namespace sys

#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <variant>
#include <vector>

// Starts a command line (split at white space, no shell, no quoting) as a
// detached process and reports on standard error: "launching ..." first,
// then "failed to launch ..." if the program could not be run. Returns once
// the program has replaced the new process or failed to; never waits for it.
void launch(const std::string& command_line);

// Runs words[0] (searched on PATH when it holds no "/") with the remaining
// words as arguments, in a new session, its standard streams on /dev/null,
// no other descriptor inherited, the broken-pipe signal at its default and no
// signal blocked. The process is reaped when it exits, so none is left as a
// zombie. Returns its pid, or the error text.
std::variant<pid_t, std::string> spawn_detached(const std::vector<std::string_view>& words);

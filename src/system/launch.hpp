#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "system/scope.hpp"

namespace sys {

// Told the pid of a started process once it has ended and been reaped.
using ProcessExit = std::function<void(pid_t)>;

// Variables ("NAME=value") a started process gets on top of the dock's
// environment, replacing any of the same name.
using Environment = std::vector<std::string>;

// Starts a command line (split at white space, no shell, no quoting) as a
// detached process and reports on standard error: "launching ..." first,
// then "failed to launch ..." if the program could not be run. Returns once
// the program has replaced the new process or failed to; never waits for it.
// The process's pid, nothing when none was started.
std::optional<pid_t> launch(const std::string& command_line, const ProcessExit& exited = {},
                            const Environment& environment = {});

// Runs words[0] (searched on PATH when it holds no "/") with the remaining
// words as arguments, in a new session, its standard streams on /dev/null,
// no other descriptor inherited, the broken-pipe signal at its default and no
// signal blocked. The process is reaped when it exits, so none is left as a
// zombie, and exited is told. Returns its pid, or the error text.
std::variant<pid_t, std::string> spawn_detached(const std::vector<std::string_view>& words,
                                                const ProcessExit& exited = {},
                                                const Environment& environment = {});

// A process started and held back before it runs its program: it runs it
// once gate is closed, or when wait_ms have passed. The program's failure to
// run, if it fails, arrives on errors as the error number.
struct HeldProcess {
    pid_t pid;
    int gate;    // write end; closing it lets the process go on
    int errors;  // read end; empty at the end when the program runs
};

// spawn_detached's process, held back. The process is reaped when it exits
// and exited is told.
std::variant<HeldProcess, std::string> spawn_held(const std::vector<std::string_view>& words,
                                                  int wait_ms, const ProcessExit& exited = {},
                                                  const Environment& environment = {});

// The terminal that runs command lines of entries that ask for one, as the
// words put before the command line: "x-terminal-emulator -e" where Debian's
// alternative is on PATH, else "xterm -e"; nothing when neither is.
std::optional<std::string> terminal_prefix();

// One application to start: its command line, and for its scope the app id
// that names it and the name that describes it; what it gets on top of the
// dock's environment.
struct LaunchRequest {
    std::string command_line;
    std::string app_id;
    std::string name;
    Environment environment = {};
};

// How long a started application waits for its scope at most.
inline constexpr int kScopeWaitMs = 1000;

// What starts the applications the dock launches.
class Launcher {
  public:
    virtual ~Launcher() = default;
    // The process's pid, nothing when none was started.
    virtual std::optional<pid_t> launch(const LaunchRequest& request) = 0;
    // Whom to tell of each started process's end.
    void when_exited(ProcessExit exited) { exited_ = std::move(exited); }

  protected:
    ProcessExit exited_;
};

// Starts applications, each in a systemd scope of its own while a systemd
// user manager is on the session bus, so that they outlive the dock's own
// unit. The process waits for its scope before it runs the program, but the
// dock never waits for either; without a user manager applications start as
// launch starts them.
class ScopeLauncher : public Launcher {
  public:
    explicit ScopeLauncher(const std::optional<std::string>& bus_address = session_bus_address());

    // launch's lines, and the first time a scope cannot be had, "could not
    // give <name> its own scope: <reason>"; later failures stay quiet.
    std::optional<pid_t> launch(const LaunchRequest& request) override;

    const SystemdScopes& scopes() const { return scopes_; }

  private:
    SystemdScopes scopes_;
    bool failure_reported_ = false;
};

}  // namespace sys

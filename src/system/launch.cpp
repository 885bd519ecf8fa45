#include "system/launch.hpp"

#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <poll.h>
#include <spawn.h>
#include <unistd.h>

#include <pthread.h>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <memory>

#include "base/diag.hpp"
#include "base/text.hpp"

namespace sys {

std::optional<pid_t> launch(const std::string& command_line, const ProcessExit& exited,
                            const Environment& environment) {
    base::diag("launching " + command_line);
    const std::vector<std::string_view> words = base::split_white_space(command_line);
    if (words.empty()) return std::nullopt;
    const auto started = spawn_detached(words, exited, environment);
    if (const auto* error = std::get_if<std::string>(&started)) {
        base::diag("failed to launch " + command_line + ": " + *error);
        return std::nullopt;
    }
    return std::get<pid_t>(started);
}

namespace {

// Owns the two spawn descriptions for the duration of one start.
struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;

    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    int prepare() {
        int error = 0;
        if (!error) error = posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        if (!error) error = posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        if (!error) error = posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        // The dock's display connection and any file it holds stay with the dock.
        if (!error) error = posix_spawn_file_actions_addclosefrom_np(&actions, 3);

        sigset_t to_default;
        sigemptyset(&to_default);
        sigaddset(&to_default, SIGPIPE);  // the dock itself ignores it
        sigset_t none_blocked;
        sigemptyset(&none_blocked);
        if (!error) error = posix_spawnattr_setsigdefault(&attributes, &to_default);
        if (!error) error = posix_spawnattr_setsigmask(&attributes, &none_blocked);
        if (!error) {
            error = posix_spawnattr_setflags(
                &attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
        }
        return error;
    }
};

}  // namespace

namespace {

// The dock's environment with the changes made: variables of the same name
// replaced, new ones added. Empty for no changes: the dock's own is used.
std::vector<std::string> changed_environment(const Environment& changes) {
    if (changes.empty()) return {};
    auto name_of = [](std::string_view entry) { return entry.substr(0, entry.find('=')); };
    std::vector<std::string> result;
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view name = name_of(*entry);
        const bool replaced = std::any_of(changes.begin(), changes.end(), [&](const auto& change) {
            return name_of(change) == name;
        });
        if (!replaced) result.emplace_back(*entry);
    }
    result.insert(result.end(), changes.begin(), changes.end());
    return result;
}

// A program's arguments and environment as exec takes them, made before a
// new process starts, which may then allocate nothing.
class ProgramCall {
  public:
    ProgramCall(const std::vector<std::string_view>& words, const Environment& environment)
        : environment_(changed_environment(environment)) {
        args_.reserve(words.size());
        for (std::string_view word : words) {
            // No argument can hold a NUL byte.
            if (word.find('\0') != std::string_view::npos) {
                error_ = "nul byte found in provided data";
                return;
            }
            args_.emplace_back(word);
        }
        argv_ = pointers(args_);
        envp_ = environment_.empty() ? environ : (env_pointers_ = pointers(environment_)).data();
    }
    ProgramCall(const ProgramCall&) = delete;
    ProgramCall& operator=(const ProgramCall&) = delete;

    // Why the words make no call; nothing when they do.
    const std::optional<std::string>& error() const { return error_; }
    char* const* argv() { return argv_.data(); }
    char* const* envp() const { return envp_; }

  private:
    static std::vector<char*> pointers(std::vector<std::string>& strings) {
        std::vector<char*> result;
        for (std::string& text : strings) result.push_back(text.data());
        result.push_back(nullptr);
        return result;
    }

    std::vector<std::string> args_;
    std::vector<std::string> environment_;
    std::vector<char*> argv_;
    std::vector<char*> env_pointers_;
    char** envp_ = environ;
    std::optional<std::string> error_;
};

// GLib's main loop collects the exit status as soon as the process ends, so
// no zombie stays behind; the dock never looks at the status.
void reap_when_done(pid_t pid, const ProcessExit& exited) {
    g_child_watch_add_full(
        G_PRIORITY_DEFAULT, pid,
        [](GPid ended, gint, gpointer data) {
            if (auto& told = *static_cast<ProcessExit*>(data)) told(ended);
        },
        new ProcessExit(exited), [](gpointer data) { delete static_cast<ProcessExit*>(data); });
}

int64_t monotonic_ms() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// In the new process, between fork and exec: only async-signal-safe calls,
// since other threads of the dock may have held locks at the fork. The
// streams go to /dev/null, every other descriptor but the two pipes is
// closed, signals are as spawn_detached leaves them; then it waits for the
// gate to close, wait_ms at most, and runs the program. A program that
// cannot run leaves its error number on the error pipe.
[[noreturn]] void run_held(char* const* argv, char* const* envp, int gate, int errors,
                           int wait_ms) {
    setsid();
    // As spawn_detached opens them: read-only for input, write-only for output.
    for (int fd = 0; fd <= 2; ++fd) {
        const int null = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (null >= 0 && null != fd) {
            dup2(null, fd);
            close(null);
        }
    }
    const int low = gate < errors ? gate : errors;
    const int high = gate < errors ? errors : gate;
    if (low > 3) close_range(3, static_cast<unsigned>(low) - 1, 0);
    if (high > low + 1)
        close_range(static_cast<unsigned>(low) + 1, static_cast<unsigned>(high) - 1, 0);
    close_range(static_cast<unsigned>(high) + 1, ~0U, 0);

    // Handlers go back to the default; what the dock ignores stays ignored,
    // but for the broken-pipe signal.
    for (int number = 1; number < NSIG; ++number) {
        struct sigaction action {};
        if (sigaction(number, nullptr, &action) != 0) continue;
        if (action.sa_handler == SIG_IGN && number != SIGPIPE) continue;
        if (action.sa_handler == SIG_DFL) continue;
        action = {};
        action.sa_handler = SIG_DFL;
        sigaction(number, &action, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);

    const int64_t deadline = monotonic_ms() + wait_ms;
    for (;;) {
        pollfd wait{gate, POLLIN, 0};
        const int64_t left = deadline - monotonic_ms();
        if (left <= 0 || poll(&wait, 1, static_cast<int>(left)) >= 0 || errno != EINTR) break;
    }
    execvpe(argv[0], argv, envp);
    const int error = errno;
    while (write(errors, &error, sizeof error) < 0 && errno == EINTR) {
    }
    _exit(127);
}

}  // namespace

std::variant<pid_t, std::string> spawn_detached(const std::vector<std::string_view>& words,
                                                const ProcessExit& exited,
                                                const Environment& environment) {
    ProgramCall call(words, environment);
    if (call.error()) return *call.error();

    SpawnSetup setup;
    pid_t pid = 0;
    int error = setup.prepare();
    if (!error) {
        error = posix_spawnp(&pid, call.argv()[0], &setup.actions, &setup.attributes, call.argv(),
                             call.envp());
    }
    if (error) return base::os_error_text(error);
    reap_when_done(pid, exited);
    return pid;
}

std::variant<HeldProcess, std::string> spawn_held(const std::vector<std::string_view>& words,
                                                  int wait_ms, const ProcessExit& exited,
                                                  const Environment& environment) {
    ProgramCall call(words, environment);
    if (call.error()) return *call.error();

    int gate[2];
    int errors[2];
    if (pipe2(gate, O_CLOEXEC) != 0) return base::os_error_text(errno);
    if (pipe2(errors, O_CLOEXEC) != 0) {
        const int error = errno;
        close(gate[0]);
        close(gate[1]);
        return base::os_error_text(error);
    }
    // No signal handler of the dock may run in the new process: signals wait
    // until it has put every handler back to the default.
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    const pid_t pid = fork();
    if (pid == 0) run_held(call.argv(), call.envp(), gate[0], errors[1], wait_ms);
    const int error = errno;
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    close(gate[0]);
    close(errors[1]);
    if (pid < 0) {
        close(gate[1]);
        close(errors[0]);
        return base::os_error_text(error);
    }
    reap_when_done(pid, exited);
    return HeldProcess{pid, gate[1], errors[0]};
}

std::optional<std::string> terminal_prefix() {
    for (const char* terminal : {"x-terminal-emulator", "xterm"}) {
        gchar* found = g_find_program_in_path(terminal);
        g_free(found);
        if (found) return std::string(terminal) + " -e";
    }
    return std::nullopt;
}

namespace {

// Says, once it is known, that a held process could not run its program.
void report_exec_failure(int errors, const std::string& command_line) {
    g_unix_fd_add_full(
        G_PRIORITY_DEFAULT, errors, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR),
        [](gint fd, GIOCondition, gpointer data) -> gboolean {
            int error = 0;
            ssize_t n;
            while ((n = read(fd, &error, sizeof error)) < 0 && errno == EINTR) {
            }
            if (n == static_cast<ssize_t>(sizeof error)) {
                base::diag("failed to launch " + *static_cast<std::string*>(data) + ": " +
                           base::os_error_text(error));
            }
            close(fd);
            return G_SOURCE_REMOVE;
        },
        new std::string(command_line),
        [](gpointer data) { delete static_cast<std::string*>(data); });
}

// Closes a descriptor when the last holder lets it go.
struct Descriptor {
    int fd;
    explicit Descriptor(int d) : fd(d) {}
    ~Descriptor() { close(fd); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
};

}  // namespace

ScopeLauncher::ScopeLauncher(const std::optional<std::string>& bus_address)
    : scopes_(bus_address) {}

std::optional<pid_t> ScopeLauncher::launch(const LaunchRequest& request) {
    if (!scopes_.holds_launches()) {
        return sys::launch(request.command_line, exited_, request.environment);
    }
    base::diag("launching " + request.command_line);
    const std::vector<std::string_view> words = base::split_white_space(request.command_line);
    if (words.empty()) return std::nullopt;
    const auto started = spawn_held(words, kScopeWaitMs, exited_, request.environment);
    if (const auto* error = std::get_if<std::string>(&started)) {
        base::diag("failed to launch " + request.command_line + ": " + *error);
        return std::nullopt;
    }
    const HeldProcess& process = std::get<HeldProcess>(started);
    report_exec_failure(process.errors, request.command_line);
    // The process runs its program once the scope exists, or the request
    // failed: either way when this gate closes.
    auto gate = std::make_shared<Descriptor>(process.gate);
    scopes_.start_scope(scope_name(request.app_id, process.pid), process.pid, request.name,
                        [this, gate, name = request.name](const std::optional<std::string>& error) {
                            if (error && !failure_reported_) {
                                failure_reported_ = true;
                                base::diag("could not give " + name + " its own scope: " + *error);
                            }
                        });
    return process.pid;
}

}  // namespace sys

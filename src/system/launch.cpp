#include "system/launch.hpp"

#include <fcntl.h>
#include <glib.h>
#include <spawn.h>
#include <unistd.h>

#include <csignal>

#include "base/diag.hpp"
#include "base/text.hpp"

void launch(const std::string& command_line) {
    diag("launching " + command_line);
    const std::vector<std::string_view> words = split_white_space(command_line);
    if (words.empty()) return;
    const auto started = spawn_detached(words);
    if (const auto* error = std::get_if<std::string>(&started)) {
        diag("failed to launch " + command_line + ": " + *error);
    }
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

std::variant<pid_t, std::string> spawn_detached(const std::vector<std::string_view>& words) {
    std::vector<std::string> args;
    args.reserve(words.size());
    for (std::string_view word : words) {
        if (word.find('\0') != std::string_view::npos) return "nul byte found in provided data";
        args.emplace_back(word);
    }
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    SpawnSetup setup;
    pid_t pid = 0;
    int error = setup.prepare();
    if (!error) {
        error = posix_spawnp(&pid, argv[0], &setup.actions, &setup.attributes, argv.data(),
                             environ);
    }
    if (error) return os_error_text(error);

    // GLib's main loop collects the exit status as soon as the process ends,
    // so no zombie stays behind; the dock never looks at the status.
    g_child_watch_add(pid, [](GPid, gint, gpointer) {}, nullptr);
    return pid;
}

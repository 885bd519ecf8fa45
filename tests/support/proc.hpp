#pragma once

// Reading processes through /proc, for tests that start real programs.

#include <dirent.h>
#include <glib.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace test {

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The fields of /proc/<pid>/stat after the command name: [0] state,
// [1] parent, [2] process group, [3] session.
inline std::vector<std::string> stat_fields(pid_t pid) {
    const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return {};
    std::istringstream rest(stat.substr(close + 1));
    std::vector<std::string> fields;
    for (std::string f; rest >> f;) fields.push_back(f);
    return fields;
}

// The arguments of a process, NUL-separated in /proc.
inline std::vector<std::string> cmdline(pid_t pid) {
    const std::string raw = read_file("/proc/" + std::to_string(pid) + "/cmdline");
    std::vector<std::string> args;
    std::string current;
    for (char c : raw) {
        if (c == '\0') {
            args.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    return args;
}

// Processes whose parent is the given process.
inline std::vector<pid_t> children(pid_t parent = getpid()) {
    std::vector<pid_t> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const pid_t pid = std::stoi(name);
        const auto fields = stat_fields(pid);
        if (fields.size() > 1 && std::stoi(fields[1]) == parent) found.push_back(pid);
    }
    return found;
}

// Runs the default GLib main context (where exited processes are collected)
// until the condition holds or five seconds pass.
template <typename Condition>
bool wait_until(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Whether the test program "linger" started as pid runs its own code.
inline bool lingering(pid_t pid) {
    return read_file("/proc/" + std::to_string(pid) + "/comm") == "lingering\n";
}

inline bool gone(pid_t pid) { return !std::filesystem::exists("/proc/" + std::to_string(pid)); }

// A value in kB from /proc/<pid>/status, such as "VmRSS" or "VmHWM"; -1 when
// there is none.
inline long status_kb(pid_t pid, const std::string& field) {
    std::istringstream status(read_file("/proc/" + std::to_string(pid) + "/status"));
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
    }
    return -1;
}

// How many file descriptors the process has open.
inline size_t open_descriptors(pid_t pid) {
    const std::filesystem::directory_iterator fds("/proc/" + std::to_string(pid) + "/fd");
    return static_cast<size_t>(std::distance(begin(fds), end(fds)));
}

// The descriptors this process has open, but for the one that lists them.
inline std::set<int> own_descriptors() {
    std::set<int> descriptors;
    DIR* listing = opendir("/proc/self/fd");
    if (!listing) return descriptors;
    while (const dirent* entry = readdir(listing)) {
        if (entry->d_name[0] == '.') continue;
        const int fd = std::atoi(entry->d_name);
        if (fd != dirfd(listing)) descriptors.insert(fd);
    }
    closedir(listing);
    return descriptors;
}

}  // namespace test

/*
 * Calls a callback when one of a set of files may have changed, including files whose directories
 * do not exist yet. watch puts a GIO monitor on the nearest existing directory of each path.
 * on_event either starts the settle timer, when a watched file is named, or runs watch again, when
 * a directory on the way to one is. Monitors and timer share State by raw pointer, and nothing
 * arrives unless a GLib main loop runs.
 */
#include "system/watch.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <filesystem>
#include <map>

namespace sys {

namespace fs = std::filesystem;

struct FileWatch::State {
    FileWatch* owner;
    std::function<void()> changed;
    std::vector<std::string> paths;
    // One monitor per directory watched, by its path.
    std::map<std::string, GFileMonitor*> monitors;
    guint settle = 0;

    ~State() {
        // A timer still pending would call on_settled with a pointer to this destroyed state.
        if (settle) g_source_remove(settle);
        for (auto& [directory, monitor] : monitors) g_object_unref(monitor);
    }
};

namespace {

// The directory itself when it exists, else the nearest one above it.
std::string nearest_directory(const fs::path& directory) {
    // With only /a existing, /a/b/c climbs to /a/b and then /a; the root has no relative part,
    // which ends the climb.
    fs::path at = directory;
    std::error_code error;
    while (!fs::is_directory(at, error) && at.has_relative_path()) at = at.parent_path();
    return at.string();
}

enum class Concern { none, directory, file };

// Whether a path names a watched file or a directory on the way to one.
Concern concern(const FileWatch::State& state, GFile* file) {
    if (!file) return Concern::none;
    char* raw = g_file_get_path(file);
    if (!raw) return Concern::none;
    const fs::path path(raw);
    g_free(raw);
    Concern found = Concern::none;
    // An exact match wins at once, but a directory match must wait, as a later path may be the
    // file itself. Whole components are compared: for /a/b/f, /a/b is on the way and /a/bc is not.
    for (const std::string& watched : state.paths) {
        const fs::path target(watched);
        if (path == target) return Concern::file;
        const auto [end, _] = std::mismatch(path.begin(), path.end(), target.begin(), target.end());
        if (end == path.end()) found = Concern::directory;
    }
    return found;
}

gboolean on_settled(gpointer data) {
    auto& state = *static_cast<FileWatch::State*>(data);
    // Cleared before the callback, since this source ends on return and settle_later must not
    // remove it again.
    state.settle = 0;
    state.changed();
    return G_SOURCE_REMOVE;
}

void settle_later(FileWatch::State& state) {
    // Each event restarts the wait, so a burst gives one call, kWatchSettleMs after its last
    // event.
    if (state.settle) g_source_remove(state.settle);
    state.settle = g_timeout_add(kWatchSettleMs, on_settled, &state);
}

void on_event(GFileMonitor*, GFile* file, GFile* other, GFileMonitorEvent, gpointer data) {
    auto& state = *static_cast<FileWatch::State*>(data);
    // A rename carries both names, so a temporary file moved over a watched one is recognised by
    // the second.
    const Concern first = concern(state, file), second = concern(state, other);
    if (first == Concern::file || second == Concern::file) {
        settle_later(state);
    } else if (first == Concern::directory || second == Concern::directory) {
        // A directory on the way came or went: watch from the nearest one
        // again, and take a file that came with it.
        state.owner->watch(std::vector<std::string>(state.paths));
        std::error_code error;
        // A file that arrived inside its directory may raise no event on the new monitor, so
        // existence alone counts here.
        for (const std::string& path : state.paths) {
            if (fs::exists(path, error)) settle_later(state);
        }
    }
}

}  // namespace

FileWatch::FileWatch(std::function<void()> changed) : state_(std::make_unique<State>()) {
    state_->owner = this;
    state_->changed = std::move(changed);
}

FileWatch::~FileWatch() = default;

void FileWatch::watch(const std::vector<std::string>& paths) {
    state_->paths = paths;
    std::map<std::string, GFileMonitor*> monitors;
    for (const std::string& path : paths) {
        const std::string directory = nearest_directory(fs::path(path).parent_path());
        if (monitors.count(directory)) continue;
        // Moved out of the old map, so that the loop at the end releases just the monitors no
        // longer needed.
        if (auto kept = state_->monitors.find(directory); kept != state_->monitors.end()) {
            monitors.insert(*kept);
            state_->monitors.erase(kept);
            continue;
        }
        GFile* file = g_file_new_for_path(directory.c_str());
        GFileMonitor* monitor =
            g_file_monitor_directory(file, G_FILE_MONITOR_WATCH_MOVES, nullptr, nullptr);
        g_object_unref(file);
        if (!monitor) continue;
        g_signal_connect(monitor, "changed", G_CALLBACK(on_event), state_.get());
        monitors.emplace(directory, monitor);
    }
    for (auto& [directory, monitor] : state_->monitors) g_object_unref(monitor);
    state_->monitors = std::move(monitors);
}

}  // namespace sys

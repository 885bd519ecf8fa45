#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace base {

// Where the XDG base directory rules put the user's and the system's data:
// desktop entries that Flatpak, Snap and per-user installs export, and icon
// themes installed outside /usr/share/icons.

// The raw values of the variables these rules read; nothing when unset.
struct DataEnvironment {
    std::optional<std::string> home;
    std::optional<std::string> data_home;  // XDG_DATA_HOME
    std::optional<std::string> data_dirs;  // XDG_DATA_DIRS
};

// The process's HOME, XDG_DATA_HOME and XDG_DATA_DIRS.
DataEnvironment data_environment();

// The user's data directory: XDG_DATA_HOME when it is an absolute path, else
// HOME/.local/share when HOME is one, else nothing.
std::optional<std::string> user_data_dir(const DataEnvironment& environment);

// The system's data directories in order: the absolute entries of
// XDG_DATA_DIRS (relative ones are skipped), or /usr/local/share and
// /usr/share when it is unset or empty.
std::vector<std::string> system_data_dirs(const DataEnvironment& environment);

// The same directory written with or without trailing slashes.
bool same_directory(std::string_view a, std::string_view b);

// Appends a directory unless the list already holds it.
void append_unique(std::vector<std::string>& directories, std::string directory);

}  // namespace base

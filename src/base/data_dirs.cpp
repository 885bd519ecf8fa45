/*
 * Applies the XDG base directory rules to a snapshot of the environment. data_environment reads
 * the variables once, and the two lookup functions work from that value alone, so they can be
 * given any environment. append_unique lets a caller merge such directories into a search list
 * without repeats.
 */
#include "base/data_dirs.hpp"

#include <algorithm>
#include <cstdlib>

#include "base/files.hpp"

namespace base {

namespace {

std::optional<std::string> variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

// The rules only trust absolute paths: a relative one would depend on the
// directory the dock happened to be started in.
bool is_absolute(std::string_view path) {
    return !path.empty() && path.front() == '/';
}

// The explicit string_view picks the overload above; a plain std::string would convert equally
// well to either parameter, and the call would be ambiguous.
bool is_absolute(const std::optional<std::string>& path) {
    return path && is_absolute(std::string_view(*path));
}

// The size test keeps the root: "///" becomes "/", and "/usr/share//" becomes "/usr/share".
std::string_view without_trailing_slashes(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    return path;
}

}  // namespace

DataEnvironment data_environment() {
    return {variable("HOME"), variable("XDG_DATA_HOME"), variable("XDG_DATA_DIRS")};
}

std::optional<std::string> user_data_dir(const DataEnvironment& environment) {
    if (is_absolute(environment.data_home)) return *environment.data_home;
    if (is_absolute(environment.home)) return join_path(*environment.home, ".local/share");
    return std::nullopt;
}

std::vector<std::string> system_data_dirs(const DataEnvironment& environment) {
    if (!environment.data_dirs || environment.data_dirs->empty()) {
        return {"/usr/local/share", "/usr/share"};
    }
    std::vector<std::string> directories;
    std::string_view rest = *environment.data_dirs;
    // "/a:b::/c" gives "/a" and "/c": the relative and the empty entry fall out. A value without
    // one absolute entry gives an empty list, not the defaults.
    for (;;) {
        const size_t colon = rest.find(':');
        const std::string_view entry = rest.substr(0, colon);
        if (is_absolute(entry)) directories.emplace_back(entry);
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return directories;
}

bool same_directory(std::string_view a, std::string_view b) {
    return without_trailing_slashes(a) == without_trailing_slashes(b);
}

// The entry already listed keeps its place and its spelling, so earlier directories keep their
// precedence.
void append_unique(std::vector<std::string>& directories, std::string directory) {
    const bool listed =
        std::any_of(directories.begin(), directories.end(),
                    [&](const std::string& other) { return same_directory(other, directory); });
    if (!listed) directories.push_back(std::move(directory));
}

}  // namespace base

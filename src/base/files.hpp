#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace base {

// File system queries, whole-file reads and writes for the configuration
// and the application catalogue. Nothing here keeps a file open.

// Joins a directory and a name: a "/" goes between them unless the directory
// is empty or already ends in one, and a name that begins with "/" replaces
// the directory entirely.
std::string join_path(std::string_view directory, std::string_view name);

// True when the path's metadata can be read, following symbolic links: a
// directory counts as existing, a dangling link does not.
bool path_exists(const std::string& path);

// True when something other than a directory exists at the path, following
// symbolic links.
bool is_existing_non_directory(const std::string& path);

// Why a file could not be read, as text: the system's error with its number,
// "stream did not contain valid UTF-8", or the refusal of a file too large.
struct ReadError {
    std::string text;
};

// Files larger than this are refused with "File too large (os error 27)": no
// configuration or desktop entry comes near it, and a path such as /dev/zero
// would otherwise be read until memory runs out.
inline constexpr size_t kMaxFileBytes = 16 * 1024 * 1024;

// Reads the whole file as UTF-8 text.
std::variant<std::string, ReadError> read_utf8_file(const std::string& path);

// Replaces the file's content with text so that a reader, or a crash, sees
// either the old content or the new, never a part. A symbolic link (a chain
// of them) is followed and its final target written; the links stay. Missing
// parent directories are made, readable by their owner alone. The file keeps
// its mode (and its owner and group where the process may give them); a new
// file gets 0644 less the umask. Returns why it failed, the file and its
// directory then as they were.
std::optional<std::string> write_file_atomically(const std::string& path, std::string_view text);

}  // namespace base

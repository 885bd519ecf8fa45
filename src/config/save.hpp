#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "config/config.hpp"

namespace config {

// Writing the dock's items back into dock.toml. Only the text of the app
// entries concerned changes; every other byte of the file (comments, blank
// lines, key order, quoting) stays as the user wrote it.

// Why the items were not written, in words for the dock's message.
struct SaveRefusal {
    std::string reason;
};

// One entry of the new list: one of the file's app entries, by its index
// among them (from 0), kept as written; or a new one.
using SavedEntry = std::variant<size_t, AppEntry>;

// The text with its app entries, which must still be expected (the entries
// the dock read), replaced by entries, in that order. The file's entries are
// slots in file order: slot k receives the text of the entry now at position
// k (an entry of the file moved verbatim, or a new one written out), slots
// left over are removed, and extra entries go right after the last [[app]]
// table, or at the end of the file after a blank line when it has none.
// [[app]] tables run from their header line to the end of their last
// key's line (their subtables included): comments and blank lines after that
// stay where they are, except that a removed table takes the blank lines
// before it along. Text moved off the end of a file without a final line
// break gets one; new text uses the file's line ending. Entries listed in an
// inline array (app = [ ... ]) are edited inside it the same way, a new one
// written as an inline table. Refused when the text no longer parses or
// lists other entries than expected (someone edited the list since, and
// their edit is not to be overwritten), and when the result would not read
// back as the new list.
std::variant<std::string, SaveRefusal> splice_entries(std::string_view text,
                                                      const std::vector<AppEntry>& expected,
                                                      const std::vector<SavedEntry>& entries);

// The text of a new user file: a comment saying the dock wrote it from
// source_name (a path, or "the built-in configuration"), then the source
// text spliced as above, every setting of it kept; without a source text,
// just the entries. expected is what the dock read from the source.
std::variant<std::string, SaveRefusal> new_user_file(std::optional<std::string_view> source_text,
                                                     std::string_view source_name,
                                                     const std::vector<AppEntry>& expected,
                                                     const std::vector<SavedEntry>& entries);

inline constexpr std::string_view kBuiltInSourceName = "the built-in configuration";

// Where the items are written: the file given with --config when there is
// one, else the user's file (user_config_file), but only under a HOME that
// is set, absolute, valid UTF-8 and an existing directory. Without one, the
// user's file would be under /tmp, where another user could plant a link.
std::variant<std::string, SaveRefusal> save_path(const std::optional<std::string>& given,
                                                 const std::optional<std::string>& home);

// What a new file is made from when the file to write does not exist yet.
struct SourceFile {
    // The file the dock read its configuration from (the system file);
    // nothing for the built-in configuration.
    std::optional<std::string> path;
};

// Writes the items into the file at path: re-reads it, splices, and replaces
// it atomically. When it does not exist, makes it with new_user_file from
// source_when_new (its text read again); nothing there means the dock read
// path itself, so a file gone since is refused. A file already holding the
// items is not written again. Returns the text the file now holds, for the
// dock to recognise its own write when its watch reports it. A refusal's
// reason names the file concerned.
std::variant<std::string, SaveRefusal> save_entries(
    const std::string& path, const std::optional<SourceFile>& source_when_new,
    const std::vector<AppEntry>& expected, const std::vector<SavedEntry>& entries);

}  // namespace config

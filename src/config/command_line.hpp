#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace config {

// The dock's command line: no argument starts the dock; one option asks for
// something else instead.
enum class Action {
    run,
    help,
    version,
    check,
    unknown_option,
    repeated_option,
    missing_file,
    conflicting_options,
};

struct CommandLine {
    Action action = Action::run;
    // The offending argument, for unknown_option; the option given more than
    // once, by its long name, for repeated_option; the first of two options
    // that exclude each other, by its long name, for conflicting_options.
    std::string unknown;
    // The second of them, by its long name, for conflicting_options.
    std::string other = "";
    // --config FILE (or --config=FILE): the file to read instead of
    // dock.toml; missing_file when no file follows.
    std::optional<std::string> config_file = std::nullopt;
};

// Reads the arguments after the program name. Besides --config FILE, at
// most one known option (-h and -V stand for --help and --version) makes a
// valid command line. Anything else names the first argument that is not a
// known option; when all are known, the option repeated, or else the first
// two options, which cannot be combined.
CommandLine parse_command_line(std::span<const std::string_view> arguments);

// The text of --help and of --version.
std::string usage_text();
std::string version_text();

}  // namespace config

#pragma once

#include <span>
#include <string>
#include <string_view>

// The dock's command line: no argument starts the dock; one option asks for
// something else instead.
enum class Action { run, help, version, check, unknown_option };

struct CommandLine {
    Action action = Action::run;
    std::string unknown;  // the offending argument, for unknown_option
};

// Reads the arguments after the program name. Exactly one known option, or
// none, is a valid command line; anything else names the first argument
// that is not a known option, or the second one when all are known.
CommandLine parse_command_line(std::span<const std::string_view> arguments);

// The text of --help and of --version.
std::string usage_text();
std::string version_text();

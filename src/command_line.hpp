#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config.hpp"
#include "item.hpp"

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

// What --check prints: the configuration file used (or the built-in one)
// and each item's name, command line and icon file ("placeholder" for a
// generated icon); a last line when the items make a window too large for
// any display.
std::string check_report(const LoadedConfig& loaded, const std::vector<DockItem>& items,
                         bool window_possible);

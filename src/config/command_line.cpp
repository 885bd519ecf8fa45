#include "config/command_line.hpp"

#include <array>
#include <optional>
#include <utility>

namespace {

constexpr std::array<std::pair<std::string_view, Action>, 3> kOptions = {{
    {"--help", Action::help},
    {"--version", Action::version},
    {"--check", Action::check},
}};

std::optional<Action> option(std::string_view argument) {
    for (const auto& [name, action] : kOptions) {
        if (argument == name) return action;
    }
    return std::nullopt;
}

}  // namespace

CommandLine parse_command_line(std::span<const std::string_view> arguments) {
    if (arguments.empty()) return {};
    for (std::string_view argument : arguments) {
        if (!option(argument)) return {Action::unknown_option, std::string(argument)};
    }
    if (arguments.size() > 1) return {Action::unknown_option, std::string(arguments[1])};
    return {*option(arguments[0]), {}};
}

std::string usage_text() {
    return "Usage: quorvel [--check | --help | --version]\n"
           "A dock for X11 and Wayland: application icons at the bottom of the screen.\n"
           "\n"
           "  --check    read dock.toml as at start-up, list the items it gives, and exit\n"
           "  --help     show this help and exit\n"
           "  --version  show the version and exit\n"
           "\n"
           "Without an option the dock starts. It reads ~/.config/quorvel/dock.toml, else\n"
           "/etc/quorvel/dock.toml. SIGTERM and SIGINT close it. See quorvel(1).\n";
}

std::string version_text() { return std::string("quorvel ") + QUORVEL_VERSION + "\n"; }

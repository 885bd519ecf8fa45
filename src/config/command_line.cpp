#include "config/command_line.hpp"

#include <array>

namespace {

struct Option {
    std::string_view name;
    std::string_view short_name;
    Action action;
};

constexpr std::array<Option, 3> kOptions = {{
    {"--help", "-h", Action::help},
    {"--version", "-V", Action::version},
    {"--check", "", Action::check},
}};

const Option* option(std::string_view argument) {
    for (const Option& known : kOptions) {
        if (argument == known.name || (!known.short_name.empty() && argument == known.short_name)) {
            return &known;
        }
    }
    return nullptr;
}

}  // namespace

CommandLine parse_command_line(std::span<const std::string_view> arguments) {
    if (arguments.empty()) return {};
    for (std::string_view argument : arguments) {
        if (!option(argument)) return {Action::unknown_option, std::string(argument)};
    }
    const Option& first = *option(arguments[0]);
    if (arguments.size() > 1) {
        if (option(arguments[1]) == &first)
            return {Action::repeated_option, std::string(first.name)};
        return {Action::unknown_option, std::string(arguments[1])};
    }
    return {first.action, {}};
}

std::string usage_text() {
    return "Usage: quorvel [--check | --help | --version]\n"
           "A dock for X11 and Wayland: application icons at the bottom of the screen.\n"
           "\n"
           "  --check    read dock.toml as at start-up, list the items it gives, and exit\n"
           "  --help     show this help and exit (also -h)\n"
           "  --version  show the version and exit (also -V)\n"
           "\n"
           "Without an option the dock starts. It reads ~/.config/quorvel/dock.toml, else\n"
           "/etc/quorvel/dock.toml. SIGTERM and SIGINT close it. See quorvel(1).\n";
}

std::string version_text() {
    return std::string("quorvel ") + QUORVEL_VERSION + "\n";
}

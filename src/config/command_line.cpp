/*
 * Turns the program's arguments into one CommandLine and supplies the fixed help and version
 * texts. A single pass takes out --config with its file and collects the other known options; what
 * was collected then decides the action. An error met in the pass returns at once, so "--help
 * --check --bad" reports "--bad", not the conflict.
 */
#include "config/command_line.hpp"

#include <array>
#include <optional>
#include <vector>

namespace config {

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
        // Without the emptiness test an empty argument would match --check, which has no short
        // name.
        if (argument == known.name || (!known.short_name.empty() && argument == known.short_name)) {
            return &known;
        }
    }
    return nullptr;
}

}  // namespace

CommandLine parse_command_line(std::span<const std::string_view> arguments) {
    constexpr std::string_view kConfig = "--config";
    CommandLine line;
    std::vector<std::string_view> options;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        std::optional<std::string_view> file;
        if (argument == kConfig) {
            if (i + 1 == arguments.size()) return {Action::missing_file, std::string(kConfig)};
            // The next argument is taken whatever it looks like: "--config --check" names a file
            // "--check".
            file = arguments[++i];
        } else if (argument.starts_with("--config=")) {
            // The added 1 skips the "=", so "--config=" gives an empty name, rejected below.
            file = argument.substr(kConfig.size() + 1);
        }
        if (file) {
            if (line.config_file) return {Action::repeated_option, std::string(kConfig)};
            if (file->empty()) return {Action::missing_file, std::string(kConfig)};
            line.config_file = std::string(*file);
            continue;
        }
        if (!option(argument)) return {Action::unknown_option, std::string(argument)};
        options.push_back(argument);
    }
    if (options.size() > 1) {
        const Option* first = option(options[0]);
        // Both pointers lead into kOptions, so "-h --help" counts as a repeat, reported as
        // "--help". Further options are not compared.
        if (option(options[1]) == first) return {Action::repeated_option, std::string(first->name)};
        return {Action::conflicting_options, std::string(first->name),
                std::string(option(options[1])->name)};
    }
    // With --config alone, line keeps its initial action.
    if (!options.empty()) line.action = option(options[0])->action;
    return line;
}

std::string usage_text() {
    return "Usage: quorvel [--config FILE] [--check | --help | --version]\n"
           "A dock for X11 and Wayland: application icons at the bottom of the screen.\n"
           "\n"
           "  --check    read dock.toml as at start-up, list the items it gives, and exit\n"
           "  --help     show this help and exit (also -h)\n"
           "  --version  show the version and exit (also -V)\n"
           "  --config FILE  read FILE instead of dock.toml, at start and when it changes;\n"
           "                 with or without --check\n"
           "\n"
           "Without an option the dock starts. It reads ~/.config/quorvel/dock.toml, else\n"
           "/etc/quorvel/dock.toml. SIGTERM and SIGINT close it. See quorvel(1).\n";
}

std::string version_text() {
    // Starting from a std::string makes each + join text.
    return std::string("quorvel ") + QUORVEL_VERSION + "\n";
}

}  // namespace config

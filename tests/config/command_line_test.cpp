#include "config/command_line.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

CommandLine parse(std::vector<std::string_view> arguments) {
    return parse_command_line(arguments);
}

TEST(CommandLine, Forms) {
    struct Case {
        std::vector<std::string_view> arguments;
        Action action;
        std::string unknown;
    };
    const std::vector<Case> cases = {
        {{}, Action::run, ""},
        {{"--help"}, Action::help, ""},
        {{"--version"}, Action::version, ""},
        {{"--check"}, Action::check, ""},
        // The exact long forms and -h and -V; no abbreviations.
        {{"-h"}, Action::help, ""},
        {{"-V"}, Action::version, ""},
        {{"-c"}, Action::unknown_option, "-c"},
        {{"-v"}, Action::unknown_option, "-v"},
        {{"--hel"}, Action::unknown_option, "--hel"},
        {{"--help=1"}, Action::unknown_option, "--help=1"},
        {{""}, Action::unknown_option, ""},
        {{"dock.toml"}, Action::unknown_option, "dock.toml"},
        // More than one argument: the first unknown one is named, else the
        // second, which is one too many.
        {{"--check", "x"}, Action::unknown_option, "x"},
        {{"x", "--check"}, Action::unknown_option, "x"},
        {{"--help", "--version"}, Action::unknown_option, "--version"},
        // The same option again, in either spelling, is named as such.
        {{"--check", "--check"}, Action::repeated_option, "--check"},
        {{"-h", "--help"}, Action::repeated_option, "--help"},
        {{"-V", "-V", "-V"}, Action::repeated_option, "--version"},
        {{"--check", "--check", "x"}, Action::unknown_option, "x"},
    };
    for (const Case& c : cases) {
        const CommandLine line = parse(c.arguments);
        EXPECT_EQ(line.action, c.action) << testing::PrintToString(c.arguments);
        EXPECT_EQ(line.unknown, c.unknown) << testing::PrintToString(c.arguments);
    }
}

TEST(CommandLine, ConfigFile) {
    struct Case {
        std::vector<std::string_view> arguments;
        Action action;
        std::optional<std::string> config_file;
        std::string unknown = "";
    };
    const std::vector<Case> cases = {
        {{"--config", "my.toml"}, Action::run, "my.toml"},
        {{"--config=/etc/x.toml"}, Action::run, "/etc/x.toml"},
        {{"--config", "a.toml", "--check"}, Action::check, "a.toml"},
        {{"--check", "--config", "a.toml"}, Action::check, "a.toml"},
        {{"-V", "--config=a"}, Action::version, "a"},
        // What follows --config is the file, whatever it looks like.
        {{"--config", "--check"}, Action::run, "--check"},
        {{"--config"}, Action::missing_file, std::nullopt, "--config"},
        {{"--config="}, Action::missing_file, std::nullopt, "--config"},
        {{"--config", "a", "--config=b"}, Action::repeated_option, std::nullopt, "--config"},
        {{"--config", "a", "--check", "--check"}, Action::repeated_option, std::nullopt, "--check"},
        {{"--config", "a", "x"}, Action::unknown_option, std::nullopt, "x"},
        {{"--configure"}, Action::unknown_option, std::nullopt, "--configure"},
    };
    for (const Case& c : cases) {
        const CommandLine line = parse(c.arguments);
        const std::string shown = testing::PrintToString(c.arguments);
        EXPECT_EQ(line.action, c.action) << shown;
        EXPECT_EQ(line.unknown, c.unknown) << shown;
        if (c.action != Action::repeated_option && c.action != Action::unknown_option &&
            c.action != Action::missing_file) {
            EXPECT_EQ(line.config_file, c.config_file) << shown;
        }
    }
}

TEST(CommandLine, VersionAndUsage) {
    EXPECT_EQ(version_text(), std::string("quorvel ") + QUORVEL_VERSION + "\n");
    const std::string usage = usage_text();
    EXPECT_TRUE(usage.starts_with("Usage: quorvel [--check | --help | --version]\n"));
    for (const char* option : {"--check", "--help", "--version"}) {
        EXPECT_NE(usage.find(std::string("\n  ") + option + " "), std::string::npos) << option;
    }
    EXPECT_TRUE(usage.ends_with("\n"));
}

}  // namespace

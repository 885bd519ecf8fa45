#include "config/command_line.hpp"

#include <gtest/gtest.h>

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

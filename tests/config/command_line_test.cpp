/*
 * Feeds argument lists to parse_command_line and checks the action it settles on, the option names
 * reported with it and the config file it picks, then checks the fixed version and usage texts.
 * The parsing tests are tables: a loop parses each row and compares the result field by field,
 * with the arguments printed on a mismatch. The lists hold no program name, so an empty list means
 * a plain run.
 */
#include "config/command_line.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

// The views in the tables point at string literals, which live as long as the program, so a result
// may be compared after this by-value vector is gone.
config::CommandLine parse(std::vector<std::string_view> arguments) {
    return config::parse_command_line(arguments);
}

TEST(CommandLine, Forms) {
    // What is expected in unknown is not always an unknown option: for a conflict it is the first
    // of the two options and for a repetition the repeated one, both by long name. Only a conflict
    // fills other.
    struct Case {
        std::vector<std::string_view> arguments;
        config::Action action;
        std::string unknown;
        std::string other = "";
    };
    // An unknown argument outranks everything, even in last place: "--check --version x" reports
    // x, not the conflict. Without one, the first two options decide: "--check --check --version"
    // is a repetition, and the later --version changes nothing.
    const std::vector<Case> cases = {
        {{}, config::Action::run, ""},
        {{"--help"}, config::Action::help, ""},
        {{"--version"}, config::Action::version, ""},
        {{"--check"}, config::Action::check, ""},
        // The exact long forms and -h and -V; no abbreviations.
        {{"-h"}, config::Action::help, ""},
        {{"-V"}, config::Action::version, ""},
        {{"-c"}, config::Action::unknown_option, "-c"},
        {{"-v"}, config::Action::unknown_option, "-v"},
        {{"--hel"}, config::Action::unknown_option, "--hel"},
        {{"--help=1"}, config::Action::unknown_option, "--help=1"},
        {{""}, config::Action::unknown_option, ""},
        {{"dock.toml"}, config::Action::unknown_option, "dock.toml"},
        // More than one argument: the first unknown one is named, else the
        // first two options, which exclude each other, by their long names.
        {{"--check", "x"}, config::Action::unknown_option, "x"},
        {{"x", "--check"}, config::Action::unknown_option, "x"},
        {{"--help", "--version"}, config::Action::conflicting_options, "--help", "--version"},
        {{"--check", "-V"}, config::Action::conflicting_options, "--check", "--version"},
        {{"-V", "--check"}, config::Action::conflicting_options, "--version", "--check"},
        {{"-h", "--check"}, config::Action::conflicting_options, "--help", "--check"},
        {{"--check", "--version", "--check"},
         config::Action::conflicting_options,
         "--check",
         "--version"},
        {{"--check", "--version", "x"}, config::Action::unknown_option, "x"},
        // The same option again, in either spelling, is named as such.
        {{"--check", "--check"}, config::Action::repeated_option, "--check"},
        {{"-h", "--help"}, config::Action::repeated_option, "--help"},
        {{"-V", "-V", "-V"}, config::Action::repeated_option, "--version"},
        {{"--check", "--check", "x"}, config::Action::unknown_option, "x"},
        {{"--check", "--check", "--version"}, config::Action::repeated_option, "--check"},
    };
    // The checks do not stop the loop, so one wrong row does not hide the others. An empty
    // argument and an empty list both expect an empty unknown; only the action tells them apart.
    for (const Case& c : cases) {
        const config::CommandLine line = parse(c.arguments);
        EXPECT_EQ(line.action, c.action) << testing::PrintToString(c.arguments);
        EXPECT_EQ(line.unknown, c.unknown) << testing::PrintToString(c.arguments);
        EXPECT_EQ(line.other, c.other) << testing::PrintToString(c.arguments);
    }
}

TEST(CommandLine, ConfigFile) {
    struct Case {
        std::vector<std::string_view> arguments;
        config::Action action;
        // Holds the file exactly as given, without looking at whether it exists. In the rows that
        // expect an error it is a filler and is not compared.
        std::optional<std::string> config_file;
        std::string unknown = "";
    };
    const std::vector<Case> cases = {
        {{"--config", "my.toml"}, config::Action::run, "my.toml"},
        {{"--config=/etc/x.toml"}, config::Action::run, "/etc/x.toml"},
        {{"--config", "a.toml", "--check"}, config::Action::check, "a.toml"},
        {{"--check", "--config", "a.toml"}, config::Action::check, "a.toml"},
        {{"-V", "--config=a"}, config::Action::version, "a"},
        // What follows --config is the file, whatever it looks like.
        {{"--config", "--check"}, config::Action::run, "--check"},
        {{"--config"}, config::Action::missing_file, std::nullopt, "--config"},
        {{"--config="}, config::Action::missing_file, std::nullopt, "--config"},
        {{"--config", "a", "--config=b"},
         config::Action::repeated_option,
         std::nullopt,
         "--config"},
        {{"--config", "a", "--check", "--check"},
         config::Action::repeated_option,
         std::nullopt,
         "--check"},
        {{"--config", "a", "x"}, config::Action::unknown_option, std::nullopt, "x"},
        {{"--config", "a", "--help", "--check"},
         config::Action::conflicting_options,
         std::nullopt,
         "--help"},
        {{"--configure"}, config::Action::unknown_option, std::nullopt, "--configure"},
    };
    for (const Case& c : cases) {
        const config::CommandLine line = parse(c.arguments);
        const std::string shown = testing::PrintToString(c.arguments);
        EXPECT_EQ(line.action, c.action) << shown;
        EXPECT_EQ(line.unknown, c.unknown) << shown;
        // The file is compared only when the command line was accepted. For the four error actions
        // the table makes no statement about config_file, so the parser may leave there whatever
        // it had read.
        if (c.action != config::Action::repeated_option &&
            c.action != config::Action::unknown_option &&
            c.action != config::Action::missing_file &&
            c.action != config::Action::conflicting_options) {
            EXPECT_EQ(line.config_file, c.config_file) << shown;
        }
    }
}

TEST(CommandLine, VersionAndUsage) {
    EXPECT_EQ(config::version_text(), std::string("quorvel ") + QUORVEL_VERSION + "\n");
    const std::string usage = config::usage_text();
    EXPECT_TRUE(
        usage.starts_with("Usage: quorvel [--config FILE] [--check | --help | --version]\n"))
        << usage;
    // Each option has to open a line of its own: line break, two spaces, name, space. The mention
    // in the "Usage:" line does not count, because no line break and indent stand before it there.
    for (const char* option : {"--check", "--help", "--version", "--config"}) {
        EXPECT_NE(usage.find(std::string("\n  ") + option + " "), std::string::npos) << option;
    }
    EXPECT_TRUE(usage.ends_with("\n"));
}

}  // namespace

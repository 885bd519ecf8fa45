/*
 * Checks how arguments map to an action, what the version and usage texts contain, and the report
 * that check_report builds. parse_command_line yields an action plus the argument it could not
 * accept. The report is one string made of a configuration line, three lines per item and, if the
 * window does not fit, a closing line, so the tests compare it literally.
 */
#include "command_line.hpp"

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
    // No arguments at all means run, while a single empty argument is an unknown option whose name
    // is empty. Both leave unknown as an empty string, so only the action tells them apart.
    const std::vector<Case> cases = {
        {{}, Action::run, ""},
        {{"--help"}, Action::help, ""},
        {{"--version"}, Action::version, ""},
        {{"--check"}, Action::check, ""},
        // Only the exact long forms; no abbreviations, no short options.
        {{"-h"}, Action::unknown_option, "-h"},
        {{"--hel"}, Action::unknown_option, "--hel"},
        {{"--help=1"}, Action::unknown_option, "--help=1"},
        {{""}, Action::unknown_option, ""},
        {{"dock.toml"}, Action::unknown_option, "dock.toml"},
        // More than one argument: the first unknown one is named, else the
        // second, which is one too many.
        {{"--check", "x"}, Action::unknown_option, "x"},
        {{"x", "--check"}, Action::unknown_option, "x"},
        {{"--help", "--version"}, Action::unknown_option, "--version"},
        {{"--check", "--check"}, Action::unknown_option, "--check"},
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
        // The line break and two spaces tie the match to the option's own line, so its mention in
        // the first usage line does not count; the space after it keeps a longer option from
        // matching.
        EXPECT_NE(usage.find(std::string("\n  ") + option + " "), std::string::npos) << option;
    }
    EXPECT_TRUE(usage.ends_with("\n"));
}

// Leaves icon_file unset, so the report shows the image's own path, or "placeholder" for an image
// made of pixels.
DockItem item(std::string name, std::string exec, ui::IconImage icon) {
    return DockItem{std::move(name), std::move(exec), std::move(icon)};
}

TEST(CheckReport, ItemsWithTheirIconFiles) {
    const std::vector<DockItem> items = {
        item("Firefox ESR", "firefox-esr", ui::IconImage::from_path("/usr/share/icons/f.png")),
        item("Terminal", "xterm -fa Monospace", ui::IconImage::from_pixels({})),
    };
    const LoadedConfig loaded{Config{}, "/home/ada/.config/quorvel/dock.toml", true};
    EXPECT_EQ(check_report(loaded, items, true),
              "configuration: /home/ada/.config/quorvel/dock.toml\n"
              "item 1: Firefox ESR\n"
              "  command: firefox-esr\n"
              "  icon: /usr/share/icons/f.png\n"
              "item 2: Terminal\n"
              "  command: xterm -fa Monospace\n"
              "  icon: placeholder\n");
}

// An icon drawn from a larger copy is reported by the file the look-up
// chose.
TEST(CheckReport, TheIconFileChosenNotTheCopyDrawn) {
    DockItem drawn_larger =
        item("Files", "nautilus", ui::IconImage::from_path("/icons/hicolor/96x96/apps/f.png"));
    drawn_larger.icon_file = "/icons/hicolor/48x48/apps/f.png";
    const std::vector<DockItem> items = {std::move(drawn_larger)};
    EXPECT_EQ(check_report({Config{}, std::nullopt, false}, items, true),
              "configuration: built-in\n"
              "item 1: Files\n"
              "  command: nautilus\n"
              "  icon: /icons/hicolor/48x48/apps/f.png\n");
}

TEST(CheckReport, WhereTheConfigurationCameFrom) {
    struct Case {
        LoadedConfig loaded;
        std::string first_line;
    };
    // The path and the flag together choose the line: no path is plain built-in, a path with true
    // is the file in use, a path with false names the file that failed. With no items the report
    // is this line alone, hence the full comparison below.
    const std::vector<Case> cases = {
        {{Config{}, std::nullopt, false}, "configuration: built-in\n"},
        {{Config{}, "/etc/quorvel/dock.toml", true}, "configuration: /etc/quorvel/dock.toml\n"},
        {{Config{}, "/etc/quorvel/dock.toml", false},
         "configuration: built-in (/etc/quorvel/dock.toml could not be used)\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(check_report(c.loaded, {}, true), c.first_line);
}

TEST(CheckReport, WindowTooLarge) {
    const std::vector<DockItem> items = {item("a", "a", ui::IconImage::from_pixels({}))};
    // The last argument says whether the window fits. Here false appends the window line after the
    // items; the other tests pass true and expect no such line.
    const std::string report = check_report({Config{}, std::nullopt, false}, items, false);
    EXPECT_TRUE(report.ends_with("  icon: placeholder\n"
                                 "window: too large for any display; the dock would not start\n"))
        << report;
}

}  // namespace

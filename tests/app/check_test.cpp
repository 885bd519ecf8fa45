// What --check prints for a configuration and its items.
#include "app/check.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "temp_tree.hpp"

namespace {

// Builds an item from its first three fields and leaves the others at their defaults; a test that
// needs icon_file or terminal sets it on the returned item. The arguments are taken by value so
// that they can be moved into it.
catalogue::DockItem item(std::string name, std::string exec, ui::IconImage icon) {
    return catalogue::DockItem{std::move(name), std::move(exec), std::move(icon)};
}

TEST(CheckReport, ItemsWithTheirIconFiles) {
    // Neither item sets icon_file, so the first shows that the report then falls back on the
    // image's own path. The second has an image made from empty pixels, which has no path to name,
    // and is reported as a placeholder.
    const std::vector<catalogue::DockItem> items = {
        item("Firefox ESR", "firefox-esr", ui::IconImage::from_path("/usr/share/icons/f.png")),
        item("Terminal", "xterm -fa Monospace", ui::IconImage::from_pixels({})),
    };
    // The three values are the configuration, the path of its file and from_file, which tells
    // whether that file was used.
    const config::LoadedConfig loaded{config::Config{}, "/home/ada/.config/quorvel/dock.toml",
                                      true};
    // An empty third argument leaves the window line out, so the report ends with the last item.
    EXPECT_EQ(app::check_report(loaded, items, ""),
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
    catalogue::DockItem drawn_larger =
        item("Files", "nautilus", ui::IconImage::from_path("/icons/hicolor/96x96/apps/f.png"));
    // The image's path and icon_file differ only in the size directory, 96x96 against 48x48, so
    // the expected line shows which of the two was printed.
    drawn_larger.icon_file = "/icons/hicolor/48x48/apps/f.png";
    const std::vector<catalogue::DockItem> items = {std::move(drawn_larger)};
    EXPECT_EQ(app::check_report({config::Config{}, std::nullopt, false}, items, ""),
              "configuration: built-in\n"
              "item 1: Files\n"
              "  command: nautilus\n"
              "  icon: /icons/hicolor/48x48/apps/f.png\n");
}

// An icon file found but not decodable is reported with the placeholder
// drawn in its place; a larger copy drawn instead is named.
TEST(CheckReport, IconFilesThatCannotBeDecoded) {
    catalogue::DockItem broken =
        item("Broken", "broken", ui::IconImage::from_path("/icons/48x48/apps/broken.png"));
    broken.icon_file = "/icons/48x48/apps/broken.png";
    catalogue::DockItem copy =
        item("Copy", "copy", ui::IconImage::from_path("/icons/96x96/apps/copy.png"));
    copy.icon_file = "/icons/48x48/apps/copy.png";
    catalogue::DockItem fine =
        item("Fine", "fine", ui::IconImage::from_path("/icons/48x48/apps/fine.png"));
    fine.icon_file = "/icons/48x48/apps/fine.png";
    // The decodable item stands between the other two, so the indexes 0 and 2 passed below are not
    // simply the first ones. They count from zero while the report counts from one: index 2 is
    // item 3.
    const std::vector<catalogue::DockItem> items = {broken, fine, copy};
    // The note depends on whether the image's path equals icon_file. For index 0 they are the same
    // file and only the failure is added; for index 2 they differ, so the 96x96 copy is named as
    // the one that cannot be decoded.
    EXPECT_EQ(app::check_report({config::Config{}, std::nullopt, false}, items, "", {},
                                std::nullopt, {0, 2}),
              "configuration: built-in\n"
              "item 1: Broken\n"
              "  command: broken\n"
              "  icon: /icons/48x48/apps/broken.png (cannot be decoded, so the placeholder is "
              "shown)\n"
              "item 2: Fine\n"
              "  command: fine\n"
              "  icon: /icons/48x48/apps/fine.png\n"
              "item 3: Copy\n"
              "  command: copy\n"
              "  icon: /icons/48x48/apps/copy.png (drawn from /icons/96x96/apps/copy.png, which "
              "cannot be decoded, so the placeholder is shown)\n");
}

TEST(CheckReport, WhereTheConfigurationCameFrom) {
    struct Case {
        config::LoadedConfig loaded;
        std::string first_line;
    };
    // The path and from_file give three outcomes: no path means the built-in configuration, a path
    // with true means that file, and a path with false means the built-in configuration with the
    // unusable file named.
    const std::vector<Case> cases = {
        {{config::Config{}, std::nullopt, false}, "configuration: built-in\n"},
        {{config::Config{}, "/etc/quorvel/dock.toml", true},
         "configuration: /etc/quorvel/dock.toml\n"},
        {{config::Config{}, "/etc/quorvel/dock.toml", false},
         "configuration: built-in (/etc/quorvel/dock.toml could not be used)\n"},
    };
    // With no items and no window text the report is nothing but its first line, so the whole of
    // it can be compared.
    for (const Case& c : cases) EXPECT_EQ(app::check_report(c.loaded, {}, ""), c.first_line);
}

TEST(CheckReport, EntriesLeftOutWithTheirReasons) {
    config::LoadedConfig loaded{config::Config{}, std::nullopt, false};
    // The initialisers fill desktop, name and exec in that order. The first entry is labelled by
    // its desktop name, the second by its name, and the third has neither, so its line has no
    // brackets. The fourth has a command and is the one that gave the item.
    loaded.config.app = {config::AppEntry{"gone.desktop"}, config::AppEntry{{}, "Name only"},
                         config::AppEntry{}, config::AppEntry{{}, {}, "x"}};
    const std::vector<catalogue::DockItem> items = {item("x", "x", ui::IconImage::from_pixels({}))};
    // Each pair holds a zero-based index into loaded.config.app and the reason; the report adds
    // one, so index 0 becomes app 1. Items are numbered apart from entries: the fourth entry is
    // item 1.
    EXPECT_EQ(app::check_report(loaded, items, "",
                                {{0, "desktop entry not found in the directories searched"},
                                 {1, "neither desktop nor exec given"},
                                 {2, "neither desktop nor exec given"}}),
              "configuration: built-in\n"
              "item 1: x\n"
              "  command: x\n"
              "  icon: placeholder\n"
              "left out: app 1 (gone.desktop): desktop entry not found in the directories "
              "searched\n"
              "left out: app 2 (Name only): neither desktop nor exec given\n"
              "left out: app 3: neither desktop nor exec given\n");
}

TEST(CheckReport, ItemsThatRunInATerminal) {
    catalogue::DockItem htop = item("Htop", "htop", ui::IconImage::from_pixels({}));
    htop.terminal = true;
    const std::vector<catalogue::DockItem> items = {htop};
    const std::string head =
        "configuration: built-in\nitem 1: Htop\n  command: htop\n  icon: placeholder\n";
    EXPECT_EQ(app::check_report({config::Config{}, std::nullopt, false}, items, "", {},
                                "x-terminal-emulator -e"),
              head + "  in a terminal: x-terminal-emulator -e\n");
    // An empty optional stands for no terminal found. The item stays in the list, and its line
    // says that it would not start.
    EXPECT_EQ(
        app::check_report({config::Config{}, std::nullopt, false}, items, "", {}, std::nullopt),
        head + "  in a terminal: none found, so it would not start\n");
}

TEST(CheckReport, TheWindowLineComesLast) {
    const std::vector<catalogue::DockItem> items = {item("a", "a", ui::IconImage::from_pixels({}))};
    const std::string report =
        app::check_report({config::Config{}, std::nullopt, false}, items, "what the window is");
    // Matching the last item's icon line as well shows that nothing comes between the items and
    // the window line.
    EXPECT_TRUE(
        report.ends_with("  icon: placeholder\n"
                         "window: what the window is\n"))
        << report;
}

TEST(CheckReport, UnknownKeysOfTheFileUsed) {
    config::LoadedConfig loaded{config::Config{}, "/etc/quorvel/dock.toml", true};
    // The fields are the line, the key, whether it names a table, the zero-based index of its app
    // and the suggestion; index 1 is printed as app 2. The last key holds a line break and a
    // quote, which are escaped so that its message stays on one line, and without a suggestion the
    // question is dropped.
    loaded.unknown_keys = {{2, "runing_apps", false, {}, "running_apps"},
                           {4, "apps", true, {}, "app"},
                           {7, "naem", false, 1, "name"},
                           {9, "odd\nkey\"", false, {}, {}}};
    EXPECT_EQ(app::check_report(loaded, {}, ""),
              "configuration: /etc/quorvel/dock.toml\n"
              "/etc/quorvel/dock.toml:2: unknown key \"runing_apps\"; did you mean "
              "\"running_apps\"?\n"
              "/etc/quorvel/dock.toml:4: unknown table \"apps\"; did you mean \"app\"?\n"
              "/etc/quorvel/dock.toml:7: unknown key \"naem\" in app 2; did you mean \"name\"?\n"
              "/etc/quorvel/dock.toml:9: unknown key \"odd\\nkey\\\"\"\n");
    // A file that was not used has nothing to say of its keys.
    loaded.from_file = false;
    EXPECT_EQ(app::check_report(loaded, {}, ""),
              "configuration: built-in (/etc/quorvel/dock.toml could not be used)\n");
}

// The whole of --check on a file with misspelt keys: each is named where it
// stands, and the dock it describes is as good as without them.
TEST(Check, NamesTheUnknownKeysOfAFile) {
    test::TempTree tree;
    const std::string file = tree.write("dock.toml",
                                        "icon_size = 48\n"
                                        "runing_apps = true\n"
                                        "[[app]]\n"
                                        "name = \"Truth\"\n"
                                        "exec = \"true\"\n"
                                        "icno = \"x\"\n"
                                        "[[apps]]\n"
                                        "exec = \"false\"\n");
    const app::CheckResult result = app::check(file);
    EXPECT_EQ(result.status, 0);
    // The misspelt [[apps]] table yields no item, so its command is not listed. The window is 48 +
    // 28 = 76 wide for the one icon, plus 17 on each side for its magnification, which makes 110.
    EXPECT_EQ(result.report,
              "configuration: " + file + "\n" + file +
                  ":2: unknown key \"runing_apps\"; did you mean \"running_apps\"?\n" + file +
                  ":6: unknown key \"icno\" in app 1; did you mean \"icon\"?\n" + file +
                  ":7: unknown table \"apps\"; did you mean \"app\"?\n"
                  "item 1: Truth\n"
                  "  command: true\n"
                  "  icon: placeholder\n"
                  "window: 110 x 147 px\n");

    // Written under the same name, so file still points at it. icon_size is gone too, yet the
    // window keeps its size, because the default leads to the same one.
    tree.write("dock.toml", "[[app]]\nname = \"Truth\"\nexec = \"true\"\n");
    EXPECT_EQ(app::check(file).report,
              "configuration: " + file +
                  "\nitem 1: Truth\n  command: true\n  icon: placeholder\nwindow: 110 x 147 px\n");
}

// --check lists the items as the dock would look them up: as many as any
// monitor could show (1488 icons of 16 px fill the widest window), then
// how many entries come after them. The window line says what a monitor
// makes of a row wider than any window: here 1488 x 48 + 1487 x 6 + 28,
// and 58 on each side for the magnified icons (114.4 at the widest, as in
// any long row of 48 px icons).
TEST(Check, ListsTheItemsThenWhatIsNotLookedAtThenTheWindow) {
    test::TempTree tree;
    std::string toml;
    // Counting from 1 makes entry n run appn, so item 1488 must be app1488. The entries have no
    // name, and the command serves as the label.
    for (int i = 1; i <= 2000; ++i) toml += "[[app]]\nexec = \"app" + std::to_string(i) + "\"\n";
    const std::string file = tree.write("dock.toml", toml);
    const app::CheckResult result = app::check(file);
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.report.find("item 1488: app1488\n  command: app1488\n"), std::string::npos);
    EXPECT_EQ(result.report.find("item 1489:"), std::string::npos);
    // On a failure only the last 300 characters are printed, since the report holds three lines
    // for each of the 1488 items.
    EXPECT_TRUE(result.report.ends_with(
        "  icon: placeholder\n"
        "not looked at: 512 entries after the 1488 items, more than any monitor can show\n"
        "window: 80490 x 147 px, larger than any window: the icons shrink to fit the monitor, "
        "down to 16 px, and the last items that still do not fit are left out\n"))
        << result.report.substr(result.report.size() - 300);
}

}  // namespace

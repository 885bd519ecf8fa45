#include "catalogue/desktop.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <algorithm>
#include <map>

#include <fstream>

#include "support.hpp"
#include "temp_tree.hpp"

namespace {

using namespace std::string_literals;

catalogue::DesktopEntry desktop_entry(std::optional<std::string> name,
                                      std::optional<std::string> exec,
                                      std::optional<std::string> icon) {
    return catalogue::DesktopEntry{std::move(name), std::move(exec), std::move(icon)};
}

std::string read_fixture(const std::string& name) {
    std::ifstream in(std::string(FIXTURES_DIR) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ParseDesktopEntry, ShippedFile) {
    catalogue::DesktopEntry expected =
        desktop_entry("Files", "nautilus --new-window", "org.gnome.Nautilus");
    expected.actions = {{"new-window", "New Window", "nautilus --new-window"}};
    EXPECT_EQ(catalogue::parse_desktop_entry(read_fixture("apps/files.desktop")), expected);
}

TEST(ParseDesktopEntry, Lines) {
    struct Case {
        std::string text;
        catalogue::DesktopEntry expected;
    };
    const Case cases[] = {
        {"", {}},
        {"[Desktop Entry]\nName=A\nExec=a\nIcon=i\n", desktop_entry("A", "a", "i")},
        // Keys outside the group are not read.
        {"Exec=early\n[Desktop Entry]\nName=A\n", desktop_entry("A", {}, {})},
        {"Name=A\nExec=a\n", {}},
        // Groups before the main one are passed over; the first one after it
        // ends the reading, even when the main group lacks keys.
        {"[Other]\nName=O\n[Desktop Entry]\nIcon=i\n[Desktop Action new]\nName=N\nExec=n\n",
         desktop_entry({}, {}, "i")},
        {"[Desktop Entry]\n[X-Extra]\n[Desktop Entry]\nExec=a\n", desktop_entry({}, {}, {})},
        // The header again keeps the group open.
        {"[Desktop Entry]\nName=A\n[Desktop Entry]\nExec=a\n", desktop_entry("A", "a", {})},
        {"[Desktop Entry]x\nExec=a\n", {}},
        {"[desktop entry]\nExec=a\n", {}},
        // Localised keys never count, in either order.
        {"[Desktop Entry]\nName[de]=Dateien\nName=Files\n", desktop_entry("Files", {}, {})},
        {"[Desktop Entry]\nName=Files\nName[de]=Dateien\n", desktop_entry("Files", {}, {})},
        // First occurrence wins.
        {"[Desktop Entry]\nExec=first\nExec=second\nIcon=a\nIcon=b\n",
         desktop_entry({}, "first", "a")},
        // An empty value is a value.
        {"[Desktop Entry]\nName=\nName=Later\nExec=\n", desktop_entry("", "", {})},
        // Lines are trimmed of Unicode white space as a whole; blanks after
        // the "=" inside the line stay.
        {"  [Desktop Entry]  \r\n\tName= Files \r\n\u3000Exec=a\u00a0\r\n\u0085Icon=x\u2028\n",
         desktop_entry(" Files", "a", "x")},
        {"[Desktop Entry]\n\n \n\t\nName=A", desktop_entry("A", {}, {})},
        // Exact, case-sensitive, five-byte key matching.
        {"[Desktop Entry]\nName =A\nname=a\nNAME=A\nExec\nNam\nIcon:x\n#Name=c\nNames=x\n",
         desktop_entry({}, {}, {})},
        {"[Desktop Entry]\nExec=x\u00e9=%f\n", desktop_entry({}, "x\u00e9=", {})},
        // No escapes, no quoting.
        {"[Desktop Entry]\nName=a\\sb \"c\"\nExec=\"/opt/my app\" --x\n",
         desktop_entry("a\\sb \"c\"", "\"/opt/my app\" --x", {})},
        // Only a line feed ends a line.
        {"[Desktop Entry]\rName=A\n", {}},
        {"[Desktop Entry]\nName=A\rExec=b\n", desktop_entry("A\rExec=b", {}, {})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(catalogue::parse_desktop_entry(c.text), c.expected) << c.text;
}

TEST(ParseDesktopEntry, StartupWMClass) {
    struct Case {
        std::string text;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"[Desktop Entry]\nStartupWMClass=Navigator\nStartupWMClass=Other\n", "Navigator"},
        {"[Desktop Entry]\nStartupWMClass=\n", ""},
        {"[Desktop Entry]\nStartupWMClass = x\nstartupwmclass=y\n", std::nullopt},
        {"StartupWMClass=early\n[Desktop Entry]\nName=A\n", std::nullopt},
        {"[Desktop Entry]\n[Desktop Action a]\nStartupWMClass=a\n", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(catalogue::parse_desktop_entry(c.text).startup_wm_class, c.expected) << c.text;
    }
}

// The desktop file ID: the path below the application directory that holds
// the file, subdirectories joined by "-"; elsewhere the file name.
// With the user's languages, the Name of the first language the file
// translates takes Name's place; without, Name alone, as before.
TEST(ParseDesktopEntry, LocalisedNames) {
    const std::string text =
        "[Desktop Entry]\nName[fr]=Fichiers\nName=Files\nName[de]=Dateien\n"
        "Name[de_DE]=Dateien (DE)\nName[de]=Second\nName[sr@latin]=Datoteke\n"
        "Name[]=Nothing\nName[es=Broken\nExec=nautilus\n[Desktop Action new]\nName[it]=Nuova\n";
    struct Case {
        std::vector<std::string> languages;
        std::string name;
    };
    const Case cases[] = {
        {{}, "Files"},
        {{"de_DE", "de"}, "Dateien (DE)"},
        {{"de_AT", "de"}, "Dateien"},
        {{"es", "de"}, "Dateien"},
        {{"fr", "de_DE"}, "Fichiers"},
        {{"sr@latin", "sr"}, "Datoteke"},
        {{"sr"}, "Files"},
        // Other groups translate nothing of the main one.
        {{"it"}, "Files"},
        {{"ja"}, "Files"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(catalogue::parse_desktop_entry(text, c.languages).name, c.name);
    }
    // Without a Name, a translation still names the entry.
    EXPECT_EQ(catalogue::parse_desktop_entry("[Desktop Entry]\nName[de]=Nur\n", {"de"}).name,
              "Nur");
}

// The actions Actions= lists, in its order, each from its first group, with
// the names the languages ask for; those that cannot run are left out.
TEST(ParseDesktopEntry, Actions) {
    using catalogue::DesktopAction;
    const std::string text = read_fixture("apps/actions.desktop");
    struct Case {
        std::vector<std::string> languages;
        std::vector<DesktopAction> actions;
    };
    const Case cases[] = {
        {{},
         {{"new-window", "New Window", "browser --new-window"},
          {"private", "New Private Window", "browser --private-window"}}},
        {{"de_AT", "de"},
         {{"new-window", "New Window", "browser --new-window"},
          {"private", "Privates Fenster (AT)", "browser --private-window"}}},
        {{"fr", "de"},
         {{"new-window", "Nouvelle fen\u00eatre", "browser --new-window"},
          {"private", "Neues privates Fenster", "browser --private-window"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.languages.empty() ? "no languages" : c.languages.front());
        const catalogue::DesktopEntry entry = catalogue::parse_desktop_entry(text, c.languages);
        EXPECT_EQ(entry.actions, c.actions);
        // The action groups leave the entry's own keys alone.
        EXPECT_EQ(entry.exec, "browser");
        EXPECT_EQ(entry.name, c.languages.empty() ? "Browser" : "Browser (de)");
    }
}

TEST(ParseDesktopEntry, ActionLines) {
    using catalogue::DesktopAction;
    struct Case {
        std::string text;
        std::vector<DesktopAction> actions;
    };
    const Case cases[] = {
        {"[Desktop Entry]\nActions=a;\n", {}},
        // Blanks around ids are trimmed, empty ids skipped; no ";" at the end
        // is needed.
        {"[Desktop Entry]\nActions= b ;;a\n[Desktop Action a]\nName=A\nExec=a\n"
         "[Desktop Action b]\nName=B\nExec=b\n",
         {{"b", "B", "b"}, {"a", "A", "a"}}},
        // The first Actions= counts; one inside an action's group lists nothing.
        {"[Desktop Entry]\nActions=a\nActions=b\n[Desktop Action a]\nName=A\nExec=a\n"
         "Actions=b\n[Desktop Action b]\nName=B\nExec=b\n",
         {{"a", "A", "a"}}},
        // A group before the main one is passed over.
        {"[Desktop Action a]\nName=A\nExec=a\n[Desktop Entry]\nActions=a\n", {}},
        // An Exec of field codes alone, or an empty Name, runs or shows nothing.
        {"[Desktop Entry]\nActions=a;b\n[Desktop Action a]\nName=A\nExec=%u\n"
         "[Desktop Action b]\nName=\nExec=b\n",
         {}},
        // First occurrence of each key wins; the header must match exactly.
        {"[Desktop Entry]\nActions=a;b\n[Desktop Action a]\nName=A\nName=Later\nExec=a %f\n"
         "Exec=later\n[Desktop Action  b]\nName=B\nExec=b\n[desktop action b]\nName=B\nExec=b\n",
         {{"a", "A", "a"}}},
        // Keys of an action's group are not the entry's, nor the other way.
        {"[Desktop Entry]\nActions=a\nExec=main\n[Desktop Action a]\nExec=a\n", {}},
        // An action's Name[<language>] counts only where languages are asked.
        {"[Desktop Entry]\nActions=a\n[Desktop Action a]\nName[de]=Nur\nExec=a\n", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(catalogue::parse_desktop_entry(c.text).actions, c.actions) << c.text;
    }
    // Without a plain Name, a translation still names the action.
    EXPECT_EQ(catalogue::parse_desktop_entry(
                  "[Desktop Entry]\nActions=a\n[Desktop Action a]\nName[de]=Nur\nExec=a\n", {"de"})
                  .actions,
              (std::vector<DesktopAction>{{"a", "Nur", "a"}}));
    // The main group's keys stop at its end, as they do without actions.
    const auto entry = catalogue::parse_desktop_entry(
        "[Desktop Entry]\nActions=a\n[Desktop Action a]\nName=A\nExec=a\nIcon=x\n"
        "[Desktop Entry]\nIcon=y\nExec=late\n");
    EXPECT_EQ(entry.icon, std::nullopt);
    EXPECT_EQ(entry.exec, std::nullopt);
    EXPECT_EQ(entry.actions, (std::vector<DesktopAction>{{"a", "A", "a"}}));
}

// A file listing a hundred thousand actions, each with its group, gives
// the first kMaxDesktopActions of them.
TEST(ParseDesktopEntry, ActionsAreBounded) {
    constexpr size_t kListed = 100000;
    std::string text = "[Desktop Entry]\nExec=x\nActions=";
    for (size_t i = 0; i < kListed; ++i) text += "a" + std::to_string(i) + ";";
    text += "\n";
    for (size_t i = kListed; i-- > 0;) {
        text += "[Desktop Action a" + std::to_string(i) + "]\nName=A" + std::to_string(i) +
                "\nExec=run " + std::to_string(i) + "\n";
    }
    const catalogue::DesktopEntry entry = catalogue::parse_desktop_entry(text);
    ASSERT_EQ(entry.actions.size(), catalogue::kMaxDesktopActions);
    for (size_t i = 0; i < entry.actions.size(); ++i) {
        EXPECT_EQ(entry.actions[i],
                  (catalogue::DesktopAction{"a" + std::to_string(i), "A" + std::to_string(i),
                                            "run " + std::to_string(i)}));
    }
}

// The languages as GLib orders them from the environment, each with its
// variants, the most specific first.
TEST(UserLanguages, FromTheEnvironment) {
    struct Case {
        std::map<std::string, std::string> environment;
        std::vector<std::string> first;
    };
    const Case cases[] = {
        {{{"LANG", "de_DE.UTF-8"}}, {"de_DE.UTF-8", "de_DE", "de.UTF-8", "de"}},
        {{{"LANG", "de_DE.UTF-8"}, {"LC_MESSAGES", "pt_BR"}}, {"pt_BR", "pt"}},
        {{{"LANG", "de_DE"}, {"LC_MESSAGES", "pt_BR"}, {"LC_ALL", "sr_RS@latin"}},
         {"sr_RS@latin", "sr@latin", "sr_RS", "sr"}},
        {{{"LANG", "de_DE"}, {"LANGUAGE", "fr_CA:es"}}, {"fr_CA", "fr", "es"}},
        {{{"LANG", "C"}}, {}},
        // LANGUAGE counts even under the C locale.
        {{{"LANG", "C"}, {"LANGUAGE", "de"}}, {"de"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first.empty() ? "C" : c.first.front());
        for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) unsetenv(name);
        for (const auto& [name, value] : c.environment) setenv(name.c_str(), value.c_str(), 1);
        const std::vector<std::string> languages = catalogue::user_languages();
        ASSERT_GE(languages.size(), c.first.size());
        EXPECT_EQ(std::vector(languages.begin(), languages.begin() + c.first.size()), c.first);
        EXPECT_EQ(std::count(languages.begin(), languages.end(), "C"), 0);
        if (c.first.empty()) {
            EXPECT_TRUE(languages.empty());
        }
    }
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) unsetenv(name);
}

TEST(DesktopFileId, Table) {
    struct Case {
        const char* path;
        std::vector<std::string> directories;
        const char* id;
    };
    const std::vector<std::string> system = {"/usr/share/applications",
                                             "/usr/local/share/applications"};
    const Case cases[] = {
        {"/usr/share/applications/firefox-esr.desktop", system, "firefox-esr.desktop"},
        {"/usr/local/share/applications/kde/org.kde.kate.desktop", system,
         "kde-org.kde.kate.desktop"},
        {"/usr/share/applications/a/b/c.desktop", system, "a-b-c.desktop"},
        {"/home/ada/.local/share/applications/x.desktop",
         {"/home/ada/.local/share/applications/"},
         "x.desktop"},
        // The first directory that holds the file decides.
        {"/apps/sub/x.desktop", {"/apps", "/apps/sub"}, "sub-x.desktop"},
        {"/apps/sub/x.desktop", {"/apps/sub", "/apps"}, "x.desktop"},
        // Not below any of them: the file name.
        {"/opt/app/x.desktop", system, "x.desktop"},
        {"/usr/share/applications2/x.desktop", system, "x.desktop"},
        {"/usr/share/applications/../x.desktop", system, "x.desktop"},
        {"/usr/share/applications/./x.desktop", system, "x.desktop"},
        {"/usr/share/applications//x.desktop", system, "x.desktop"},
        {"/usr/share/applications/x.desktop", {}, "x.desktop"},
        {"relative.desktop", system, "relative.desktop"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(catalogue::desktop_file_id(c.path, c.directories), c.id) << c.path;
}

TEST(ProgramName, Table) {
    struct Case {
        const char* command_line;
        const char* program;
    };
    const Case cases[] = {
        {"firefox %u", "firefox"},
        {"/usr/bin/env FOO=1 app", "env"},
        {"\u3000 xterm -fa Monospace", "xterm"},
        {"./run.sh", "run.sh"},
        {"flatpak run org.mozilla.firefox", "flatpak"},
        {"dir/", ""},
        {"", ""},
        {" \t", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(catalogue::program_name(c.command_line), c.program) << c.command_line;
    }
}

TEST(StripFieldCodes, Cases) {
    struct Case {
        std::string exec, expected;
    };
    const Case cases[] = {
        {"firefox %u", "firefox"},
        {"env A=1 app --x %F", "env A=1 app --x"},
        {"app --open %U --name=%c", "app --open  --name="},
        {"app 100%", "app 100"},
        {"app %%x", "app x"},
        {"%f app %i %k %Z %% %", "app"},
        {"a % b", "a b"},
        // The character after "%" goes whole, however many bytes it has.
        {"a %\u00e9b", "a b"},
        {"a %\U0001F600b", "a b"},
        {"\u3000 app %u\u2003", "app"},
        {"", ""},
        {"%", ""},
        {"plain", "plain"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(catalogue::strip_field_codes(c.exec), c.expected) << c.exec;
}

TEST(FindDesktopFile, Lookup) {
    test::TempTree tree;
    const std::string first = tree.make_dir("first");
    const std::string second = tree.make_dir("second");
    tree.write("first/both.desktop", "");
    tree.write("second/both.desktop", "");
    tree.write("second/late.desktop", "");
    tree.write("second/firefox", "");
    tree.write("first/firefox.desktop.desktop", "");
    tree.write("second/sub/nested.desktop", "");
    tree.make_dir("first/dir.desktop");
    tree.write("second/dir.desktop", "");
    tree.link("first/dangling.desktop", tree.path("nowhere"));
    tree.write("second/dangling.desktop", "");
    tree.write("elsewhere/x.desktop", "");
    const std::vector<std::string> dirs = {first, second + "/"};

    struct Case {
        std::string desktop;
        std::optional<std::string> found;
    };
    const Case cases[] = {
        {"both.desktop", tree.path("first/both.desktop")},
        {"late.desktop", tree.path("second/late.desktop")},
        {"missing.desktop", std::nullopt},
        // Used exactly as written: no suffix is added or removed.
        {"firefox", tree.path("second/firefox")},
        {"firefox.desktop", std::nullopt},
        {"sub/nested.desktop", tree.path("second/sub/nested.desktop")},
        // Anything that exists counts, a directory too.
        {"dir.desktop", tree.path("first/dir.desktop")},
        {"dangling.desktop", tree.path("second/dangling.desktop")},
        // An absolute value stands for itself.
        {tree.path("elsewhere/x.desktop"), tree.path("elsewhere/x.desktop")},
        {tree.path("elsewhere/y.desktop"), std::nullopt},
        {"both.desktop\0.x"s, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(catalogue::find_desktop_file(c.desktop, dirs), c.found) << c.desktop;
    }
}

// What a resolved item should be: its name and command line, and either the
// icon file or the placeholder of a name.
struct Expected {
    std::string name, exec;
    std::optional<std::string> icon_file;  // relative to the tree
    std::string placeholder_of;            // when there is no icon file
};

class ResolveDockItem : public ::testing::Test {
  protected:
    ResolveDockItem() {
        roots.applications = {tree.make_dir("apps"), tree.make_dir("local-apps")};
        roots.icons = {tree.make_dir("icons"), tree.make_dir("pixmaps")};
        tree.write("icons/hicolor/48x48/apps/firefox.png", "");
        tree.write("icons/hicolor/48x48/apps/web.png", "");
        tree.write("pixmaps/own.xpm", "");
    }

    // Resolves the entry; checks that nothing was written to standard error.
    std::optional<catalogue::DockItem> resolve(const config::AppEntry& entry) {
        test::StderrCapture capture;
        auto item = catalogue::resolve_dock_item(entry, 48, roots);
        EXPECT_EQ(capture.text(), "");
        return item;
    }

    void check(const config::AppEntry& entry, const std::optional<Expected>& expected) {
        const auto item = resolve(entry);
        ASSERT_EQ(item.has_value(), expected.has_value());
        if (!expected) return;
        EXPECT_EQ(item->name, expected->name);
        EXPECT_EQ(item->exec, expected->exec);
        if (expected->icon_file) {
            ASSERT_NE(item->icon.path(), nullptr);
            EXPECT_EQ(*item->icon.path(), tree.path(*expected->icon_file));
            // Should the file not decode, the placeholder of the name shows.
            const std::optional<ui::IconImage> fallback = item->icon.fallback();
            ASSERT_TRUE(fallback && fallback->pixels());
            EXPECT_EQ(fallback->pixels()->rgba,
                      catalogue::placeholder_icon(expected->name, 48).pixels()->rgba);
        } else {
            ASSERT_NE(item->icon.pixels(), nullptr);
            EXPECT_EQ(item->icon.pixels()->rgba,
                      catalogue::placeholder_icon(expected->placeholder_of, 48).pixels()->rgba)
                << "placeholder of " << expected->placeholder_of;
        }
    }

    test::TempTree tree;
    catalogue::CatalogueRoots roots;
};

config::AppEntry app(std::optional<std::string> desktop, std::optional<std::string> name = {},
                     std::optional<std::string> exec = {}, std::optional<std::string> icon = {}) {
    return config::AppEntry{std::move(desktop), std::move(name), std::move(exec), std::move(icon)};
}

TEST_F(ResolveDockItem, CommandLineFromTheConfiguration) {
    struct Case {
        config::AppEntry entry;
        Expected expected;
    };
    const Case cases[] = {
        {app({}, {}, "alacritty -e htop"),
         {"alacritty -e htop", "alacritty -e htop", {}, "alacritty -e htop"}},
        {app({}, "Top", "alacritty -e htop"), {"Top", "alacritty -e htop", {}, "Top"}},
        // Taken verbatim: field codes and blanks stay.
        {app({}, {}, " app %u "), {" app %u ", " app %u ", {}, " app %u "}},
        {app({}, {}, ""), {"", "", {}, ""}},
        {app({}, "", "x"), {"", "x", {}, ""}},
        {app({}, "Web", "w", "web"), {"Web", "w", "icons/hicolor/48x48/apps/web.png", ""}},
        {app({}, "Own", "o", "own"), {"Own", "o", "pixmaps/own.xpm", ""}},
        {app({}, "Lost", "l", "lost"), {"Lost", "l", {}, "Lost"}},
        {app({}, "Empty", "e", ""), {"Empty", "e", {}, "Empty"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(*c.entry.exec);
        check(c.entry, c.expected);
    }
}

TEST_F(ResolveDockItem, EntryWithoutDesktopOrExecIsReported) {
    for (const config::AppEntry& entry : {app({}), app({}, "Name only", {}, "firefox")}) {
        test::StderrCapture capture;
        EXPECT_FALSE(catalogue::resolve_dock_item(entry, 48, roots));
        EXPECT_EQ(capture.text(), "quorvel: app entry without desktop or exec, skipping\n");
    }
}

TEST_F(ResolveDockItem, FromADesktopFile) {
    tree.write("apps/full.desktop",
               "[Desktop Entry]\nName=Firefox\nExec=firefox %u\nIcon=firefox\n");
    tree.write("apps/org.example.Viewer.desktop", "[Desktop Entry]\nExec=viewer %f\n");
    tree.write("apps/plain", "[Desktop Entry]\nExec=plain\n");
    tree.write("apps/.hidden", "[Desktop Entry]\nExec=hidden\n");
    tree.write("apps/empty-name.desktop", "[Desktop Entry]\nName=\nExec=e\n");
    tree.write("apps/lost-icon.desktop", "[Desktop Entry]\nName=Lost\nExec=l\nIcon=nowhere\n");
    tree.write("local-apps/local.desktop", "[Desktop Entry]\nName=Local\nExec=local\n");
    tree.write("local-apps/full.desktop", "[Desktop Entry]\nName=Shadowed\nExec=shadowed\n");
    const std::string absolute =
        tree.write("opt/app/x.desktop",
                   "[Desktop Entry]\nName=X\nExec=x\nIcon=" + tree.path("pixmaps/own.xpm") + "\n");
    struct Case {
        config::AppEntry entry;
        Expected expected;
    };
    const Case cases[] = {
        {app("full.desktop"), {"Firefox", "firefox", "icons/hicolor/48x48/apps/firefox.png", ""}},
        // The entry's own values take precedence; its exec is used verbatim.
        {app("full.desktop", "Web"),
         {"Web", "firefox", "icons/hicolor/48x48/apps/firefox.png", ""}},
        {app("full.desktop", {}, "firefox --private %u"),
         {"Firefox", "firefox --private %u", "icons/hicolor/48x48/apps/firefox.png", ""}},
        {app("full.desktop", {}, {}, "web"),
         {"Firefox", "firefox", "icons/hicolor/48x48/apps/web.png", ""}},
        {app("full.desktop", "", "", "lost"), {"", "", {}, ""}},
        // Without a Name, the file stem.
        {app("org.example.Viewer.desktop"),
         {"org.example.Viewer", "viewer", {}, "org.example.Viewer"}},
        {app("plain"), {"plain", "plain", {}, "plain"}},
        {app(".hidden"), {".hidden", "hidden", {}, ".hidden"}},
        // An empty Name is kept, not replaced by the stem.
        {app("empty-name.desktop"), {"", "e", {}, ""}},
        // No icon found: the placeholder of the final name.
        {app("lost-icon.desktop"), {"Lost", "l", {}, "Lost"}},
        {app("lost-icon.desktop", "Mine"), {"Mine", "l", {}, "Mine"}},
        {app("local.desktop"), {"Local", "local", {}, "Local"}},
        {app(absolute), {"X", "x", "pixmaps/own.xpm", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(*c.entry.desktop);
        check(c.entry, c.expected);
    }
}

// Names in the user's languages where asked for, and dock.toml's name still
// before them.
TEST_F(ResolveDockItem, LocalisedNamesWhereAsked) {
    tree.write("apps/files.desktop", "[Desktop Entry]\nName=Files\nName[de]=Dateien\nExec=f\n");
    catalogue::IconFileCache cache;
    const auto name = [&](const config::AppEntry& entry,
                          const std::vector<std::string>& languages) {
        auto resolved = catalogue::resolve_entry(entry, {48}, roots, cache, languages);
        return std::get<catalogue::DockItem>(resolved).name;
    };
    EXPECT_EQ(name(app("files.desktop"), {"de"}), "Dateien");
    EXPECT_EQ(name(app("files.desktop"), {}), "Files");
    EXPECT_EQ(name(app("files.desktop"), {"fr"}), "Files");
    EXPECT_EQ(name(app("files.desktop", "Mine"), {"de"}), "Mine");
}

// An item from a desktop file offers the file's actions, also where
// dock.toml gives the command line; one made from a command line has none.
TEST_F(ResolveDockItem, ActionsOfTheDesktopFile) {
    tree.write("apps/browser.desktop", read_fixture("apps/actions.desktop"));
    catalogue::IconFileCache cache;
    const auto actions = [&](const config::AppEntry& entry,
                             const std::vector<std::string>& languages = {}) {
        auto resolved = catalogue::resolve_entry(entry, {48}, roots, cache, languages);
        return std::get<catalogue::DockItem>(resolved).actions;
    };
    const std::vector<catalogue::DesktopAction> expected = {
        {"new-window", "New Window", "browser --new-window"},
        {"private", "Neues privates Fenster", "browser --private-window"}};
    EXPECT_EQ(actions(app("browser.desktop"), {"de"}), expected);
    EXPECT_EQ(actions(app("browser.desktop", "Web", "web --x"), {"de"}), expected);
    EXPECT_TRUE(actions(app({}, "Web", "browser")).empty());
}

// What an item keeps of where it came from: the desktop file ID, the
// entry's StartupWMClass and the program its command line runs.
TEST_F(ResolveDockItem, Identity) {
    tree.write("apps/full.desktop",
               "[Desktop Entry]\nName=Firefox\nExec=firefox %u\nStartupWMClass=Navigator\n");
    tree.write("apps/kde/kate.desktop", "[Desktop Entry]\nExec=/usr/bin/kate -b %U\n");
    tree.write("apps/empty-class.desktop", "[Desktop Entry]\nExec=e\nStartupWMClass=\n");
    tree.write("local-apps/local.desktop", "[Desktop Entry]\nExec=local\n");
    const std::string outside = tree.write("opt/x.desktop", "[Desktop Entry]\nExec=x\n");
    struct Case {
        config::AppEntry entry;
        std::optional<std::string> desktop_id;
        std::optional<std::string> startup_wm_class;
        std::string program;
    };
    const Case cases[] = {
        {app("full.desktop"), "full.desktop", "Navigator", "firefox"},
        {app("full.desktop", {}, "/opt/ff/firefox-bin --private"), "full.desktop", "Navigator",
         "firefox-bin"},
        {app("kde/kate.desktop"), "kde-kate.desktop", std::nullopt, "kate"},
        {app(tree.path("apps/kde/kate.desktop")), "kde-kate.desktop", std::nullopt, "kate"},
        {app("empty-class.desktop"), "empty-class.desktop", std::nullopt, "e"},
        {app("local.desktop"), "local.desktop", std::nullopt, "local"},
        {app(outside), "x.desktop", std::nullopt, "x"},
        {app({}, "Top", "alacritty -e htop"), std::nullopt, std::nullopt, "alacritty"},
        {app({}, {}, ""), std::nullopt, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry.desktop ? *c.entry.desktop : *c.entry.exec);
        const auto item = resolve(c.entry);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->desktop_id, c.desktop_id);
        EXPECT_EQ(item->startup_wm_class, c.startup_wm_class);
        EXPECT_EQ(item->program, c.program);
    }
}

// Entries with Terminal=true run in a terminal, whatever command line
// dock.toml gives them; the key is a desktop-entry boolean, "true" exactly.
TEST_F(ResolveDockItem, TerminalEntries) {
    tree.write("apps/htop.desktop", "[Desktop Entry]\nName=Htop\nExec=htop\nTerminal=true\n");
    tree.write("apps/gui.desktop", "[Desktop Entry]\nExec=gui\nTerminal=false\n");
    tree.write("apps/plain.desktop", "[Desktop Entry]\nExec=plain\n");
    tree.write("apps/capital.desktop", "[Desktop Entry]\nExec=c\nTerminal=True\n");
    struct Case {
        config::AppEntry entry;
        bool terminal;
    };
    const Case cases[] = {
        {app("htop.desktop"), true},     {app("htop.desktop", {}, "htop -t"), true},
        {app("gui.desktop"), false},     {app("plain.desktop"), false},
        {app("capital.desktop"), false}, {app({}, "Top", "htop"), false},
    };
    for (const Case& c : cases) {
        const auto item = resolve(c.entry);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->terminal, c.terminal) << item->exec;
    }
}

// StartupNotify is read as Terminal is: the first one, "true" exactly.
TEST_F(ResolveDockItem, StartupNotifyEntries) {
    tree.write("apps/notes.desktop",
               "[Desktop Entry]\nExec=notes\nStartupNotify=true\nStartupNotify=false\n");
    tree.write("apps/quiet.desktop", "[Desktop Entry]\nExec=quiet\nStartupNotify=false\n");
    tree.write("apps/odd.desktop", "[Desktop Entry]\nExec=odd\nStartupNotify=yes\n");
    tree.write("apps/other.desktop",
               "[Desktop Entry]\nExec=other\n[Desktop Action x]\nStartupNotify=true\n");
    struct Case {
        config::AppEntry entry;
        bool startup_notify;
    };
    const Case cases[] = {
        {app("notes.desktop"), true},  {app("notes.desktop", {}, "notes -n"), true},
        {app("quiet.desktop"), false}, {app("odd.desktop"), false},
        {app("other.desktop"), false}, {app({}, "Notes", "notes"), false},
    };
    for (const Case& c : cases) {
        const auto item = resolve(c.entry);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->startup_notify, c.startup_notify) << item->exec;
    }
}

// A desktop entry that cannot be used drops out silently, whatever the entry
// itself gives.
TEST_F(ResolveDockItem, UnusableDesktopFilesDropOut) {
    tree.write("apps/no-exec.desktop", "[Desktop Entry]\nName=N\nIcon=firefox\n");
    tree.write("apps/exec-in-action.desktop",
               "[Desktop Entry]\nName=N\n[Desktop Action a]\nExec=a\n");
    tree.write("apps/not-utf8.desktop", "[Desktop Entry]\nName=\xE9t\xE9\nExec=a\n");
    tree.make_dir("apps/dir.desktop");
    tree.write("local-apps/dir.desktop", "[Desktop Entry]\nExec=a\n");
    tree.link("apps/zero.desktop", "/dev/zero");
    for (const std::string desktop :
         {"missing.desktop", "no-exec.desktop", "exec-in-action.desktop", "not-utf8.desktop",
          "dir.desktop", "zero.desktop", ""}) {
        EXPECT_FALSE(resolve(app(desktop, "Name", "cmd", "firefox"))) << desktop;
    }
}

// Why each entry that gives no item was left out, as --check says it.
TEST_F(ResolveDockItem, WhyAnEntryIsLeftOut) {
    tree.write("apps/no-exec.desktop", "[Desktop Entry]\nName=N\n");
    tree.write("apps/no-group.desktop", "Name=N\nExec=n\n");
    tree.write("apps/exec-in-action.desktop",
               "[Desktop Entry]\nName=N\n[Desktop Action a]\nExec=a\n");
    tree.write("apps/not-utf8.desktop", "[Desktop Entry]\nName=\xE9t\xE9\nExec=a\n");
    struct Case {
        config::AppEntry entry;
        std::string reason;
    };
    const Case cases[] = {
        {app("missing.desktop"), "desktop entry not found in the directories searched"},
        {app("no-exec.desktop"), "no Exec in its [Desktop Entry] group"},
        {app("exec-in-action.desktop"), "no Exec in its [Desktop Entry] group"},
        {app("no-group.desktop"), "no [Desktop Entry] group"},
        {app("not-utf8.desktop"),
         "desktop entry cannot be read: stream did not contain valid UTF-8"},
        {app({}, "Name only"), "neither desktop nor exec given"},
    };
    for (const Case& c : cases) {
        catalogue::IconFileCache cache;
        test::StderrCapture capture;
        const catalogue::Resolution resolution =
            catalogue::resolve_entry(c.entry, catalogue::IconQuery{48}, roots, cache);
        capture.text();
        ASSERT_TRUE(std::holds_alternative<catalogue::LeftOut>(resolution)) << c.reason;
        EXPECT_EQ(std::get<catalogue::LeftOut>(resolution).reason, c.reason);
    }
}

TEST_F(ResolveDockItem, UnreadableDesktopFileDropsOut) {
    tree.write("apps/secret.desktop", "[Desktop Entry]\nExec=a\n");
    chmod(tree.path("apps/secret.desktop").c_str(), 0);
    const std::string outcome = test::run_unprivileged([&] {
        test::StderrCapture capture;
        const bool resolved =
            catalogue::resolve_dock_item(app("secret.desktop"), 48, roots).has_value();
        return capture.text() + (resolved ? "resolved" : "dropped");
    });
    EXPECT_EQ(outcome, "dropped");
}

// The directories the XDG base directory rules add, after the system's own,
// from HOME, XDG_DATA_HOME and XDG_DATA_DIRS.
TEST(WithDataDirs, DirectoriesFromTheEnvironment) {
    struct Case {
        base::DataEnvironment environment;
        std::vector<std::string> applications;  // after the two system ones
        std::vector<std::string> icons;
    };
    const std::vector<std::string> system_icons = {"/usr/local/share/icons", "/usr/share/icons"};
    auto plus = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const Case cases[] = {
        // Nothing set: the defaults, whose applications are the system's.
        {{}, {}, system_icons},
        {{"/home/ada", {}, {}},
         {"/home/ada/.local/share/applications"},
         plus({"/home/ada/.local/share/icons", "/home/ada/.icons"}, system_icons)},
        // An empty or relative XDG_DATA_HOME counts as unset.
        {{"/home/ada", "", ""},
         {"/home/ada/.local/share/applications"},
         plus({"/home/ada/.local/share/icons", "/home/ada/.icons"}, system_icons)},
        {{"/home/ada", "data", {}},
         {"/home/ada/.local/share/applications"},
         plus({"/home/ada/.local/share/icons", "/home/ada/.icons"}, system_icons)},
        {{"/home/ada", "/data", {}},
         {"/data/applications"},
         plus({"/data/icons", "/home/ada/.icons"}, system_icons)},
        // Without an absolute HOME only XDG_DATA_HOME can give the user's.
        {{"home", {}, {}}, {}, system_icons},
        {{"", "/data", {}}, {"/data/applications"}, plus({"/data/icons"}, system_icons)},
        // XDG_DATA_DIRS in order; relative and empty entries skipped, and
        // directories already listed, with or without a trailing slash.
        {{"/h", {}, "/var/lib/flatpak/exports/share:rel::/usr/share/:/opt/x/"},
         {"/h/.local/share/applications", "/var/lib/flatpak/exports/share/applications",
          "/opt/x/applications"},
         {"/h/.local/share/icons", "/h/.icons", "/var/lib/flatpak/exports/share/icons",
          "/usr/share/icons", "/opt/x/icons"}},
        {{{}, {}, "/a:/b:/a/"}, {"/a/applications", "/b/applications"}, {"/a/icons", "/b/icons"}},
        {{{}, "/a", "/a"}, {"/a/applications"}, {"/a/icons"}},
        // Set but with no absolute entry: no system data directory at all.
        {{{}, {}, "rel:other"}, {}, {}},
    };
    for (const Case& c : cases) {
        const catalogue::CatalogueRoots roots =
            catalogue::with_data_dirs(catalogue::CatalogueRoots{}, c.environment);
        EXPECT_EQ(
            roots.applications,
            plus({"/usr/share/applications", "/usr/local/share/applications"}, c.applications))
            << c.environment.data_dirs.value_or("(unset)");
        EXPECT_EQ(roots.icons.data_roots, c.icons) << c.environment.data_dirs.value_or("(unset)");
        EXPECT_EQ(roots.icons.themes, "/usr/share/icons");
        EXPECT_EQ(roots.icons.pixmaps, "/usr/share/pixmaps");
    }
}

// Desktop entries that only the data directories hold, as Flatpak and Snap
// export them: found after the system's directories, user's first.
TEST(WithDataDirs, DesktopFilesAfterTheSystemDirectories) {
    test::TempTree tree;
    catalogue::CatalogueRoots base;
    base.applications = {tree.make_dir("usr/share/applications"),
                         tree.make_dir("usr/local/share/applications")};
    const base::DataEnvironment environment{
        tree.path("home"),
        {},
        tree.path("flatpak/exports/share") + ":" + tree.path("snapd/desktop")};
    const std::vector<std::string> dirs = catalogue::with_data_dirs(base, environment).applications;
    tree.write("flatpak/exports/share/applications/org.example.Flat.desktop", "");
    tree.write("snapd/desktop/applications/snapped.desktop", "");
    tree.write("home/.local/share/applications/mine.desktop", "");
    tree.write("usr/share/applications/both.desktop", "");
    tree.write("home/.local/share/applications/both.desktop", "");
    tree.write("home/.local/share/applications/user-first.desktop", "");
    tree.write("flatpak/exports/share/applications/user-first.desktop", "");
    tree.write("flatpak/exports/share/applications/in-order.desktop", "");
    tree.write("snapd/desktop/applications/in-order.desktop", "");
    tree.write("usr/local/share/applications/local.desktop", "");
    tree.write("snapd/desktop/applications/local.desktop", "");
    struct Case {
        std::string desktop;
        std::optional<std::string> found;
    };
    const Case cases[] = {
        {"org.example.Flat.desktop", "flatpak/exports/share/applications/org.example.Flat.desktop"},
        {"snapped.desktop", "snapd/desktop/applications/snapped.desktop"},
        {"mine.desktop", "home/.local/share/applications/mine.desktop"},
        {"both.desktop", "usr/share/applications/both.desktop"},
        {"local.desktop", "usr/local/share/applications/local.desktop"},
        {"user-first.desktop", "home/.local/share/applications/user-first.desktop"},
        {"in-order.desktop", "flatpak/exports/share/applications/in-order.desktop"},
        {"missing.desktop", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(catalogue::find_desktop_file(c.desktop, dirs),
                  c.found ? std::optional(tree.path(*c.found)) : std::nullopt)
            << c.desktop;
    }
}

// A Flatpak-like export tree gives the item its entry and its icon; the
// item's image is drawn from a larger copy of a raster icon when it is
// magnified, while the icon file chosen stays the one reported.
TEST(WithDataDirs, ItemsFromAnExportTree) {
    test::TempTree tree;
    catalogue::CatalogueRoots base;
    base.applications = {tree.make_dir("apps")};
    base.icons = {tree.make_dir("icons"), tree.make_dir("pixmaps")};
    const catalogue::CatalogueRoots roots =
        catalogue::with_data_dirs(base, {tree.path("home"), {}, tree.path("exports/share")});
    tree.write("exports/share/applications/org.example.Flat.desktop",
               "[Desktop Entry]\nName=Flat\nExec=flatpak run org.example.Flat\n"
               "Icon=org.example.Flat\n");
    const std::string icon =
        tree.write("exports/share/icons/hicolor/48x48/apps/org.example.Flat.png", "x");
    const std::string larger =
        tree.write("exports/share/icons/hicolor/128x128/apps/org.example.Flat.png", "x");
    tree.write("apps/plain.desktop", "[Desktop Entry]\nExec=plain\nIcon=plain\n");
    tree.write("icons/hicolor/48x48/apps/plain.png", "x");
    struct Case {
        config::AppEntry entry;
        float max_scale;
        std::optional<std::string> icon_file;
        std::optional<std::string> drawn;  // nothing for the placeholder
    };
    const Case cases[] = {
        {app("org.example.Flat.desktop"), 1.0f, icon, icon},
        {app("org.example.Flat.desktop"), 1.75f, icon, larger},
        {app("plain.desktop"), 1.75f, tree.path("icons/hicolor/48x48/apps/plain.png"),
         tree.path("icons/hicolor/48x48/apps/plain.png")},
        {app({}, "Own", "own", "org.example.Flat"), 2.0f, icon, larger},
        {app({}, "Lost", "lost", "lost"), 2.0f, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        catalogue::IconFileCache cache;
        const auto item = catalogue::resolve_dock_item(
            c.entry, catalogue::IconQuery{48, c.max_scale}, roots, cache);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->icon_file, c.icon_file) << item->name;
        if (c.drawn) {
            ASSERT_NE(item->icon.path(), nullptr) << item->name;
            EXPECT_EQ(*item->icon.path(), *c.drawn) << item->name;
        } else {
            EXPECT_NE(item->icon.pixels(), nullptr) << item->name;
        }
    }
    // Not without the data directories.
    EXPECT_FALSE(catalogue::resolve_dock_item(app("org.example.Flat.desktop"), 48, base));
}

// The user's icon theme comes first for every item.
TEST(WithDataDirs, ItemsInTheUsersTheme) {
    test::TempTree tree;
    catalogue::CatalogueRoots roots;
    roots.applications = {tree.make_dir("apps")};
    roots.icons = {tree.make_dir("icons"), tree.make_dir("pixmaps"), {tree.path("home/.icons")}};
    tree.write("apps/term.desktop", "[Desktop Entry]\nName=Term\nExec=term\nIcon=terminal\n");
    tree.write("icons/hicolor/48x48/apps/terminal.png", "x");
    tree.write("home/.icons/Mine/index.theme",
               "[Icon Theme]\nDirectories=apps/48\n[apps/48]\nSize=48\nType=Fixed\n");
    const std::string themed = tree.write("home/.icons/Mine/apps/48/terminal.svg", "x");
    for (const auto& [theme, expected] :
         {std::pair{std::optional<std::string>("Mine"), themed},
          std::pair{std::optional<std::string>(),
                    tree.path("icons/hicolor/48x48/apps/terminal.png")}}) {
        catalogue::IconFileCache cache;
        const auto item = catalogue::resolve_dock_item(
            app("term.desktop"), catalogue::IconQuery{48, 1.67f, theme}, roots, cache);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->icon_file, expected);
    }
}

}  // namespace

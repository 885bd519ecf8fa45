// The machine's own applications and icon themes: an application whose icon
// is installed where the dock looks gets that icon, in the catalogue and on
// the running dock, never the generated placeholder.

// Before Xlib, whose macros (None, Bool) would break it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "base/files.hpp"
#include "catalogue/desktop.hpp"
#include "catalogue/icons.hpp"
#include "dock_run.hpp"
#include "temp_tree.hpp"
#include "worked.hpp"
#include "x_session.hpp"

namespace {

namespace fs = std::filesystem;

const fs::path kApplications = "/usr/share/applications";
const fs::path kThemes = "/usr/share/icons";
const fs::path kPixmaps = "/usr/share/pixmaps";
const std::vector<std::string> kThemeNames = {"hicolor", "Adwaita"};
const std::set<std::string> kContexts = {"apps", "categories", "mimetypes", "places"};

std::vector<fs::directory_entry> entries_of(const fs::path& directory) {
    std::vector<fs::directory_entry> entries;
    std::error_code error;
    for (fs::directory_iterator entry(directory, error), end; !error && entry != end;
         entry.increment(error)) {
        entries.push_back(*entry);
    }
    return entries;
}

// Every icon name installed where the dock looks for names, found by walking
// the trees: a .png, .svg, .svgz or .xpm file in a context folder of a size
// folder (N x N) or of "scalable" in either theme, and a .png, .svg or .xpm
// file, or any file by its whole name, in the pixmap directory. Other
// contexts (such as Adwaita's "legacy") and other folders (such as
// "symbolic") are not searched by the dock.
std::set<std::string> installed_icon_names() {
    static const std::regex kFolder("scalable|([1-9][0-9]*)x\\1");
    std::set<std::string> names;
    auto add_stem = [&](const fs::path& file, std::initializer_list<const char*> extensions) {
        for (const char* extension : extensions) {
            if (file.extension() == extension) names.insert(file.stem().string());
        }
    };
    for (const std::string& theme : kThemeNames) {
        for (const auto& folder : entries_of(kThemes / theme)) {
            if (!folder.is_directory() ||
                !std::regex_match(folder.path().filename().string(), kFolder)) {
                continue;
            }
            for (const auto& context : entries_of(folder.path())) {
                if (!kContexts.count(context.path().filename().string())) continue;
                for (const auto& file : entries_of(context.path())) {
                    if (!file.is_directory())
                        add_stem(file.path().filename(), {".png", ".svg", ".svgz", ".xpm"});
                }
            }
        }
    }
    for (const auto& file : entries_of(kPixmaps)) {
        if (file.is_directory()) continue;
        add_stem(file.path().filename(), {".png", ".svg", ".xpm"});
        names.insert(file.path().filename().string());
    }
    return names;
}

// An absolute icon name counts when it is an installed file in those trees.
bool installed_absolute(const std::string& name) {
    std::error_code error;
    if (!fs::is_regular_file(name, error)) return false;
    for (const fs::path& root : {kThemes / "hicolor", kThemes / "Adwaita", kPixmaps}) {
        if (name.starts_with(root.string() + "/")) return true;
    }
    return false;
}

// A desktop entry of the machine whose icon is installed.
struct InstalledApp {
    std::string desktop;  // as written in dock.toml: relative to kApplications
    std::string icon;
};

// Every desktop entry under kApplications that the dock turns into an item
// and whose icon name is installed.
std::vector<InstalledApp> installed_apps(const std::set<std::string>& icon_names) {
    std::vector<InstalledApp> apps;
    std::error_code error;
    for (fs::recursive_directory_iterator entry(kApplications, error), end; !error && entry != end;
         entry.increment(error)) {
        if (entry->path().extension() != ".desktop" || entry->is_directory()) continue;
        const auto text = base::read_utf8_file(entry->path());
        if (!std::holds_alternative<std::string>(text)) continue;
        const catalogue::DesktopEntry parsed =
            catalogue::parse_desktop_entry(std::get<std::string>(text));
        if (!parsed.exec || !parsed.icon || parsed.icon->empty()) continue;
        const std::string& icon = *parsed.icon;
        if (icon.front() == '/' ? installed_absolute(icon) : icon_names.count(icon) > 0) {
            apps.push_back({fs::relative(entry->path(), kApplications).string(), icon});
        }
    }
    std::sort(apps.begin(), apps.end(),
              [](const InstalledApp& a, const InstalledApp& b) { return a.desktop < b.desktop; });
    return apps;
}

// Every installed name resolves to a file of that name, through the fixed
// search or the last resort.
TEST(InstalledIcons, EveryInstalledNameIsFound) {
    const std::set<std::string> names = installed_icon_names();
    if (names.empty()) GTEST_SKIP() << "no icons installed in " << kThemes << " or " << kPixmaps;
    std::vector<std::string> missing;
    for (const std::string& name : names) {
        const auto path = catalogue::find_icon_path(name, 48, catalogue::IconRoots{});
        if (!path) {
            missing.push_back(name);
            continue;
        }
        const std::string file = fs::path(*path).filename().string();
        EXPECT_TRUE(file == name || fs::path(file).stem() == name) << name << " found as " << *path;
    }
    missing.resize(std::min<size_t>(missing.size(), 20));
    EXPECT_EQ(missing, std::vector<std::string>{}) << "(at most the first 20 shown)";
}

TEST(InstalledIcons, NoDesktopEntryWithAnInstalledIconGetsThePlaceholder) {
    const std::vector<InstalledApp> apps = installed_apps(installed_icon_names());
    if (apps.empty()) GTEST_SKIP() << "no desktop entry in " << kApplications << " has its icon";
    for (const InstalledApp& app : apps) {
        for (const uint16_t icon_size : {uint16_t{48}, uint16_t{20}}) {
            config::AppEntry entry;
            entry.desktop = app.desktop;
            const auto item = catalogue::resolve_dock_item(entry, icon_size);
            ASSERT_TRUE(item) << app.desktop;
            EXPECT_NE(item->icon.path(), nullptr)
                << app.desktop << ": placeholder for " << app.icon << " at " << icon_size;
        }
    }
}

std::string toml_string(const std::string& text) {
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

// The pixels of the dock window once it has drawn its panel and stopped
// changing, with the pointer away from it.
e2e::Picture settled_picture(const e2e::XSession& x, const e2e::DockRun& run, Window window) {
    const auto g = x.geometry(window);
    e2e::Picture last;
    e2e::Picture now;
    const bool settled = e2e::wait_for([&] {
        last = std::move(now);
        now = x.capture(g.x, g.y, g.width, g.height);
        // The panel's dark fill under the icons shows once it is drawn.
        const uint32_t below = now.at(g.width / 2, g.height - 4);
        const bool drawn =
            ((below >> 16) & 0xFF) < 100 && ((below >> 8) & 0xFF) < 100 && (below & 0xFF) < 100;
        return drawn && now.pixels == last.pixels;
    });
    EXPECT_TRUE(settled) << "the dock did not draw; stderr: " << run.stderr_text();
    return now;
}

// The running dock with those entries draws something else than what it
// draws for the same entries with the placeholder in place of each icon.
TEST(InstalledIcons, TheRunningDockDrawsTheInstalledIcons) {
    std::vector<InstalledApp> apps = installed_apps(installed_icon_names());
    if (apps.empty()) GTEST_SKIP() << "no desktop entry in " << kApplications << " has its icon";
    // Enough for a real dock, and a window that fits a test screen.
    apps.resize(std::min<size_t>(apps.size(), 40));
    std::string with_icons;
    std::string with_placeholders;
    for (const InstalledApp& app : apps) {
        with_icons += "[[app]]\ndesktop = " + toml_string(app.desktop) + "\n";
        with_placeholders += "[[app]]\ndesktop = " + toml_string(app.desktop) + "\nicon = \"\"\n";
    }

    const int count = static_cast<int>(apps.size());
    const int panel = e2e::worked::panel_width(count);
    e2e::XSession x(panel + 600, 400);
    x.move_pointer(0, 0);
    e2e::DockRun real(with_icons);
    const Window real_window = real.start_and_wait(x);
    const e2e::Picture drawn = settled_picture(x, real, real_window);
    const auto g = x.geometry(real_window);
    EXPECT_EQ(real.stderr_text(), "");
    real.process().kill_now();

    e2e::DockRun placeholders(with_placeholders);
    const Window placeholder_window = placeholders.start_and_wait(x);
    const e2e::Picture generated = settled_picture(x, placeholders, placeholder_window);
    ASSERT_EQ(generated.width, drawn.width);
    ASSERT_EQ(generated.height, drawn.height);

    // Resting icons: 48 square, 54 apart from 14 inside the panel, their
    // bottom row 9 above the window's bottom; the panel centred in the window.
    const int margin = (g.width - panel) / 2;
    for (int i = 0; i < count; ++i) {
        const int left = margin + e2e::worked::kPadX + e2e::worked::kStep * i;
        bool differs = false;
        for (int y = g.height - 56; y < g.height - 8 && !differs; ++y) {
            for (int column = left; column < left + 48 && !differs; ++column) {
                differs = drawn.at(column, y) != generated.at(column, y);
            }
        }
        EXPECT_TRUE(differs) << apps[i].desktop << " shows the placeholder for " << apps[i].icon;
    }
    fs::create_directories(ARTIFACTS_DIR);
    drawn.write_png(fs::path(ARTIFACTS_DIR) / "installed-apps.png");
}

// Applications and icons that the system's directories do not hold: an
// entry exported the way Flatpak exports it, found through XDG_DATA_DIRS,
// and an icon of the user's theme under the user's data directory, as
// `quorvel --check` reports them.
TEST(DataDirectories, FlatpakEntryAndUserThemeInCheck) {
    test::TempTree tree;
    const std::string exports = tree.path("flatpak/exports/share");
    tree.write("flatpak/exports/share/applications/org.example.Flat.desktop",
               "[Desktop Entry]\nName=Flat\nExec=flatpak run org.example.Flat %U\n"
               "Icon=org.example.Flat\n");
    const std::string flat_icon =
        tree.write("flatpak/exports/share/icons/hicolor/48x48/apps/org.example.Flat.png", "");
    e2e::write_icon(flat_icon, 48, 0xFF0000);
    tree.write("home/.local/share/icons/Quux/index.theme",
               "[Icon Theme]\nName=Quux\nInherits=hicolor\nDirectories=apps/48,\n\n"
               "[apps/48]\nSize=48\nType=Fixed\n");
    const std::string themed_icon =
        tree.write("home/.local/share/icons/Quux/apps/48/utilities-terminal.png", "");
    e2e::write_icon(themed_icon, 48, 0x0000FF);
    const std::string config = tree.write(
        "home/.config/quorvel/dock.toml",
        "icon_theme = \"Quux\"\n"
        "[[app]]\ndesktop = \"org.example.Flat.desktop\"\n"
        "[[app]]\nname = \"Terminal\"\nexec = \"xterm\"\nicon = \"utilities-terminal\"\n");

    auto check = [&](const std::optional<std::string>& data_dirs) {
        return e2e::run_to_end({QUORVEL_PATH, "--check"},
                               {{"HOME", tree.path("home")},
                                {"XDG_DATA_HOME", std::nullopt},
                                {"XDG_DATA_DIRS", data_dirs},
                                {"DISPLAY", std::nullopt},
                                {"WAYLAND_DISPLAY", std::nullopt}},
                               tree.path());
    };
    const std::string terminal_item =
        "item 2: Terminal\n  command: xterm\n  icon: " + themed_icon + "\n";

    const e2e::Outcome found = check(exports + ":/usr/local/share:/usr/share");
    EXPECT_EQ(found.status, 0) << found.err;
    EXPECT_EQ(found.err, "");
    EXPECT_EQ(found.out, "configuration: " + config +
                             "\n"
                             "item 1: Flat\n"
                             "  command: flatpak run org.example.Flat\n"
                             "  icon: " +
                             flat_icon + "\n" + terminal_item + "window: 192 x 147 px\n");

    // With the default data directories the export tree is not searched.
    const e2e::Outcome defaults = check(std::nullopt);
    EXPECT_EQ(defaults.status, 0) << defaults.err;
    // The entry not found is listed with the reason.
    EXPECT_EQ(defaults.out, "configuration: " + config + "\n" +
                                std::regex_replace(terminal_item, std::regex("item 2"), "item 1") +
                                "left out: app 1 (org.example.Flat.desktop): desktop entry not "
                                "found in the directories searched\n"
                                "window: 110 x 147 px\n");
}

}  // namespace

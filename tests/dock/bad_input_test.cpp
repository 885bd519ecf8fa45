// Outside input far from what applications and users normally write: desktop
// files that are huge, binary or cut short, dock.toml texts of megabytes and
// settings at the ends of their ranges. Each gives its defined result or a
// defined refusal, without crashing, hanging or taking memory without bound.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "base/files.hpp"
#include "catalogue/desktop.hpp"
#include "config/config.hpp"
#include "dock/geometry.hpp"
#include "dock/magnify.hpp"
#include "dock/state.hpp"
#include "dock/view.hpp"
#include "dock_items.hpp"
#include "full_hd.hpp"
#include "support.hpp"
#include "temp_tree.hpp"
#include "ui/layout.hpp"

namespace {

using namespace std::string_literals;

constexpr size_t kMiB = 1024 * 1024;

// Lines of some other key, n bytes in all.
std::string filler_lines(size_t n) {
    std::string text;
    text.reserve(n);
    while (text.size() + 32 <= n) text += "Comment=nothing to see in here\n";
    text.append(n - text.size(), '#');
    return text;
}

TEST(BadDesktopFiles, ResolveOrDropOut) {
    struct Case {
        const char* what;
        std::string content;
        std::optional<std::string> exec;  // nothing: the entry drops out
        std::string name = "entry";       // the file stem when the file gives none
    };
    std::minstd_rand random(3);
    std::string noise(64 * 1024, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    const Case cases[] = {
        {"huge, its keys first",
         "[Desktop Entry]\nName=Huge\nExec=app %U\n" + filler_lines(15 * kMiB), "app", "Huge"},
        {"huge, its keys last", filler_lines(15 * kMiB) + "\n[Desktop Entry]\nExec=last\n", "last"},
        {"one Exec value of 15 MiB", "[Desktop Entry]\nExec=" + std::string(15 * kMiB, 'a'),
         std::string(15 * kMiB, 'a')},
        {"larger than any file that is read",
         "[Desktop Entry]\nExec=app\n" + filler_lines(base::kMaxFileBytes), std::nullopt},
        {"binary, not UTF-8", "[Desktop Entry]\nExec=app\n" + noise, std::nullopt},
        {"binary UTF-8: NUL and control characters",
         "\x01\x02\0\n[Desktop Entry]\n\0Name=hidden\nName=Shown\x7f\nExec=run\0me %f\x1b\n"s,
         "run\0me \x1b"s, "Shown\x7f"},
        {"only NUL bytes", std::string(kMiB, '\0'), std::nullopt},
        {"no final line feed", "[Desktop Entry]\nName=Files\nExec=nautilus --new-window %U",
         "nautilus --new-window", "Files"},
        {"no final line feed after CR LF lines", "[Desktop Entry]\r\nExec=app\r", "app"},
        {"a header alone, no line feed", "[Desktop Entry]", std::nullopt},
        {"cut inside the next group's header", "[Desktop Entry]\nExec=app\n[Desktop Act", "app"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempTree tree;
        const std::string path = tree.write("entry.desktop", c.content);
        catalogue::CatalogueRoots roots;
        roots.applications = {tree.make_dir("apps")};
        roots.icons = {tree.make_dir("icons"), tree.make_dir("pixmaps")};
        test::StderrCapture capture;
        const auto item =
            catalogue::resolve_dock_item(config::AppEntry{path, {}, {}, {}}, 48, roots);
        EXPECT_EQ(capture.text(), "");
        ASSERT_EQ(item.has_value(), c.exec.has_value());
        if (!item) continue;
        EXPECT_EQ(item->exec.size(), c.exec->size());
        EXPECT_TRUE(item->exec == *c.exec);
        EXPECT_EQ(item->name, c.name);
    }
}

TEST(LargeDockToml, ReadOrRefused) {
    struct Case {
        const char* what;
        std::string text;
        size_t apps;               // entries read; 2 for the built-in configuration
        std::string stderr_start;  // how standard error begins
    };
    const std::string two_apps = "[[app]]\nexec = \"a\"\n[[app]]\nexec = \"b\"\n";
    std::string many_apps;
    for (int i = 0; i < 250000; ++i) many_apps += "[[app]]\nexec = \"true\"\n";
    std::string comments;
    while (comments.size() < 5 * kMiB) comments += "# one of many comment lines\n";
    const Case cases[] = {
        {"5 MiB of comments, then two entries", comments + two_apps, 2, ""},
        {"a comment line of 5 MiB", "# " + std::string(5 * kMiB, 'c') + "\n" + two_apps, 2, ""},
        {"a name of 5 MiB",
         "[[app]]\nexec = \"a\"\nname = \"" + std::string(5 * kMiB, 'n') + "\"\n", 1, ""},
        {"250 000 entries in 5.5 MB", many_apps, 250000, ""},
        {"arrays nested a million deep", "x = " + std::string(kMiB, '[') + std::string(kMiB, ']'),
         2, "quorvel: config parse error: TOML parse error at line 1"},
        {"inline tables nested a hundred thousand deep",
         [] {
             std::string text = "x = ";
             for (int i = 0; i < 100000; ++i) text += "{a = ";
             text += "1";
             for (int i = 0; i < 100000; ++i) text += "}";
             return text;
         }(),
         2, "quorvel: config parse error: TOML parse error at line 1"},
        {"larger than any file that is read", two_apps + std::string(base::kMaxFileBytes, '#'), 2,
         "quorvel: config read error: File too large (os error 27)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempTree tree;
        tree.write("home/.config/quorvel/dock.toml", c.text);
        test::StderrCapture capture;
        const config::Config config =
            config::load_config_from(tree.path("home"), tree.path("etc/dock.toml")).config;
        const std::string written = capture.text();
        EXPECT_TRUE(written.starts_with(c.stderr_start)) << written.substr(0, 300);
        if (c.stderr_start.empty()) {
            EXPECT_EQ(written, "");
        }
        EXPECT_EQ(config.app.size(), c.apps);
    }
}

// Every element of a laid-out tree lies inside the window, with finite
// numbers only.
void expect_inside(const std::vector<ui::Placed>& placed, float width, float height) {
    for (const ui::Placed& p : placed) {
        const ui::Rect& r = p.bounds;
        ASSERT_TRUE(std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) &&
                    std::isfinite(r.height));
        EXPECT_GE(r.width, 0.0f);
        EXPECT_GE(r.height, 0.0f);
        EXPECT_GE(r.x, 0.0f);
        EXPECT_GE(r.y, 0.0f);
        EXPECT_LE(r.x + r.width, width + 0.01f);
        EXPECT_LE(r.y + r.height, height + 0.01f);
    }
}

// icon_size and max_scale at the ends of their ranges, read from dock.toml as
// a user would write them. Where the window cannot exist start-up ends
// without one; where it can, the dock inside it lays out and follows the
// pointer like any other.
TEST(ExtremeSettings, WindowLayoutAndPointer) {
    struct Case {
        const char* toml;
        std::optional<std::pair<int, int>> window;  // width, height
        bool launches = false;                      // some pointer position hovers an icon
    };
    const Case cases[] = {
        // Icons of 0 are never drawn, yet each hit range is 3 on either side
        // of its centre.
        {"icon_size = 0", std::pair{34, 66}, true},
        {"icon_size = 1", std::pair{38, 68}, true},
        {"icon_size = 65535", std::nullopt},
        {"max_scale = inf", std::nullopt},
        {"max_scale = -inf", std::nullopt},
        {"max_scale = nan", std::nullopt},
        {"max_scale = 1e30", std::nullopt},
        // 18 high: the band for the label less the inverted icon height. An
        // icon near the pointer scales below 0, so its hit range is empty.
        {"max_scale = -1", std::pair{130, 18}, false},
    };
    const auto text_measure = [](const ui::Text& text, float) {
        return ui::TextMetrics{7.0f * static_cast<float>(text.content.size()), 1};
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.toml);
        const auto result = config::parse_config(c.toml);
        ASSERT_TRUE(std::holds_alternative<config::Config>(result));
        const config::Config& config = std::get<config::Config>(result);
        dock::DockState state = dock::initial_state(test::make_items(2), config.icon_size,
                                                    config.max_scale, config.magnification);
        const auto rect = test::full_hd_window(
            {static_cast<float>(config.icon_size), config.max_scale, 2, state.margin});
        ASSERT_EQ(rect.has_value(), c.window.has_value());
        if (!rect) continue;
        EXPECT_EQ(rect->width, c.window->first);
        EXPECT_EQ(rect->height, c.window->second);

        const auto width = static_cast<float>(rect->width);
        const auto height = static_cast<float>(rect->height);
        std::vector<catalogue::ItemId> launched;
        const auto record = [&](const dock::Effects& effects) {
            for (const dock::Effect& effect : effects) {
                launched.push_back(std::get<dock::Launch>(effect).item);
            }
        };
        for (int x = -2; x <= rect->width + 2; ++x) {
            for (const float y : {0.0f, height / 2, height - 1}) {
                record(
                    dock::update(state, dock::Event{ui::PointerMoved{static_cast<float>(x), y}}));
                if (state.hovered) {
                    ASSERT_TRUE(dock::find_item(state, *state.hovered));
                }
                record(dock::update(state, dock::Event{ui::ButtonPressed{ui::Button::primary}}));
                expect_inside(ui::layout(dock::view(state), {0, 0, width, height}, text_measure),
                              width, height);
            }
        }
        EXPECT_EQ(!launched.empty(), c.launches);
        for (const catalogue::ItemId& id : launched) EXPECT_TRUE(dock::find_item(state, id));
    }
}

// The most items a dock resolves: as many as a row shrunk to 16 px icons
// (or fewer) can show in the widest window, 32767 px.
TEST(MostItems, AsManyAsTheWidestWindowCanShow) {
    struct Case {
        uint16_t icon_size;
        size_t most;
    };
    const Case cases[] = {
        // 1488 icons of 16 with their gaps and the panel's ends: 32758.
        {48, 1488},
        {16, 1488},
        {65535, 1488},
        // Smaller icons are not made larger: 2338 of 8 take 32754.
        {8, 2338},
        // Icons of 0 still take 6 each between them: 28 + 6 x 5456 = 32764.
        {0, 5457},
    };
    for (const Case& c : cases) EXPECT_EQ(dock::most_items(c.icon_size), c.most) << c.icon_size;
}

}  // namespace

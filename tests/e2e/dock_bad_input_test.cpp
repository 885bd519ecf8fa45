// The real dock on a real X server, given bad files and extreme settings. It
// either opens its window and works (draws, follows the pointer, launches)
// or ends at once without a window, with exit status 1 and a line where no
// window can hold it, 0 where it has nothing to show. It never crashes
// (GTK warnings and criticals end the dock under test), never hangs and never
// takes memory without bound.

// Before Xlib, whose macros (None, Bool) would break it.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <regex>

#include "dock_run.hpp"
#include "png_file.hpp"
#include "proc.hpp"
#include "temp_tree.hpp"
#include "worked.hpp"
#include "x_session.hpp"

namespace {

namespace fs = std::filesystem;
using e2e::DockRun;
using e2e::XSession;

constexpr uint32_t kRed = 0xFF0000;

// Two items of 48 at the default max_scale 1.67: a window 192 x 147 whose
// resting icon centres are at 69 and 123. One item alone: 76 wide and 17 on
// each side for its magnification.
constexpr int kTwoItemsWidth = e2e::worked::kTwoItemsWidth;
constexpr int kOneItemWidth = e2e::worked::kOneItemWidth;
constexpr int kFirst = e2e::worked::kTwoItemsFirst;
constexpr int kSecond = e2e::worked::kTwoItemsSecond;

// The dock's peak resident memory may not pass this. It starts at about
// 50 MB; decoding the 16384 x 16384 icon whole would take 800 MB more.
constexpr long kPeakBoundKb = 200 * 1024;

std::string toml_string(const std::string& text) {
    return "\"" + text + "\"";
}

// A red item that launches nothing, then the item under test.
std::string with_red_item(const test::TempTree& files, const std::string& second_item,
                          const std::string& settings = "") {
    const std::string red = files.path("red.png");
    if (!fs::exists(red)) e2e::write_icon(red, 48, kRed);
    return settings + "\n[[app]]\nname = \"Red\"\nexec = \"true\"\nicon = " + toml_string(red) +
           "\n[[app]]\n" + second_item + "\n";
}

bool is_dark(uint32_t rgb) {
    return ((rgb >> 16) & 0xFF) < 100 && ((rgb >> 8) & 0xFF) < 100 && (rgb & 0xFF) < 100;
}

// Whether the hover label shows: something dark in the band above the
// panel, where nothing is drawn at rest.
bool label_shown(const e2e::Picture& picture) {
    for (int y = 24; y < 46; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            if (is_dark(picture.at(x, y))) return true;
        }
    }
    return false;
}

int column_run(const e2e::Picture& picture, int x, uint32_t rgb) {
    int count = 0;
    for (int y = 0; y < picture.height; ++y) count += picture.at(x, y) == rgb;
    return count;
}

// How a dock that ended did so.
struct Ended {
    int exit_status = -1;  // -1: killed by a signal
    long peak_kb = 0;
};

// Waits for the dock to end, reaping it; nothing when it runs on.
std::optional<Ended> wait_end(e2e::Process& process) {
    int status = 0;
    rusage usage{};
    const bool ended =
        e2e::wait_for([&] { return wait4(process.pid, &status, WNOHANG, &usage) == process.pid; },
                      std::chrono::seconds(30));
    if (!ended) return std::nullopt;
    process.pid = -1;
    return Ended{WIFEXITED(status) ? WEXITSTATUS(status) : -1, usage.ru_maxrss};
}

// Checks that the dock with a red first item works: the red icon is drawn at
// rest, grows under the pointer, and the second item shows its label when
// hovered. Returns the picture of the window at rest.
e2e::Picture expect_working(const XSession& x, DockRun& run, Window window) {
    const auto g = x.geometry(window);
    auto picture = [&] { return x.capture(g.x, g.y, g.width, g.height); };
    e2e::Picture rest;
    EXPECT_TRUE(e2e::wait_for([&] {
        rest = picture();
        return column_run(rest, kFirst, kRed) == 48;
    })) << "red icon at rest";
    x.move_pointer(g.x + kFirst, g.y + 100);
    EXPECT_TRUE(e2e::wait_for([&] { return column_run(picture(), kFirst, kRed) > 48; }))
        << "no magnification";
    x.move_pointer(g.x + kSecond, g.y + 100);
    EXPECT_TRUE(e2e::wait_for([&] { return label_shown(picture()); }))
        << "no label over the second item";
    x.move_pointer(1, 1);
    EXPECT_TRUE(e2e::wait_for([&] { return !label_shown(picture()); })) << "no return to rest";
    EXPECT_TRUE(run.process().running());
    EXPECT_LT(test::status_kb(run.process().pid, "VmHWM"), kPeakBoundKb);
    return rest;
}

struct BadIcon {
    const char* what;
    std::function<std::string(const test::TempTree&)> make;  // returns the path
};

// Down the middle of the second icon's box at rest.
std::vector<uint32_t> second_icon_column(const e2e::Picture& rest) {
    std::vector<uint32_t> column;
    for (int y = rest.height - 8 - 48; y < rest.height - 8; ++y) {
        column.push_back(rest.at(kSecond, y));
    }
    return column;
}

// Each is drawn as the placeholder the item gets when its icon is missing.
TEST(BadIconFiles, TheDockDrawsThePlaceholderAndStaysSmall) {
    const BadIcon cases[] = {
        {"zero bytes", [](const test::TempTree& t) { return t.write("zero.png", ""); }},
        {"a PNG cut short",
         [](const test::TempTree& t) {
             e2e::write_icon(t.path("whole.png"), 48, 0x00FF00);
             std::ifstream in(t.path("whole.png"), std::ios::binary);
             const std::string png(std::istreambuf_iterator<char>(in), {});
             return t.write("cut.png", png.substr(0, png.size() / 2));
         }},
        {"a 16384 x 16384 PNG",
         [](const test::TempTree& t) {
             EXPECT_TRUE(test::write_black_png(t.path("huge.png"), 16384, 16384));
             return t.path("huge.png");
         }},
        {"not an image at all",
         [](const test::TempTree& t) { return t.write("text.png", "#!/bin/sh\necho hi\n"); }},
        {"a FIFO nobody writes to",
         [](const test::TempTree& t) {
             EXPECT_EQ(mkfifo(t.path("fifo.png").c_str(), 0644), 0);
             return t.path("fifo.png");
         }},
    };
    const auto second_item = [](const std::string& icon) {
        return "name = \"Bad\"\nexec = \"true\"\nicon = " + toml_string(icon);
    };
    XSession x(1920, 1080);
    std::vector<uint32_t> placeholder;
    {
        SCOPED_TRACE("a missing icon");
        test::TempTree files;
        DockRun run(with_red_item(files, second_item(files.path("missing.png"))));
        const e2e::Picture rest = expect_working(x, run, run.start_and_wait(x));
        ASSERT_EQ(rest.width, kTwoItemsWidth);
        placeholder = second_icon_column(rest);
        // Not the panel showing through.
        EXPECT_TRUE(std::none_of(placeholder.begin(), placeholder.end(), is_dark));
    }
    for (const BadIcon& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempTree files;
        const std::string icon = c.make(files);
        DockRun run(with_red_item(files, second_item(icon)));
        const Window window = run.start_and_wait(x);
        const e2e::Picture rest = expect_working(x, run, window);
        ASSERT_EQ(rest.width, kTwoItemsWidth);
        EXPECT_EQ(second_icon_column(rest), placeholder);
        EXPECT_EQ(run.stderr_text(), "");
    }
}

TEST(BadDesktopFiles, UsableOnesResolveTheRestDropOut) {
    const std::string marker = "e2e-bad-desktop-" + std::to_string(getpid());
    std::string filler;
    while (filler.size() < 15 * 1024 * 1024) filler += "Comment=nothing to see in here\n";
    std::minstd_rand random(5);
    std::string noise(4096, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    struct Case {
        const char* what;
        std::string content;
        bool resolves;
    };
    const Case cases[] = {
        {"15 MiB, its keys first",
         "[Desktop Entry]\nName=Huge\nExec=" LINGER_PATH " " + marker + "\n" + filler, true},
        {"larger than any file that is read", "[Desktop Entry]\nExec=true\n" + filler + filler,
         false},
        {"binary", "[Desktop Entry]\nExec=true\n" + noise, false},
        {"no final line feed", "[Desktop Entry]\nName=Last\nExec=" LINGER_PATH " " + marker, true},
    };
    XSession x(1920, 1080);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempTree files;
        const std::string desktop = files.write("entry.desktop", c.content);
        DockRun run(with_red_item(files, "desktop = " + toml_string(desktop)));
        const Window window = run.start_and_wait(x);
        const auto g = x.geometry(window);
        EXPECT_EQ(g.width, c.resolves ? kTwoItemsWidth : kOneItemWidth);
        if (c.resolves) {
            // The desktop file's command line is what a press starts.
            expect_working(x, run, window);
            x.move_pointer(g.x + kSecond, g.y + 100);
            x.click(1);
            EXPECT_TRUE(e2e::wait_for([&] {
                for (pid_t pid : test::children(run.process().pid)) {
                    const auto args = test::cmdline(pid);
                    if (args.size() == 2 && args[1] == marker) return true;
                }
                return false;
            })) << run.stderr_text();
        }
        EXPECT_TRUE(run.process().running());
        for (pid_t pid : test::children(run.process().pid)) kill(pid, SIGKILL);
    }
}

// The number in the line that says how many items do not fit, or nothing
// when the text is not that one line.
std::optional<size_t> not_shown_line(const std::string& text) {
    static const std::regex line(
        "quorvel: ([0-9]+) items? (?:do|does) not fit on the monitor and "
        "(?:are|is) not shown\n");
    std::smatch match;
    if (!std::regex_match(text, match, line)) return std::nullopt;
    return std::stoul(match[1]);
}

TEST(LargeDockToml, OpensWhatFitsAndSaysWhatDoesNot) {
    const std::string item = "[[app]]\nname = \"Red\"\nexec = \"true\"\n";
    std::string comments;
    while (comments.size() < 5 * 1024 * 1024) comments += "# one of many comment lines\n";
    std::string many_items;
    while (many_items.size() < 5 * 1024 * 1024) many_items += "[[app]]\nexec = \"true\"\n";

    XSession x(1920, 1080);
    {
        SCOPED_TRACE("5 MiB of comments and two items");
        test::TempTree files;
        DockRun run(comments + with_red_item(files, "name = \"Second\"\nexec = \"true\""));
        expect_working(x, run, run.start_and_wait(x));
        EXPECT_EQ(run.stderr_text(), "");
    }
    {
        // Its label shows as much of the name as fits and the dock keeps up
        // with the pointer.
        SCOPED_TRACE("a name of 5 MiB");
        test::TempTree files;
        std::string words;
        while (words.size() < 5 * 1024 * 1024) words += "word ";
        DockRun run(with_red_item(files, "name = " + toml_string(words) + "\nexec = \"true\""));
        const Window window = run.start_and_wait(x);
        const auto g = x.geometry(window);
        for (int i = 0; i < 20; ++i) x.move_pointer(g.x + kSecond + i % 5, g.y + 100);
        EXPECT_TRUE(
            e2e::wait_for([&] { return label_shown(x.capture(g.x, g.y, g.width, g.height)); }));
        x.move_pointer(1, 1);
        expect_working(x, run, window);
        EXPECT_EQ(run.stderr_text(), "");
    }
    {
        // Far more items than any monitor can show: those that fit show, a
        // line says how many do not, and no more of them are resolved than
        // the widest window could show.
        SCOPED_TRACE("240 000 items in 5 MiB");
        DockRun run(many_items);
        const Window window = run.start_and_wait(x);
        const auto g = x.geometry(window);
        EXPECT_GE(g.x, 0);
        EXPECT_LE(g.x + g.width, 1920);
        size_t entries = 0;
        for (size_t at = 0; (at = many_items.find("[[app]]", at)) != std::string::npos; ++at) {
            ++entries;
        }
        const auto not_shown = not_shown_line(run.stderr_text());
        ASSERT_TRUE(not_shown) << run.stderr_text();
        EXPECT_LT(*not_shown, entries);
        EXPECT_GT(*not_shown, entries - 100);
        EXPECT_TRUE(run.process().running());
        EXPECT_LT(test::status_kb(run.process().pid, "VmHWM"), kPeakBoundKb);
        // --check looks up as many, and says how many it did not.
        const e2e::Outcome checked = e2e::run_to_end(
            {QUORVEL_PATH, "--check"},
            {{"HOME", (run.dir() / "home").string()}, {"DISPLAY", std::nullopt}}, run.dir());
        EXPECT_EQ(checked.status, 0) << checked.err;
        EXPECT_NE(checked.out.find("\nnot looked at: " + std::to_string(entries - 1488) +
                                   " entries after the 1488 items"),
                  std::string::npos);
    }
    {
        SCOPED_TRACE("17 MiB");
        test::TempTree files;
        DockRun run(with_red_item(files, "exec = \"true\"") + std::string(17 * 1024 * 1024, '#'));
        run.start(x);
        const std::string line = "quorvel: config read error: File too large (os error 27)\n";
        EXPECT_TRUE(e2e::wait_for([&] { return run.stderr_text().starts_with(line); }))
            << run.stderr_text();
    }
}

// The launching lines in text, by the word after "true" that each item's
// command has.
std::vector<std::string> launched(const std::string& text) {
    static const std::regex line("quorvel: launching true ([0-9]+)\n");
    std::vector<std::string> words;
    for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it) {
        words.push_back((*it)[1]);
    }
    return words;
}

// A row wider than its monitor: the icons shrink until the magnified row
// fits, down to 16 px, and then the last items are left out, said once.
// Every icon shown can be reached: pressed at the ends of the panel, the
// first and the last shown launch.
TEST(RowWiderThanTheMonitor, ShrinksItsIconsThenLeavesTheLastOut) {
    struct Case {
        size_t items;
        bool all_shown;
    };
    const Case cases[] = {{40, true}, {1000, false}};
    XSession x(1280, 720);
    constexpr uint32_t kGrey = 0x808080;
    Display* display = x.display();
    XSetWindowBackground(display, DefaultRootWindow(display), kGrey);
    XClearWindow(display, DefaultRootWindow(display));
    XSync(display, False);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.items) + " items of 48 on 1280");
        std::string toml;
        for (size_t i = 0; i < c.items; ++i) {
            toml += "[[app]]\nname = \"" + std::to_string(i) + "\"\nexec = \"true " +
                    std::to_string(i) + "\"\n";
        }
        DockRun run(toml);
        const Window window = run.start_and_wait(x);
        const auto g = x.geometry(window);
        EXPECT_GE(g.x, 0);
        EXPECT_LE(g.x + g.width, 1280);
        EXPECT_EQ(g.y + g.height, 720);
        // The panel's ends, along the row of the icons.
        const int row_y = 720 - 30;
        e2e::Picture row;
        ASSERT_TRUE(e2e::wait_for([&] {
            row = x.capture(0, row_y, 1280, 1);
            return row.at(640, 0) != kGrey;
        }));
        int left = 0;
        while (left < 1280 && row.at(left, 0) == kGrey) ++left;
        int right = 1279;
        while (right > left && row.at(right, 0) == kGrey) --right;
        // Just inside the first and the last icon, 14 in from the panel's ends.
        x.move_pointer(left + 16, row_y);
        x.click(1);
        x.move_pointer(right - 16, row_y);
        x.click(1);
        x.move_pointer(1, 1);
        std::vector<std::string> words;
        ASSERT_TRUE(e2e::wait_for([&] {
            return (words = launched(run.stderr_text())).size() == 2;
        })) << run.stderr_text();
        EXPECT_EQ(words[0], "0");
        std::string lines = run.stderr_text();
        const size_t launches = lines.find("quorvel: launching");
        if (c.all_shown) {
            EXPECT_EQ(launches, 0u) << lines;
            EXPECT_EQ(words[1], std::to_string(c.items - 1));
        } else {
            const auto not_shown = not_shown_line(lines.substr(0, launches));
            ASSERT_TRUE(not_shown) << lines;
            // The last one shown and the ones left out make up the row.
            EXPECT_EQ(std::stoul(words[1]) + 1 + *not_shown, c.items);
        }
        EXPECT_TRUE(run.process().running());
    }
}

// A reload to a configuration no window can hold is said, and the dock
// stays as it was.
TEST(RowWiderThanTheMonitor, AReloadNoWindowCanHoldKeepsTheDock) {
    XSession x(1280, 720);
    test::TempTree files;
    DockRun run(with_red_item(files, "name = \"Second\"\nexec = \"true\""));
    const Window window = run.start_and_wait(x);
    const auto before = x.geometry(window);
    // Saved as editors do, whole, by a rename.
    const fs::path config = run.dir() / "home/.config/quorvel/dock.toml";
    std::ofstream(config.string() + ".new")
        << with_red_item(files, "name = \"Second\"\nexec = \"true\"", "max_scale = inf");
    fs::rename(config.string() + ".new", config);
    const std::string line =
        "quorvel: no window can hold the dock with max_scale = inf, keeping the dock as it was\n";
    EXPECT_TRUE(e2e::wait_for([&] { return run.stderr_text() == line; })) << run.stderr_text();
    const auto after = x.geometry(window);
    EXPECT_EQ(after.x, before.x);
    EXPECT_EQ(after.width, before.width);
    expect_working(x, run, window);
}

// icon_size and max_scale at the ends of their ranges. Where no window can
// hold the dock, start-up ends with one line and status 1; otherwise the
// dock runs in the window it gets, its icons shrunk to fit the monitor.
TEST(ExtremeSettings, WindowOrAFailureSaid) {
    struct Case {
        const char* settings;
        std::optional<std::pair<int, int>> window;  // width, height
        const char* shown_scale = "";
    };
    const Case cases[] = {
        {"icon_size = 0", std::pair{34, 66}},
        {"icon_size = 1", std::pair{38, 68}},
        // Icons of 607, as high as 1080 lets them be magnified: two of them
        // with the gap, the ends and 204 on each side for the magnified one.
        {"icon_size = 65535", std::pair{1656, 1080}},
        {"max_scale = inf", std::nullopt, "inf"},
        {"max_scale = nan", std::nullopt, "nan"},
        {"max_scale = 1e30", std::nullopt, "1e+30"},
        {"max_scale = -1", std::pair{130, 18}},
    };
    XSession x(1920, 1080);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        test::TempTree files;
        DockRun run(with_red_item(files, "name = \"Second\"\nexec = \"true\"", c.settings));
        if (!c.window) {
            run.start(x);
            const auto ended = wait_end(run.process());
            ASSERT_TRUE(ended);
            EXPECT_EQ(ended->exit_status, 1);
            EXPECT_LT(ended->peak_kb, kPeakBoundKb);
            EXPECT_EQ(run.stderr_text(), std::string("quorvel: no window can hold the dock with "
                                                     "max_scale = ") +
                                             c.shown_scale + "\n");
            continue;
        }
        const Window window = run.start_and_wait(x);
        const auto g = x.geometry(window);
        EXPECT_EQ(g.width, c.window->first);
        EXPECT_EQ(g.height, c.window->second);
        EXPECT_EQ(g.y + g.height, 1080);
        // Across the whole window and a little beyond, pressing all along.
        for (int dx = -3; dx <= g.width + 3; ++dx) {
            x.move_pointer(g.x + dx, g.y + g.height / 2);
            x.click(1);
        }
        x.move_pointer(1, 1);
        // Still there and still drawing: a fresh look finds it.
        EXPECT_TRUE(e2e::wait_for([&] { return x.find_dock().has_value(); }));
        EXPECT_TRUE(run.process().running());
        EXPECT_LT(test::status_kb(run.process().pid, "VmHWM"), kPeakBoundKb);
        // Only launch lines, if any: "true" is started from the hovered icon.
        std::istringstream lines(run.stderr_text());
        for (std::string line; std::getline(lines, line);) {
            EXPECT_EQ(line, "quorvel: launching true");
        }
    }
}

}  // namespace

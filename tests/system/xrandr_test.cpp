/*
 * Checks how a screen size is read from xrandr's text, and how the program is run to obtain that
 * text. The parser tests hand strings straight to parse_xrandr_output and compare an optional
 * size. The measuring tests write a shell script named xrandr, make its directory the whole PATH,
 * then start a measurement and finish it. Where no size can be read, measuring is expected to
 * yield 1024 x 768. PATH belongs to the whole process, so measurements must follow one another and
 * not overlap.
 */
#include "system/xrandr.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>

#include "proc.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

const std::string kTypical =
    "Screen 0: minimum 320 x 200, current 1920 x 1080, maximum 16384 x 16384\n"
    "Virtual-1 connected primary 1920x1080+0+0 0mm x 0mm\n";

TEST(ParseXrandrOutput, Table) {
    struct Case {
        const char* what;
        // A std::string, because one case contains a NUL byte: its s literal keeps the full text,
        // where a plain literal would be cut at that byte and leave empty output.
        std::string output;
        std::optional<std::pair<float, float>> size;
    };
    // A line counts when it starts with Screen and has an x after current; the first such line
    // decides, even if its numbers are bad. So "abc x 1080" gives no size despite a good line
    // after it, while "current unknown" is passed over. The text ends at a second current: "1600
    // current x 900" leaves 1600 without an x, and the next line supplies 640 x 480. In "0x780 x
    // 1080" the first x splits, giving 0 and 780.
    const Case cases[] = {
        {"typical line", kTypical, std::pair{1920.0f, 1080.0f}},
        {"2560 x 1440 with a comma",
         "Screen 0: minimum 8 x 8, current 2560 x 1440, maximum 32767 x 32767\n",
         std::pair{2560.0f, 1440.0f}},
        {"first Screen line lacks current",
         "Screen 0: minimum 8 x 8, maximum 32767 x 32767\n"
         "Screen 1: minimum 8 x 8, current 1280 x 1024, maximum 4096 x 4096\n",
         std::pair{1280.0f, 1024.0f}},
        {"qualifying line without an x, then a good one",
         "Screen 0: current unknown\nScreen 1: current 800 x 600, maximum 800 x 600\n",
         std::pair{800.0f, 600.0f}},
        {"unparsable width falls back even with a later good line",
         "Screen 0: current abc x 1080, maximum\nScreen 1: current 800 x 600,\n", std::nullopt},
        {"unparsable height falls back", "Screen 0: current 1920 x high\n", std::nullopt},
        {"lower-case screen is not a screen line", "screen 0: current 1920 x 1080,\n",
         std::nullopt},
        {"Screen must start the line", " Screen 0: current 1920 x 1080,\n", std::nullopt},
        {"empty output", "", std::nullopt},
        {"CR LF line ends", "Screen 0: minimum 8 x 8, current 1366 x 768\r\nmore\r\n",
         std::pair{1366.0f, 768.0f}},
        {"last line without a line feed", "Screen 0: current 1024 x 600",
         std::pair{1024.0f, 600.0f}},
        {"a lone CR at the end is trimmed as white space", "Screen 0: current 1024 x 600\r",
         std::pair{1024.0f, 600.0f}},
        {"text only up to the next current",
         "Screen 0: current 1600 current x 900\nScreen 1: current 640 x 480\n",
         std::pair{640.0f, 480.0f}},
        {"commas around the width, white space around the height",
         "Screen 0: current ,,1440,\u3000x\t900 , rest\n", std::pair{1440.0f, 900.0f}},
        {"fractions and signs", "Screen 0: current +1920.5 x 1080e0,\n",
         std::pair{1920.5f, 1080.0f}},
        {"the x of a hexadecimal prefix splits too", "Screen 0: current 0x780 x 1080\n",
         std::pair{0.0f, 780.0f}},
        {"nan(...) is not a number", "Screen 0: current nan(1) x 1080\n", std::nullopt},
        {"upper-case X does not split", "Screen 0: current 1920 X 1080\n", std::nullopt},
        {"invalid UTF-8 is not a number",
         "Screen 0: current 19\xFF"
         "20 x 1080\n",
         std::nullopt},
        {"invalid UTF-8 elsewhere is harmless", "\xFE\xFF\nScreen 0: \xC3 current 1920 x 1080\n",
         std::pair{1920.0f, 1080.0f}},
        {"NUL before the screen line", "\0\nScreen 0: current 1920 x 1200\n"s,
         std::pair{1920.0f, 1200.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto size = sys::parse_xrandr_output(c.output);
        // A mismatch has to end the test here, since the comparisons below dereference c.size
        // whenever a size was parsed.
        ASSERT_EQ(size.has_value(), c.size.has_value());
        if (size) {
            EXPECT_EQ(size->width, c.size->first);
            EXPECT_EQ(size->height, c.size->second);
        }
    }
}

TEST(ParseXrandrOutput, NumbersOutOfFloatRange) {
    // 1e60 exceeds the largest float, about 3.4e38, and -1e-60 is far below the smallest in
    // magnitude. Both still count as numbers: one becomes infinity, the other zero, where a
    // negative zero would also compare equal.
    const auto size = sys::parse_xrandr_output("Screen 0: current 1e60 x -1e-60\n");
    ASSERT_TRUE(size);
    EXPECT_EQ(size->width, std::numeric_limits<float>::infinity());
    EXPECT_EQ(size->height, 0.0f);
}

// Measures the screen with PATH holding only a directory with the given
// xrandr script (or none), within the given time.
ui::ScreenSize measure_with(const std::optional<std::string>& script,
                            int timeout_ms = sys::kXrandrTimeoutMs) {
    const fs::path dir = fs::temp_directory_path() / ("startup_test." + std::to_string(getpid()));
    fs::create_directories(dir);
    if (script) {
        std::ofstream(dir / "xrandr") << "#!/bin/sh\n" << *script;
        // A newly created file has no execute permission, so without this the script could not be
        // started.
        fs::permissions(dir / "xrandr", fs::perms::owner_all);
    }
    // Copied into a string, because the pointer from getenv may no longer hold the old value once
    // setenv has run.
    const std::string old_path = std::getenv("PATH");
    // With no other directory in PATH, an installed xrandr cannot be picked up. It is also why the
    // scripts call sleep, yes and head by full path.
    setenv("PATH", dir.c_str(), 1);
    sys::PendingScreen pending = sys::start_measuring_screen("xrandr", timeout_ms);
    const ui::ScreenSize size = sys::finish_measuring_screen(pending);
    // PATH and the script stay in place until the measurement has finished.
    setenv("PATH", old_path.c_str(), 1);
    fs::remove_all(dir);
    return size;
}

TEST(MeasureScreen, RunsXrandrThroughPath) {
    struct Case {
        const char* what;
        std::optional<std::string> script;
        float width, height;
    };
    // The 9 x 9 on standard error would show up as the result if that stream were read. In the
    // last case read fails only at the end of input, so the size is printed only for an empty
    // input and exactly one argument.
    const Case cases[] = {
        {"xrandr missing", std::nullopt, 1024, 768},
        {"typical output", "echo 'Screen 0: minimum 8 x 8, current 2560 x 1440, maximum 9 x 9'\n",
         2560, 1440},
        {"exit status ignored", "echo 'Screen 0: current 1600 x 900'; exit 3\n", 1600, 900},
        {"standard error ignored", "echo 'Screen 0: current 9 x 9' >&2\n", 1024, 768},
        {"gets its argument and an empty input",
         "[ \"$1\" = --current ] && [ $# = 1 ] && ! read line && echo 'Screen 0: current 7 x 5'\n",
         7, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ui::ScreenSize size = measure_with(c.script);
        EXPECT_EQ(size.width, c.width);
        EXPECT_EQ(size.height, c.height);
    }
}

// An xrandr that hangs or floods costs a bounded time and memory, and leaves
// no process behind.
TEST(MeasureScreen, BoundedInTimeAndOutput) {
    struct Case {
        const char* what;
        std::string script;
        float width, height;
    };
    // A valid line is not enough while the output stays open: 800 x 600 is lost when the script
    // sleeps with it open, but kept when >&- closes it. A flood ends the reading by volume
    // instead. 65000 bytes of filler leave 536 of the 65536, enough for the screen line, whereas
    // 65536 bytes use them all up.
    const Case cases[] = {
        {"exits without output", "exit 0\n", 1024, 768},
        {"never exits", "exec /bin/sleep 30\n", 1024, 768},
        {"never finishes its output", "echo 'Screen 0: current 800 x 600'; exec /bin/sleep 30\n",
         1024, 768},
        {"closes its output and lingers",
         "echo 'Screen 0: current 800 x 600'; exec /bin/sleep 30 >&-\n", 800, 600},
        {"floods after the screen line",
         "echo 'Screen 0: current 1920 x 1080'; exec /usr/bin/yes\n", 1920, 1080},
        {"screen line within the first 64 KiB",
         "/usr/bin/yes | /usr/bin/head -c 65000; echo 'Screen 0: current 1920 x 1080'\n", 1920,
         1080},
        {"screen line beyond the first 64 KiB",
         "/usr/bin/yes | /usr/bin/head -c 65536; echo 'Screen 0: current 1920 x 1080'\n", 1024,
         768},
        {"floods without end", "exec /usr/bin/yes 'Screen 0: minimum 8 x 8'\n", 1024, 768},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // 300 ms is far shorter than the 30 second sleeps, so a hanging script is cut off by the
        // limit and not by its own end.
        const ui::ScreenSize size = measure_with(c.script, 300);
        EXPECT_EQ(size.width, c.width);
        EXPECT_EQ(size.height, c.height);
        // The scripts use exec, so sleep or yes takes over the shell's own process, and ending
        // that one process must leave no child.
        EXPECT_EQ(test::children(), std::vector<pid_t>{}) << "xrandr left behind";
    }
}

}  // namespace

// Dragging the dock's items on X11 under openbox, driven through XTest and
// looked at from outside: a drag along the dock reorders the items and their
// [[app]] tables in dock.toml, a drag far off the dock takes the item out, a
// press that hardly moves is a click on its release; without the key a press
// launches as always and a drag changes nothing. A file the dock cannot
// write leaves the dock as it was.

// Before Xlib, whose macros (None, Bool) would break it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "dock_run.hpp"
#include "proc.hpp"
#include "worked.hpp"
#include "x_session.hpp"

namespace {

namespace fs = std::filesystem;
namespace worked = e2e::worked;
using e2e::DockRun;
using e2e::XSession;

constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kGreen = 0x00FF00;
constexpr uint32_t kBlue = 0x0000FF;
using Colours = std::vector<uint32_t>;

size_t count_of(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

std::string linger(const std::string& word) {
    return std::string(LINGER_PATH) + " exit " + word;
}

// How many times the dock said it launched the item that runs word.
size_t launches(const DockRun& run, const std::string& word) {
    return count_of(run.stderr_text(), "quorvel: launching " + linger(word) + "\n");
}

// A dock.toml of three items, red, green and blue, in a directory of its
// own with their icons: comments and blank lines before, between and after
// their [[app]] tables, and inside them; keys in different orders and
// quotes.
struct ThreeItems {
    fs::path dir = fs::temp_directory_path() / ("quorvel-drag." + std::to_string(getpid()));
    fs::path file = dir / "dock.toml";
    std::string head;
    std::string tables[3];
    // After the red table, after the green one.
    std::string gaps[2] = {"\n# After the red one.\n\n", "\n"};
    std::string tail = "\n# That is all.\n";

    explicit ThreeItems(const std::string& settings)
        : head("# Three colours.\n" + settings + "\n\n") {
        fs::remove_all(dir);
        fs::create_directories(dir);
        const auto icon = [&](const char* name, uint32_t colour) {
            e2e::write_icon(dir / name, 48, colour);
            return (dir / name).string();
        };
        tables[0] = "[[app]]\nname = \"Red\"  # warm\nexec = \"" + linger("red") + "\"\nicon = \"" +
                    icon("red.png", kRed) + "\"\n";
        tables[1] = "[[app]]\n# The middle one.\nname = 'Green'\nexec = '" + linger("green") +
                    "'\nicon = '" + icon("green.png", kGreen) + "'\n";
        tables[2] = "[[app]]\nicon = \"" + icon("blue.png", kBlue) + "\"\nexec = \"" +
                    linger("blue") + "\"\nname = \"Blue\"\n";
        std::ofstream(file, std::ios::binary) << text({0, 1, 2});
    }
    ~ThreeItems() {
        fs::permissions(dir, fs::perms::owner_all);
        fs::remove_all(dir);
    }

    // The file with the tables in this order, the rest where it is.
    std::string text(const std::vector<int>& order) const {
        std::string out = head;
        for (size_t i = 0; i < order.size(); ++i) {
            out += tables[order[i]];
            if (i < 2) out += gaps[i];
        }
        return out + tail;
    }
};

// A test X server with openbox (and xcompmgr where asked), the dock of the
// three items' file on it, the pointer away from it.
struct Desk {
    XSession x{1280, 720};
    e2e::Owned compositor;
    e2e::Owned wm;
    ThreeItems items;
    DockRun run;
    Window dock = 0;
    XSession::Geometry g{};

    // The dock reads the file given with --config, run by program with
    // arguments before the dock's own.
    Desk(const std::string& settings, bool composited = false,
         const std::vector<std::string>& program = {QUORVEL_PATH},
         const std::map<std::string, std::optional<std::string>>& environment = {})
        : compositor(composited ? e2e::start_xcompmgr(x) : e2e::Process{}),
          wm(e2e::start_openbox(x)),
          items(settings),
          run("", program[0]) {
        run.arguments.assign(program.begin() + 1, program.end());
        run.arguments.insert(run.arguments.end(), {"--config", items.file.string()});
        dock = run.start_and_wait(x, environment);
        g = x.geometry(dock);
        x.move_pointer(5, 5);
        EXPECT_TRUE(e2e::wait_for([&] { return colours() == Colours{kRed, kGreen, kBlue}; }));
    }

    std::string file_text() const { return test::read_file(items.file); }

    // The screen x of place i's resting centre, of three; the height
    // presses are at.
    int item_x(int i) const { return g.x + g.width / 2 + (i - 1) * worked::kStep; }
    int press_y() const { return g.y + g.height - 30; }
    int panel_top() const { return g.y + g.height - worked::kPanelHeight; }

    // Across the icons at the middle of the resting ones, which every icon
    // covers however magnified: the colour of each from left to right,
    // and how many pixels of one colour there are.
    e2e::Picture icon_row() {
        g = x.geometry(dock);
        return x.capture(g.x, g.y + g.height - worked::kPadY - worked::kIcon / 2, g.width, 1);
    }
    Colours colours() {
        Colours seen;
        for (const uint32_t p : icon_row().pixels) {
            const bool icon = p == kRed || p == kGreen || p == kBlue;
            if (icon && (seen.empty() || seen.back() != p)) seen.push_back(p);
        }
        return seen;
    }
    long pixels_of(uint32_t colour) {
        const e2e::Picture row = icon_row();
        return std::count(row.pixels.begin(), row.pixels.end(), colour);
    }
    e2e::Picture picture() const { return x.capture(g.x, g.y, g.width, g.height); }

    // Moves the pointer from where it is in steps of 6 pixels or less, as a
    // hand does.
    void glide(int from_x, int from_y, int to_x, int to_y) const {
        const int steps = std::max(std::abs(to_x - from_x), std::abs(to_y - from_y)) / 6 + 1;
        for (int s = 1; s <= steps; ++s) {
            x.move_pointer(from_x + (to_x - from_x) * s / steps,
                           from_y + (to_y - from_y) * s / steps);
        }
    }
    // A click on place i. The pointer stays there: under openbox, which
    // holds the pointer's events back while it looks at a press, a release
    // followed at once by a movement reaches the dock as if made where the
    // pointer went (a drop far off, with drag_items).
    void click(int i) const {
        x.move_pointer(item_x(i), press_y());
        x.click(1);
    }
};

// The red item dragged onto the green one's place: the row shows the new
// order while the drag goes on and after it, the file has the two tables
// swapped byte for byte, and nothing was launched; the first place then
// launches the green item.
TEST(DragItems, ADragAlongTheDockReordersTheItemsAndTheFile) {
    for (const bool composited : {false, true}) {
        SCOPED_TRACE(composited ? "with xcompmgr" : "without a compositing manager");
        Desk d("drag_items = true", composited);
        const int width = d.g.width;
        d.x.move_pointer(d.item_x(0), d.press_y());
        d.x.press(1);
        d.glide(d.item_x(0), d.press_y(), d.item_x(1) + 6, d.press_y());
        EXPECT_TRUE(e2e::wait_for([&] { return d.colours() == Colours{kGreen, kRed, kBlue}; }));
        d.x.release(1);
        EXPECT_TRUE(e2e::wait_for([&] {
            return d.file_text() == d.items.text({1, 0, 2});
        })) << d.file_text();
        d.x.move_pointer(5, 5);
        EXPECT_TRUE(e2e::wait_for([&] { return d.colours() == Colours{kGreen, kRed, kBlue}; }));
        EXPECT_EQ(d.g.width, width);
        EXPECT_EQ(count_of(d.run.stderr_text(), "launching"), 0u) << d.run.stderr_text();

        d.click(0);
        EXPECT_TRUE(e2e::wait_for([&] { return launches(d.run, "green") == 1; }))
            << d.run.stderr_text();
        EXPECT_EQ(launches(d.run, "red"), 0u);
    }
}

// The green item dragged 200 pixels above the panel shrinks there, and
// dropped it is gone: from the row and, with the blank line before it,
// from the file.
TEST(DragItems, ADragOffTheDockTakesTheItemOut) {
    Desk d("drag_items = true");
    d.x.move_pointer(d.item_x(1), d.press_y());
    d.x.press(1);
    d.glide(d.item_x(1), d.press_y(), d.item_x(1), d.panel_top() - 200);
    EXPECT_TRUE(e2e::wait_for([&] {
        const long green = d.pixels_of(kGreen);
        return green > 0 && green < worked::kIcon - 4;
    }));
    d.x.release(1);
    const std::string expected =
        d.items.head + d.items.tables[0] + d.items.gaps[0] + d.items.tables[2] + d.items.tail;
    EXPECT_TRUE(e2e::wait_for([&] { return d.file_text() == expected; })) << d.file_text();
    d.x.move_pointer(5, 5);
    EXPECT_TRUE(e2e::wait_for([&] {
        return d.colours() == Colours{kRed, kBlue} && d.g.width == worked::kTwoItemsWidth;
    }));
    EXPECT_EQ(count_of(d.run.stderr_text(), "launching"), 0u) << d.run.stderr_text();
}

// A press that moves up to the drag threshold (8 pixels) is a click: it
// launches on the release, not before. One pixel more is a drag, which
// dropped on its own place does nothing.
TEST(DragItems, APressThatHardlyMovesIsAClickOnTheRelease) {
    Desk d("drag_items = true");
    struct Case {
        int moved;
        bool launches;
    };
    for (const Case c : {Case{3, true}, Case{8, true}, Case{9, false}}) {
        SCOPED_TRACE("moved " + std::to_string(c.moved));
        const size_t red = launches(d.run, "red");
        // On the red icon, once it has grown under the pointer.
        d.x.move_pointer(d.item_x(0), d.press_y());
        ASSERT_TRUE(e2e::wait_for([&] { return d.pixels_of(kRed) > worked::kIcon + 8; }));
        d.x.press(1);
        const e2e::Picture pressed = d.picture();
        d.x.move_pointer(d.item_x(0) + c.moved, d.press_y());
        // The icons follow the pointer: the dock took in the press before.
        ASSERT_TRUE(e2e::wait_for([&] { return d.picture().pixels != pressed.pixels; }));
        EXPECT_EQ(launches(d.run, "red"), red);
        d.x.release(1);
        if (c.launches) {
            EXPECT_TRUE(e2e::wait_for([&] { return launches(d.run, "red") == red + 1; }))
                << d.run.stderr_text();
        } else {
            // A click where the pointer is launches once the release
            // before it was taken in: once, the release launched nothing.
            d.x.click(1);
            EXPECT_TRUE(e2e::wait_for([&] { return launches(d.run, "red") == red + 1; }));
            EXPECT_EQ(launches(d.run, "red"), red + 1) << d.run.stderr_text();
        }
        d.x.move_pointer(5, 5);
    }
    EXPECT_EQ(d.file_text(), d.items.text({0, 1, 2}));
}

// Without drag_items a press launches at once, and dragging on from it
// changes neither the row nor the file, which is not written at all.
TEST(DragItems, WithoutTheKeyAPressLaunchesAndADragChangesNothing) {
    Desk d("");
    const e2e::Picture before = d.picture();
    const auto written = fs::last_write_time(d.items.file);
    d.x.move_pointer(d.item_x(0), d.press_y());
    d.x.press(1);
    EXPECT_TRUE(e2e::wait_for([&] { return launches(d.run, "red") == 1; })) << d.run.stderr_text();
    d.glide(d.item_x(0), d.press_y(), d.item_x(1) + 6, d.press_y());
    d.glide(d.item_x(1) + 6, d.press_y(), d.item_x(1), d.panel_top() - 200);
    d.x.release(1);
    // Once a later click has launched, the release was taken in.
    d.click(2);
    EXPECT_TRUE(e2e::wait_for([&] { return launches(d.run, "blue") == 1; }));
    EXPECT_EQ(launches(d.run, "red"), 1u);
    EXPECT_EQ(launches(d.run, "green"), 0u);
    d.x.move_pointer(5, 5);
    EXPECT_TRUE(e2e::wait_for([&] { return d.picture().pixels == before.pixels; }));
    EXPECT_EQ(d.file_text(), d.items.text({0, 1, 2}));
    EXPECT_EQ(fs::last_write_time(d.items.file), written);
}

// The file's directory is not writable for the dock (run as "nobody" when
// the test runs as root, which writes anywhere): the drag's change is
// refused with a line, and the dock keeps its order.
TEST(DragItems, AFileThatCannotBeWrittenLeavesTheDockAsItWas) {
    const bool root = geteuid() == 0;
    std::vector<std::string> program = {QUORVEL_PATH};
    if (root) {
        program = {"setpriv", "--reuid",        "65534",     "--regid",
                   "65534",   "--clear-groups", QUORVEL_PATH};
    }
    Desk d("drag_items = true", false, program, {{"XDG_RUNTIME_DIR", std::nullopt}});
    fs::permissions(d.items.dir, fs::perms::owner_read | fs::perms::owner_exec |
                                     fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec);
    d.x.move_pointer(d.item_x(0), d.press_y());
    d.x.press(1);
    d.glide(d.item_x(0), d.press_y(), d.item_x(1) + 6, d.press_y());
    EXPECT_TRUE(e2e::wait_for([&] { return d.colours() == Colours{kGreen, kRed, kBlue}; }));
    d.x.release(1);
    EXPECT_TRUE(e2e::wait_for([&] {
        return count_of(d.run.stderr_text(), "quorvel: cannot save the dock's items: ") == 1;
    })) << d.run.stderr_text();
    d.x.move_pointer(5, 5);
    EXPECT_TRUE(e2e::wait_for([&] { return d.colours() == Colours{kRed, kGreen, kBlue}; }));
    EXPECT_EQ(d.file_text(), d.items.text({0, 1, 2}));
    // The dock goes on: its first place still launches the red item.
    d.click(0);
    EXPECT_TRUE(e2e::wait_for([&] { return launches(d.run, "red") == 1; })) << d.run.stderr_text();
}

}  // namespace

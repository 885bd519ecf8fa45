#pragma once

// The real dock on headless sway, driven through wlroots' virtual pointer
// and looked at through grim and sway's tree, for the tests of the pointer
// and of the item menu on Wayland.

#include <json-glib/json-glib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "dock_run.hpp"
#include "sway.hpp"
#include "temp_tree.hpp"
#include "virtual_pointer.hpp"
#include "worked.hpp"
#include "x_session.hpp"

namespace e2e {

inline constexpr int kOutputWidth = 1280;
inline constexpr int kOutputHeight = 720;
inline constexpr uint32_t kRed = 0xFF0000;
inline constexpr uint32_t kBlue = 0x0000FF;
inline constexpr uint32_t kGreen = 0x00FF00;
// A fully magnified icon: 48 × 1.67 = 80.16; its neighbour 54 away is drawn
// at 75 and every other icon smaller still.
inline constexpr int kMagnified = 80;
inline constexpr int kResting = worked::kIcon;
// The cursor's image reaches this far left of and above the pointer.
inline constexpr int kCursorSlack = 4;

struct Item {
    std::string name;
    std::string exec;
    uint32_t colour;
};

// The pixels of this colour in one column of the screen.
inline int column_run(const Picture& picture, int x, uint32_t rgb) {
    int count = 0;
    for (int y = 0; y < picture.height; ++y) count += picture.at(x, y) == rgb;
    return count;
}

// The real dock on sway, its output 1280 × 720 at the given scale, with
// the given items and settings, and a pointer that starts at the top of the
// output, far from the dock. Pointer positions are in the layout's logical
// pixels; screenshots are in the output's pixels, scale to one logical.
struct DockOnSway {
    int scale;
    Sway sway;
    test::TempTree dir;
    DockRun run;
    test::VirtualPointer pointer;
    size_t items;
    int x = 0;
    int y = 0;

    DockOnSway(const std::vector<Item>& list, const std::string& settings, int output_scale = 1)
        : scale(output_scale),
          sway(kOutputWidth, kOutputHeight, 1, {.scale = output_scale}),
          run(toml(dir, list, settings)),
          pointer(sway.socket_path(), width(), height()),
          items(list.size()) {
        start();
    }
    // The same with a dock.toml of the test's own, of that many items.
    DockOnSway(const std::string& dock_toml, size_t item_count)
        : scale(1),
          sway(kOutputWidth, kOutputHeight),
          run(dock_toml),
          pointer(sway.socket_path(), width(), height()),
          items(item_count) {
        start();
    }
    void start() {
        move_to(width() / 2, 10);
        wait_for([&] { return !sway.ipc_socket().empty(); });
        run.start({{"WAYLAND_DISPLAY", sway.socket()},
                   {"XDG_RUNTIME_DIR", sway.runtime_dir()},
                   {"SWAYSOCK", sway.ipc_socket()}});
    }
    static std::string toml(const test::TempTree& dir, const std::vector<Item>& list,
                            const std::string& settings) {
        std::vector<std::tuple<std::string, std::string, uint32_t>> items;
        for (const Item& item : list) items.emplace_back(item.name, item.exec, item.colour);
        return items_toml(dir.path(), items, settings);
    }

    // The layout, in logical pixels.
    int width() const { return kOutputWidth / scale; }
    int height() const { return kOutputHeight / scale; }
    // The resting panel, centred by the compositor on the bottom edge (its
    // width and the output's are even).
    int panel_width() const { return worked::panel_width(static_cast<int>(items)); }
    int panel_left() const { return (width() - panel_width()) / 2; }
    int panel_top() const { return height() - worked::kPanelHeight; }
    // Item i's resting centre, and a row through the resting icons.
    int item_x(size_t i) const {
        return panel_left() + worked::kFirstCentreInPanel + static_cast<int>(i) * worked::kStep;
    }
    int icon_y() const { return height() - worked::kPadY - kResting / 2; }
    // The bottom edge: the layout's last row.
    int edge_y() const { return height() - 1; }

    // One move of the pointer, straight there.
    void move_to(int to_x, int to_y) {
        pointer.move_to(to_x, to_y);
        x = to_x;
        y = to_y;
    }
    // Moves there as a mouse does, in steps of a few pixels, so that the
    // dock hears motion once the pointer is on it.
    void glide_to(int to_x, int to_y) {
        constexpr int kStride = 6;
        while (x != to_x || y != to_y) {
            move_to(x + std::clamp(to_x - x, -kStride, kStride),
                    y + std::clamp(to_y - y, -kStride, kStride));
        }
    }
    // Far above the dock, at the top of the output.
    void leave() { glide_to(width() / 2, 10); }
    // One pixel to the side and back: motion where the pointer rests. (A
    // dock busy as the pointer came in can miss the motions that came with
    // the enter.)
    void nudge() {
        move_to(x + 1, y);
        move_to(x - 1, y);
    }

    // Output pixels of a logical position or length.
    int px(int logical) const { return logical * scale; }
    // What the dock draws, through grim, without the cursor.
    Picture screen() const {
        Picture picture = sway.screenshot();
        paint_over_cursor(picture, x, y, scale);
        return picture;
    }
    // Whether the icon of this colour is drawn fully magnified, or at rest,
    // under the pointer: its height in a column just left of the cursor.
    int icon_height(const Picture& picture, uint32_t colour) const {
        return column_run(picture, px(x - 2 * kCursorSlack), colour);
    }
    bool magnified(const Picture& picture, uint32_t colour) const {
        const int height = icon_height(picture, colour);
        return height >= px(kMagnified - 1) && height <= px(kMagnified + 1);
    }

    // The panel drawn as it rests: as wide as its icons, flush with the
    // bottom edge, centred, and nothing drawn above it.
    bool resting(const Picture& picture) const {
        const std::optional<Box> box = drawn_box(picture);
        return box && box->left == px(panel_left()) &&
               box->right == px(panel_left() + panel_width()) - 1 &&
               box->bottom == kOutputHeight - 1 && box->top >= px(panel_top());
    }
    bool rests() const { return resting(screen()); }

    // The first item's icon, drawn where it rests.
    bool shown(const Picture& picture) const {
        return !picture.pixels.empty() && picture.at(px(item_x(0)), px(icon_y())) == kRed;
    }
    // Hidden: nothing drawn but the line along the bottom edge, two rows
    // high, under the resting panel.
    bool hidden(const Picture& picture) const {
        const std::optional<Box> box = drawn_box(picture);
        return box && box->top >= kOutputHeight - 2 * scale && box->bottom == kOutputHeight - 1 &&
               box->left >= px(panel_left()) && box->right < px(panel_left() + panel_width()) &&
               box->width() > px(panel_width()) / 2;
    }

    // The label band, above the panel: the window's top 50 rows, in output
    // rows [from, to).
    int band_from() const { return px(height() - worked::kWindowHeight); }
    int band_to() const { return px(panel_top()); }
    std::optional<Box> label(const Picture& picture) const {
        return drawn_box(picture, band_from(), band_to());
    }

    void keep(const Picture& picture, const std::string& name) const {
        std::filesystem::create_directories(ARTIFACTS_DIR);
        picture.write_png(std::filesystem::path(ARTIFACTS_DIR) / name);
    }
};

// What sway's tree says of its views: the process of each of app_id, and
// the focused one's.
struct Views {
    std::vector<int64_t> pids;
    std::optional<int64_t> focused;
};
inline Views views_of(const Sway& sway, const std::string& app_id) {
    Views found;
    for_each_view(sway, [&](JsonObject* view) {
        if (json_object_get_string_member(view, "app_id") != app_id) return;
        const int64_t pid = json_object_get_int_member(view, "pid");
        found.pids.push_back(pid);
        if (json_object_get_boolean_member(view, "focused")) found.focused = pid;
    });
    return found;
}

// The test's application window on sway, whose app id is its name, gone
// with the object.
class AppWindow {
  public:
    AppWindow(const Sway& sway, const std::string& name) {
        process_ =
            spawn({APP_WINDOW_PATH, name}, sway.client_environment(), log_.path("app_window.log"));
    }
    ~AppWindow() { process_.kill_now(); }
    AppWindow(const AppWindow&) = delete;
    AppWindow& operator=(const AppWindow&) = delete;

    int64_t pid() const { return process_.pid; }

  private:
    test::TempTree log_;
    Process process_;
};

// With running_apps and the other settings given, two items whose
// programs, qvone and qvtwo, are the test's application window under those
// names: its app id.
struct RunningApps {
    test::TempTree programs;
    std::unique_ptr<DockOnSway> dock;

    explicit RunningApps(const std::string& settings = "") {
        for (const char* name : {"qvone", "qvtwo"}) programs.link(name, APP_WINDOW_PATH);
        dock = std::make_unique<DockOnSway>(
            std::vector<Item>{{"One", programs.path("qvone") + " qvone", kRed},
                              {"Two", programs.path("qvtwo") + " qvtwo", kBlue}},
            "running_apps = true\n" + settings);
        // Moving the pointer over windows on its way to the dock must not
        // focus them.
        dock->sway.message({"focus_follows_mouse no"});
    }

    // The dashes of running windows under item i, in the panel's bottom
    // padding (runs of lit pixels on the fourth row from the bottom under
    // its icon).
    int dashes(const Picture& picture, size_t i) const {
        if (picture.pixels.empty()) return 0;
        const DockOnSway& d = *dock;
        const int row = kOutputHeight - 4;
        int count = 0;
        bool lit_before = false;
        for (int x = d.px(d.item_x(i) - 24); x < d.px(d.item_x(i) + 24); ++x) {
            const uint32_t p = picture.at(x, row);
            const bool lit = ((p >> 16) & 0xff) > 140 && ((p >> 8) & 0xff) > 100;
            if (lit && !lit_before) ++count;
            lit_before = lit;
        }
        return count;
    }
    bool marks(int first, int second) const {
        const Picture picture = dock->screen();
        return dashes(picture, 0) == first && dashes(picture, 1) == second;
    }

    // The dock's "launching" lines naming the program.
    int launches(const std::string& program) const {
        const std::string text = dock->run.stderr_text();
        const std::string line = "quorvel: launching " + programs.path(program);
        int count = 0;
        for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) {
            ++count;
        }
        return count;
    }
};

}  // namespace e2e

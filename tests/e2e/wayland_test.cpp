// The real dock on a headless Wayland compositor with layer-shell (sway).

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "dock_run.hpp"
#include "sway.hpp"
#include "x_session.hpp"

namespace {

namespace fs = std::filesystem;

// The bounding box of every pixel that differs from the output's background
// (taken from the top-left corner).
struct Box {
    int left, top, right, bottom;  // inclusive
};
std::optional<Box> drawn_box(const e2e::Picture& picture) {
    if (picture.pixels.empty()) return std::nullopt;
    const uint32_t background = picture.at(0, 0);
    std::optional<Box> box;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            if (picture.at(x, y) == background) continue;
            if (!box) box = Box{x, y, x, y};
            box->left = std::min(box->left, x);
            box->right = std::max(box->right, x);
            box->top = std::min(box->top, y);
            box->bottom = std::max(box->bottom, y);
        }
    }
    return box;
}

TEST(Wayland, LayerSurfaceCentredFlushWithTheBottomEdge) {
    e2e::Sway sway(1280, 720);
    const fs::path icons =
        fs::temp_directory_path() / ("quorvel-wl-icons." + std::to_string(getpid()));
    fs::create_directories(icons);
    e2e::write_icon(icons / "red.png", 48, 0xFF0000);
    e2e::DockRun run("[[app]]\nname = \"Red\"\nexec = \"true\"\nicon = \"" +
                     (icons / "red.png").string() +
                     "\"\n[[app]]\nname = \"Red too\"\nexec = \"true\"\nicon = \"" +
                     (icons / "red.png").string() + "\"\n");
    run.start({{"WAYLAND_DISPLAY", sway.socket()}, {"XDG_RUNTIME_DIR", sway.runtime_dir()}});

    // The panel of two resting 48-pixel icons: 130 wide, its bottom row the
    // output's last, centred by the compositor.
    std::optional<Box> box;
    e2e::Picture screen;
    const bool drawn = e2e::wait_for([&] {
        screen = sway.screenshot();
        box = drawn_box(screen);
        return box && box->right - box->left + 1 == 130;
    });
    fs::create_directories(ARTIFACTS_DIR);
    screen.write_png(fs::path(ARTIFACTS_DIR) / "wayland.png");
    ASSERT_TRUE(drawn) << "dock stderr: " << run.stderr_text();
    EXPECT_EQ(box->bottom, 719);
    EXPECT_EQ(box->left + box->right + 1, 1280) << "centred";
    // Its icons, red and opaque, stand 8 above the bottom edge.
    EXPECT_EQ(screen.at(640 - 27, 719 - 8 - 24), 0xFF0000u);
    EXPECT_EQ(run.stderr_text(), "");
    EXPECT_TRUE(run.process().running());
    fs::remove_all(icons);
}

TEST(Wayland, OutputKeyPutsTheDockOnThatOutput) {
    e2e::Sway sway(1280, 720, 2);
    const fs::path icons =
        fs::temp_directory_path() / ("quorvel-wl-icons." + std::to_string(getpid()));
    fs::create_directories(icons);
    e2e::write_icon(icons / "red.png", 48, 0xFF0000);
    e2e::DockRun run(
        "output = \"HEADLESS-2\"\n[[app]]\nname = \"Red\"\nexec = \"true\"\nicon = \"" +
        (icons / "red.png").string() + "\"\n");
    run.start({{"WAYLAND_DISPLAY", sway.socket()}, {"XDG_RUNTIME_DIR", sway.runtime_dir()}});

    // The panel of one resting icon, 76 wide, at the bottom centre of the
    // second output (x 1280 to 2303).
    std::optional<Box> box;
    const bool drawn = e2e::wait_for([&] {
        box = drawn_box(sway.screenshot());
        return box && box->right - box->left + 1 == 76;
    });
    ASSERT_TRUE(drawn) << "dock stderr: " << run.stderr_text();
    EXPECT_EQ(box->bottom, 719);
    EXPECT_EQ(box->left + box->right + 1, 2 * 1280 + 1024) << "centred on the second output";
    EXPECT_EQ(run.stderr_text(), "");
    fs::remove_all(icons);
}

}  // namespace

// The real dock on a headless Wayland compositor with layer-shell (sway).

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "dock_run.hpp"
#include "x_session.hpp"

namespace {

namespace fs = std::filesystem;

// Headless sway on one output of the given size, or two side by side (the
// second as high and 1024 wide, right of the first). Sway refuses to run as root, so a
// root test runs it as the unprivileged "nobody" user; the dock and the
// screenshots connect as whoever runs the test.
class Sway {
  public:
    Sway(int width, int height, int outputs = 1)
        : dir_(fs::temp_directory_path() / ("quorvel-sway." + std::to_string(getpid()))) {
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "run");
        const bool root = geteuid() == 0;
        const uid_t user = root ? 65534 : geteuid();
        const gid_t group = root ? 65534 : getegid();
        if (chown((dir_ / "run").c_str(), user, group) != 0) throw std::runtime_error("chown");
        chmod((dir_ / "run").c_str(), 0700);
        std::ofstream config(dir_ / "config");
        config << "output HEADLESS-1 resolution " << width << "x" << height << " position 0 0\n";
        if (outputs == 2) {
            config << "output HEADLESS-2 resolution 1024x" << height << " position " << width
                   << " 0\n";
        }
        config << "xwayland disable\n";
        config.close();
        fs::permissions(dir_, fs::perms::all);  // readable for "nobody"

        std::vector<std::string> argv = {"sway", "-c", (dir_ / "config").string()};
        if (root) {
            argv.insert(argv.begin(),
                        {"setpriv", "--reuid", "65534", "--regid", "65534", "--clear-groups"});
        }
        process_ = e2e::spawn(argv,
                              {{"WLR_BACKENDS", "headless"},
                               {"WLR_HEADLESS_OUTPUTS", std::to_string(outputs)},
                               {"WLR_LIBINPUT_NO_DEVICES", "1"},
                               {"WLR_RENDERER", "pixman"},
                               {"XDG_RUNTIME_DIR", runtime_dir()},
                               {"HOME", dir_.string()},
                               {"DISPLAY", std::nullopt},
                               {"WAYLAND_DISPLAY", std::nullopt}},
                              dir_ / "sway.log");
        if (!e2e::wait_for([&] { return !socket_.empty() || !find_socket().empty(); })) {
            throw std::runtime_error("sway did not start");
        }
    }
    ~Sway() {
        process_.kill_now();
        fs::remove_all(dir_);
    }

    std::string runtime_dir() const { return (dir_ / "run").string(); }
    const std::string& socket() const { return socket_; }

    // What the output shows, through grim.
    e2e::Picture screenshot() const {
        const fs::path file = dir_ / "screen.png";
        e2e::Process grim = e2e::spawn(
            {"grim", file.string()},
            {{"WAYLAND_DISPLAY", socket_}, {"XDG_RUNTIME_DIR", runtime_dir()}}, dir_ / "grim.log");
        if (grim.wait_exit() != 0) return {};
        return e2e::Picture::read_png(file);
    }

  private:
    const std::string& find_socket() {
        for (const auto& entry : fs::directory_iterator(dir_ / "run")) {
            const std::string name = entry.path().filename();
            if (name.starts_with("wayland-") && !name.ends_with(".lock")) socket_ = name;
        }
        return socket_;
    }

    fs::path dir_;
    std::string socket_;
    e2e::Process process_;
};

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
    Sway sway(1280, 720);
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
    Sway sway(1280, 720, 2);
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

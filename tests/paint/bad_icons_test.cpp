// Icon files that exist but cannot be drawn as they are. Each is drawn as
// its fallback, the placeholder a missing icon gets, exactly as that
// placeholder on its own; none blocks, and none takes more than a bounded
// amount of memory, however large the picture its file describes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cairo.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include "catalogue/icons.hpp"
#include "dock/state.hpp"
#include "dock/theme.hpp"
#include "dock/view.hpp"
#include "paint/image_decode.hpp"
#include "paint/render.hpp"
#include "png_file.hpp"
#include "temp_tree.hpp"

namespace {

namespace fs = std::filesystem;

const fs::path kIcons = fs::path(FIXTURES_DIR) / "icons";

// A decode may hold this much more memory than before it, for a moment: the
// largest raster that is decoded at all (kMaxRasterSide squared, 4 bytes a
// pixel) and what the loader needs beside it.
constexpr long kDecodeBoundKb = 96 * 1024;

long status_kb(const char* field) {
    std::ifstream status("/proc/self/status");
    const std::string prefix = std::string(field) + ":";
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with(prefix)) return std::atol(line.c_str() + prefix.size());
    }
    return -1;
}

// The peak resident memory (VmHWM) starts again from the current one.
void reset_peak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// A three-item dock at 48 pixels with room for icons twice as large, the
// middle item showing the given image.
dock::DockState dock_with(const ui::IconImage& middle) {
    dock::DockState s;
    s.items = {{"red", "a", ui::IconImage::from_path(kIcons / "red.png")},
               {"middle", "b", middle},
               {"blue", "c", ui::IconImage::from_path(kIcons / "blue.svg")}};
    s.icon_size = 48;
    s.max_scale = 2;
    return s;
}

// The dock painted into a new surface of its window's size.
paint::SurfacePtr painted(const dock::DockState& s) {
    constexpr int kWidth = 3 * 48 + 2 * 6 + 28;
    constexpr int kHeight = 48 * 2 + 16 + 50;
    paint::SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight));
    cairo_t* cr = cairo_create(surface.get());
    paint::render(cr, dock::view(s), kWidth, kHeight, dock::theme(s).palette.background);
    cairo_destroy(cr);
    cairo_surface_flush(surface.get());
    return surface;
}

// Number of pixels in which two surfaces of the same size differ.
int differing_pixels(cairo_surface_t* a, cairo_surface_t* b) {
    const int height = cairo_image_surface_get_height(a);
    const int row_bytes = cairo_image_surface_get_width(a) * 4;
    const int stride = cairo_image_surface_get_stride(a);
    int count = 0;
    for (int y = 0; y < height; ++y) {
        const auto* ra =
            reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(a) + y * stride);
        const auto* rb =
            reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(b) + y * stride);
        for (int x = 0; x < row_bytes / 4; ++x) count += ra[x] != rb[x];
    }
    return count;
}

// A real PNG of 64 x 64 noisy pixels, so that its pixel data is long.
std::string noisy_png_bytes(const test::TempTree& tree) {
    paint::SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 64, 64));
    std::minstd_rand random(7);
    auto* data = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface.get()));
    for (int i = 0; i < 64 * 64; ++i) data[i] = static_cast<uint32_t>(random()) & 0xFFFFFF;
    cairo_surface_mark_dirty(surface.get());
    const std::string path = tree.path("noisy.png");
    cairo_surface_write_to_png(surface.get(), path.c_str());
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct BadIcon {
    const char* what;
    // Makes the file in the tree and returns its path.
    std::function<std::string(const test::TempTree&)> make;
};

const BadIcon kBadIcons[] = {
    {"zero bytes", [](const test::TempTree& t) { return t.write("zero.png", ""); }},
    {"a PNG cut inside its header",
     [](const test::TempTree& t) { return t.write("cut.png", noisy_png_bytes(t).substr(0, 20)); }},
    {"a PNG cut inside its pixel data",
     [](const test::TempTree& t) {
         const std::string png = noisy_png_bytes(t);
         return t.write("cut.png", png.substr(0, png.size() * 2 / 3));
     }},
    {"a 16384 x 16384 PNG",
     [](const test::TempTree& t) {
         const std::string path = t.path("huge.png");
         EXPECT_TRUE(test::write_black_png(path, 16384, 16384));
         return path;
     }},
    {"a PNG one pixel wider than the largest decoded",
     [](const test::TempTree& t) {
         const std::string path = t.path("wide.png");
         EXPECT_TRUE(test::write_black_png(path, paint::kMaxRasterSide + 1, 1));
         return path;
     }},
    {"text under a PNG name",
     [](const test::TempTree& t) { return t.write("text.png", "not an image at all\n"); }},
    {"random bytes under an SVG name",
     [](const test::TempTree& t) {
         std::minstd_rand random(11);
         std::string bytes(4096, '\0');
         for (char& c : bytes) c = static_cast<char>(random());
         return t.write("noise.svg", bytes);
     }},
    {"an SVG cut short",
     [](const test::TempTree& t) {
         return t.write(
             "cut.svg",
             "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"><rect");
     }},
    {"a file larger than any icon",
     [](const test::TempTree& t) {
         const std::string path = t.path("large.png");
         const std::string png = noisy_png_bytes(t);
         std::ofstream(path, std::ios::binary)
             << png << std::string(static_cast<size_t>(paint::kMaxImageFileBytes), '\0');
         return path;
     }},
    // Opening a FIFO for reading waits for a writer: it must not be opened.
    {"a FIFO nobody writes to",
     [](const test::TempTree& t) {
         const std::string path = t.path("fifo.png");
         EXPECT_EQ(mkfifo(path.c_str(), 0644), 0);
         return path;
     }},
    {"a link to a device without end",
     [](const test::TempTree& t) { return t.link("zero-device.png", "/dev/zero"); }},
    {"a directory", [](const test::TempTree& t) { return t.make_dir("folder.png"); }},
};

// The placeholder the middle item gets when its icon is missing.
ui::IconImage middle_placeholder() {
    return catalogue::placeholder_icon("middle", 48);
}

TEST(BadIcons, DrawThePlaceholderInTheirBoxesWithBoundedMemory) {
    const ui::IconImage placeholder = middle_placeholder();
    const paint::SurfacePtr expected = painted(dock_with(placeholder));
    // The placeholder shows: the picture is not that of an empty box.
    EXPECT_GT(
        differing_pixels(expected.get(), painted(dock_with(ui::IconImage::from_pixels({}))).get()),
        1000);
    for (const BadIcon& bad : kBadIcons) {
        SCOPED_TRACE(bad.what);
        test::TempTree tree;
        const ui::IconImage image = ui::IconImage::from_path(bad.make(tree), placeholder);

        reset_peak();
        const long before = status_kb("VmRSS");
        const paint::SurfacePtr surface = painted(dock_with(image));
        const long peak = status_kb("VmHWM");

        ASSERT_NE(image.decoded(), nullptr) << "never looked at";
        EXPECT_EQ(image.decoded()->surface, nullptr);
        EXPECT_EQ(differing_pixels(surface.get(), expected.get()), 0);
        EXPECT_LT(peak - before, kDecodeBoundKb);
    }
}

TEST(BadIcons, UnreadableFileDrawsThePlaceholder) {
    test::TempTree tree;
    const std::string path = tree.path("secret.png");
    fs::copy_file(kIcons / "red.png", path);
    chmod(path.c_str(), 0);
    const std::string outcome = test::run_unprivileged([&] {
        const ui::IconImage placeholder = middle_placeholder();
        const ui::IconImage image = ui::IconImage::from_path(path, placeholder);
        const paint::SurfacePtr surface = painted(dock_with(image));
        if (!image.decoded()) return "not decoded";
        if (image.decoded()->surface) return "drawn";
        const paint::SurfacePtr expected = painted(dock_with(placeholder));
        return differing_pixels(surface.get(), expected.get()) == 0 ? "placeholder drawn"
                                                                    : "something else drawn";
    });
    EXPECT_EQ(outcome, "placeholder drawn");
}

// The bound refuses only what is larger: a raster as wide as the largest
// decoded is decoded and scaled down to what the dock draws.
TEST(BadIcons, RasterAtTheBoundIsDrawn) {
    test::TempTree tree;
    const std::string path = tree.path("wide.png");
    ASSERT_TRUE(test::write_black_png(path, paint::kMaxRasterSide, 2));
    const ui::IconImage image = ui::IconImage::from_path(path);
    reset_peak();
    const long before = status_kb("VmRSS");
    painted(dock_with(image));
    EXPECT_LT(status_kb("VmHWM") - before, kDecodeBoundKb);
    ASSERT_NE(image.decoded(), nullptr);
    ASSERT_NE(image.decoded()->surface, nullptr);
    EXPECT_EQ(image.decoded()->width, 96);
}

}  // namespace

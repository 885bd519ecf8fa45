// Icons at the sizes a magnified row draws them: made once from the decoded
// image, kept within a bound, the same pixels whether kept or made anew.
#include "paint/sized_images.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

#include "dock/state.hpp"
#include "dock/theme.hpp"
#include "dock/view.hpp"
#include "paint/image_decode.hpp"
#include "paint/render.hpp"

namespace {

namespace fs = std::filesystem;

const fs::path kIcons = fs::path(FIXTURES_DIR) / "icons";

// A square of side pixels with a gradient, so that every size differs.
ui::IconImage gradient(uint32_t side) {
    ui::Pixels pixels{side, side, {}};
    for (uint32_t y = 0; y < side; ++y) {
        for (uint32_t x = 0; x < side; ++x) {
            pixels.rgba.insert(pixels.rgba.end(), {uint8_t(x * 255 / side), uint8_t(y * 255 / side),
                                                   uint8_t(side), uint8_t(128 + (x + y) % 128)});
        }
    }
    return ui::IconImage::from_pixels(std::move(pixels));
}

std::vector<unsigned char> bytes_of(cairo_surface_t* surface) {
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const size_t size = static_cast<size_t>(cairo_image_surface_get_stride(surface)) *
                        static_cast<size_t>(cairo_image_surface_get_height(surface));
    return {data, data + size};
}

TEST(SizedImages, ASizeIsMadeOnceAndComesOutTheSameWhenMadeAgain) {
    const ui::IconImage icon = gradient(96);
    const paint::DecodedImage& decoded = paint::decode(icon, 96);
    ASSERT_TRUE(decoded.surface);

    // The decoded image's own size is the decoded image.
    EXPECT_EQ(paint::sized_image(decoded, 96, 96).get(), decoded.surface.get());

    const paint::SurfacePtr first = paint::sized_image(decoded, 61, 61);
    ASSERT_TRUE(first);
    EXPECT_EQ(cairo_image_surface_get_width(first.get()), 61);
    EXPECT_EQ(cairo_image_surface_get_height(first.get()), 61);
    EXPECT_EQ(paint::sized_image(decoded, 61, 61).get(), first.get()) << "made again while kept";
    const std::vector<unsigned char> kept = bytes_of(first.get());

    // Other images' sizes push it out; made again, it is the same.
    std::vector<ui::IconImage> others;
    for (uint32_t side = 100;
         paint::sized_image_bytes() < paint::kSizedImageBytes / 2 || others.size() < 40;
         side += 3) {
        others.push_back(gradient(side));
        const paint::DecodedImage& other = paint::decode(others.back(), static_cast<int>(side));
        for (int size = 64; size < 128; size += 8) paint::sized_image(other, size, size);
    }
    const paint::SurfacePtr again = paint::sized_image(decoded, 61, 61);
    EXPECT_NE(again.get(), first.get()) << "still kept after " << others.size() << " other images";
    EXPECT_EQ(bytes_of(again.get()), kept);
}

TEST(SizedImages, ASizeTooLargeToKeepIsNotMade) {
    const ui::IconImage icon = gradient(64);
    const paint::DecodedImage& decoded = paint::decode(icon, 64);
    EXPECT_FALSE(paint::sized_image(decoded, 1024, 1024));
    EXPECT_FALSE(paint::sized_image(decoded, 0, 10));
    EXPECT_LE(paint::sized_image_bytes(), paint::kSizedImageBytes);
}

// A long sweep over a row of icons of many kinds and sizes, at a large
// magnification, one pixel at a time: what is kept never passes its bound.
TEST(SizedImages, TheKeptSizesStayWithinTheirBoundOverALongSweep) {
    std::vector<catalogue::DockItem> items;
    const fs::path files[] = {kIcons / "red.png", kIcons / "blue.svg", kIcons / "yellow.xpm",
                              kIcons / "green.svgz"};
    for (size_t i = 0; i < 14; ++i) {
        const ui::IconImage icon = i < std::size(files)
                                       ? ui::IconImage::from_path(files[i].string())
                                       : gradient(static_cast<uint32_t>(16 + 23 * i));
        items.push_back({"App " + std::to_string(i), "app", icon});
    }
    dock::DockState state = dock::initial_state(std::move(items), 64, 2.5f, true);
    const int width = static_cast<int>(std::ceil(dock::geometry(state).window_width()));
    const int height = static_cast<int>(std::ceil(dock::geometry(state).window_height()));
    paint::Frame frame(width, height);
    const ui::Color background = dock::theme(state).palette.background;
    const float y = static_cast<float>(height) - 40.0f;
    size_t most = 0;
    for (int step = 0; step <= 2 * width; ++step) {
        const int x = step <= width ? step : 2 * width - step;
        dock::update(state, dock::Event{ui::PointerMoved{static_cast<float>(x), y}});
        frame.paint(dock::view(state), background);
        ASSERT_LE(paint::sized_image_bytes(), paint::kSizedImageBytes) << "at x = " << x;
        most = std::max(most, paint::sized_image_bytes());
    }
    // The sweep draws far more sizes than fit: the cache was full.
    EXPECT_GT(most, paint::kSizedImageBytes * 3 / 4);
}

}  // namespace

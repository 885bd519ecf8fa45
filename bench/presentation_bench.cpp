// The presentation after one pointer movement: the view built and laid out,
// and one frame painted with the icons already decoded.
#include <benchmark/benchmark.h>

#include <string>

#include "dock/theme.hpp"
#include "dock/view.hpp"
#include "paint/render.hpp"
#include "ui/layout.hpp"

namespace {

ui::IconImage square_icon(uint32_t side, uint8_t shade) {
    ui::Pixels pixels{side, side, {}};
    pixels.rgba.reserve(size_t{side} * side * 4);
    for (uint32_t i = 0; i < side * side; ++i) {
        pixels.rgba.insert(pixels.rgba.end(), {shade, 120, 200, 220});
    }
    return ui::IconImage::from_pixels(std::move(pixels));
}

// n items of 48 magnified up to 1.67, the pointer over the middle of the
// row and that item's label shown.
dock::DockState hovered_dock(std::vector<ui::IconImage> icons) {
    dock::DockState state;
    for (size_t i = 0; i < icons.size(); ++i) {
        state.items.push_back({"Application " + std::to_string(i), "app", std::move(icons[i])});
        state.items.back().id = {"app", static_cast<uint32_t>(i)};
    }
    state.icon_size = 48.0f;
    state.max_scale = 1.67f;
    state.pointer_inside = true;
    state.pointer_x = static_cast<float>(icons.size()) * 27.0f + 11.0f;
    state.hovered = state.items[icons.size() / 2].id;
    return state;
}

float window_width(const dock::DockState& state) {
    const float n = static_cast<float>(state.items.size());
    return n * state.icon_size + (n - 1.0f) * 6.0f + 28.0f;
}

float window_height(const dock::DockState& state) {
    return state.max_scale * state.icon_size + 16.0f + 50.0f;
}

// Text measured at a fixed 7 pixels per byte: the pure part of a frame.
ui::TextMetrics fixed_measure(const ui::Text& text, float) {
    return {7.0f * static_cast<float>(text.content.size()), 1};
}

void BM_ViewAndLayout(benchmark::State& bench) {
    const auto n = static_cast<size_t>(bench.range(0));
    std::vector<ui::IconImage> icons(n, square_icon(48, 90));
    dock::DockState state = hovered_dock(std::move(icons));
    const ui::Rect bounds{0.0f, 0.0f, window_width(state), window_height(state)};
    const float start = state.pointer_x;
    for (auto _ : bench) {
        const ui::Element root = dock::view(state);
        const std::vector<ui::Placed> boxes = ui::layout(root, bounds, fixed_measure);
        benchmark::DoNotOptimize(boxes.data());
        state.pointer_x = state.pointer_x < bounds.width ? state.pointer_x + 3.0f : start;
    }
    bench.SetComplexityN(static_cast<int64_t>(n));
}
BENCHMARK(BM_ViewAndLayout)->Arg(10)->Arg(200)->Complexity(benchmark::oN);

// A whole frame as the window draws it: view, layout with pango, clear and
// paint, with PNG, SVG and pixel icons decoded by an earlier frame.
void BM_PaintFrame(benchmark::State& bench) {
    const std::string icons_dir = std::string(FIXTURES_DIR) + "/icons/";
    std::vector<ui::IconImage> icons;
    for (int i = 0; i < 10; ++i) {
        if (i % 3 == 0)
            icons.push_back(ui::IconImage::from_path(icons_dir + "red.png"));
        else if (i % 3 == 1)
            icons.push_back(ui::IconImage::from_path(icons_dir + "blue.svg"));
        else
            icons.push_back(square_icon(48, static_cast<uint8_t>(20 * i)));
    }
    const dock::DockState state = hovered_dock(std::move(icons));
    const float width = window_width(state);
    const float height = window_height(state);
    cairo_surface_t* surface = cairo_image_surface_create(
        CAIRO_FORMAT_ARGB32, static_cast<int>(width), static_cast<int>(height));
    cairo_t* cr = cairo_create(surface);
    const ui::Color background = dock::theme(state).palette.background;
    paint::render(cr, dock::view(state), width, height, background);
    for (auto _ : bench) {
        paint::render(cr, dock::view(state), width, height, background);
        cairo_surface_flush(surface);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
BENCHMARK(BM_PaintFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

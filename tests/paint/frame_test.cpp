// The kept frame: painting only what changed must leave exactly the pixels a
// full repaint of the same state gives, and report every pixel it changed.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dock/geometry.hpp"
#include "dock/state.hpp"
#include "dock/theme.hpp"
#include "dock/view.hpp"
#include "full_hd.hpp"
#include "paint/render.hpp"

namespace {

namespace fs = std::filesystem;

// Feeds pointer events to a dock state and checks the picture a long-lived paint::Frame keeps
// against independent references. The state from six_items() fixes the window size, dock::update()
// changes the state, and its view goes to the frame and, in the sweeps, also to a FullRepaint of
// the same size. The surfaces are then read pixel by pixel. Regions are in logical pixels while
// surfaces are in device pixels, so the helpers multiply or divide by the scale to get from one to
// the other. The surface and the opaque region are read after paint(), as they describe the frame
// last painted.
const fs::path kIcons = fs::path(FIXTURES_DIR) / "icons";

// An icon of opaque colour with a transparent border, as many icons are.
ui::IconImage framed_icon(uint32_t side, uint8_t shade) {
    ui::Pixels pixels{side, side, {}};
    for (uint32_t y = 0; y < side; ++y) {
        for (uint32_t x = 0; x < side; ++x) {
            // Adding 4 on the left rather than subtracting it from side keeps the unsigned
            // arithmetic from wrapping for a side below 4. With side 32, columns and rows 4 to 27
            // are opaque.
            const bool inside = x >= 4 && y >= 4 && x + 4 < side && y + 4 < side;
            // The border keeps its colour and has alpha 0, so it is told from the inside by alpha
            // alone.
            pixels.rgba.insert(pixels.rgba.end(), {shade, 90, 200, uint8_t(inside ? 255 : 0)});
        }
    }
    return ui::IconImage::from_pixels(std::move(pixels));
}

// Six items with PNG, SVG and pixel icons, 48 px, magnified up to 1.75.
dock::DockState six_items() {
    std::vector<catalogue::DockItem> items;
    const ui::IconImage icons[] = {
        ui::IconImage::from_path((kIcons / "red.png").string()),
        ui::IconImage::from_path((kIcons / "blue.svg").string()),
        framed_icon(48, 30),
        ui::IconImage::from_path((kIcons / "yellow.xpm").string()),
        framed_icon(32, 200),
        ui::IconImage::from_path((kIcons / "green.svgz").string()),
    };
    for (size_t i = 0; i < std::size(icons); ++i) {
        items.push_back({"Application " + std::to_string(i), "app", icons[i]});
    }
    // The items are moved out of the local vector, which is not used after this.
    return dock::initial_state(std::move(items), 48, 1.75f, true);
}

struct Size {
    int width;
    int height;
};

// The state's geometry must yield a window on the test screen, since the result is dereferenced.
// The size is in logical pixels.
Size window_size(const dock::DockState& state) {
    const auto rect = test::full_hd_window(dock::geometry(state));
    return {rect->width, rect->height};
}

// A repaint of the whole state from scratch, at the frame's scale.
struct FullRepaint {
    // The surface has size times scale device pixels, and the device scale lets paint() draw in
    // logical units: at scale 2 a 300 x 150 window gets 600 x 300 pixels.
    FullRepaint(Size size, int scale)
        : surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size.width * scale,
                                             size.height * scale)) {
        cairo_surface_set_device_scale(surface, scale, scale);
        cairo_t* cr = cairo_create(surface);
        // Whatever was there before must not show.
        cairo_set_source_rgba(cr, 1, 0, 0, 1);
        // Opaque red covers the surface once, before the first paint(). A pixel that render() left
        // alone would stay red and fail the comparison, even where the dock should be transparent.
        // Later paints go over the previous state's picture instead.
        cairo_paint(cr);
        cairo_destroy(cr);
    }
    ~FullRepaint() { cairo_surface_destroy(surface); }
    // The surface is released in the destructor, so a copy would release it a second time.
    FullRepaint(const FullRepaint&) = delete;
    FullRepaint& operator=(const FullRepaint&) = delete;

    void paint(const dock::DockState& state, Size size) {
        cairo_t* cr = cairo_create(surface);
        paint::render(cr, dock::view(state), static_cast<float>(size.width),
                      static_cast<float>(size.height), dock::theme(state).palette.background);
        cairo_destroy(cr);
        // Cairo requires a flush before the pixel memory is read directly, as pixel() does.
        cairo_surface_flush(surface);
    }

    cairo_surface_t* surface;
};

// Takes device coordinates, which must lie inside the surface. Rows are stepped by the stride,
// which may be longer than width * 4, and memcpy reads the four bytes without aliasing a char
// buffer as uint32_t. In ARGB32 the alpha is in the top eight bits of the value.
uint32_t pixel(cairo_surface_t* surface, int x, int y) {
    const unsigned char* row =
        cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
    uint32_t value;
    std::memcpy(&value, row + x * 4, 4);
    return value;
}

// Right and bottom edges are exclusive: a rectangle at x 10 of width 5 holds columns 10 to 14. An
// empty region holds nothing.
bool in_region(const paint::PixelRegion& region, int x, int y) {
    for (const ui::PixelRect& r : region) {
        if (x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height) return true;
    }
    return false;
}

// Whether a logical pixel counts as shown: one of its device pixels is at
// least half opaque.
bool opaque_at(cairo_surface_t* surface, int x, int y, int scale) {
    for (int dy = 0; dy < scale; ++dy) {
        for (int dx = 0; dx < scale; ++dx) {
            // An alpha of 128 counts and 127 does not. At scale 2, logical pixel (3, 5) looks at
            // device columns 6 and 7 in rows 10 and 11.
            if ((pixel(surface, x * scale + dx, y * scale + dy) >> 24) >= 0x80) return true;
        }
    }
    return false;
}

// Drives a frame through a sweep of pointer movements and checks after each
// paint that the frame equals a full repaint of the state, that every pixel
// that differs from the previous frame is in the region reported, and that
// the opaque region is that of the pixels.
void sweep_and_compare(int scale) {
    // The ASSERT macros return from this function at the first mismatch, which is why it returns
    // void; the frame number in the message tells which step failed.
    dock::DockState state = six_items();
    const Size size = window_size(state);
    paint::Frame frame(size.width, size.height, scale);
    FullRepaint full(size, scale);
    // Holds the previous frame's device pixels. The zeros it starts with are not compared, because
    // step 0 has no previous frame and only fills it.
    std::vector<uint32_t> before(static_cast<size_t>(size.width * scale * size.height * scale));
    const int pixels_wide = size.width * scale;
    const int pixels_high = size.height * scale;

    std::vector<ui::Event> events;
    const float y = static_cast<float>(size.height) - 40.0f;
    // The sweep starts and ends 10 pixels outside the window, so entering and leaving at both
    // sides are painted too.
    for (int x = -10; x <= size.width + 10; x += 3) events.push_back(ui::PointerMoved{float(x), y});
    // Across the label's band, then back along the row and out.
    events.push_back(ui::PointerMoved{static_cast<float>(size.width) / 2, 5.0f});
    for (int x = size.width; x >= 0; x -= 7) events.push_back(ui::PointerMoved{float(x), y});
    events.push_back(ui::PointerLeft{});
    // Coming back at the middle after leaving makes one large jump, unlike the small steps of the
    // sweep.
    events.push_back(ui::PointerMoved{static_cast<float>(size.width) / 2, y});

    int frames = 0;
    // Step 0 paints the initial state without an event and step n applies events[n - 1], hence the
    // inclusive bound and one frame more than there are events.
    for (size_t step = 0; step <= events.size(); ++step) {
        if (step > 0) dock::update(state, dock::Event{events[step - 1]});
        const paint::PixelRegion changed =
            frame.paint(dock::view(state), dock::theme(state).palette.background);
        full.paint(state, size);
        ++frames;
        cairo_surface_t* kept = frame.surface();
        // The opaque region follows the pixels.
        const paint::PixelRegion opaque = frame.opaque_region();
        // Marking the rectangles in a grid once per frame makes each check below a single lookup
        // instead of a search through the region. The rectangles must lie inside the window, as
        // they index the grid directly.
        std::vector<bool> in_opaque(static_cast<size_t>(size.width * size.height));
        for (const ui::PixelRect& r : opaque) {
            for (int ly = r.y; ly < r.y + r.height; ++ly) {
                for (int lx = r.x; lx < r.x + r.width; ++lx) {
                    in_opaque[static_cast<size_t>(ly * size.width + lx)] = true;
                }
            }
        }
        for (int ly = 0; ly < size.height; ++ly) {
            for (int lx = 0; lx < size.width; ++lx) {
                ASSERT_EQ(in_opaque[static_cast<size_t>(ly * size.width + lx)],
                          opaque_at(kept, lx, ly, scale))
                    << "frame " << frames << ": the opaque region is wrong at (" << lx << ", " << ly
                    << ")";
            }
        }
        for (int py = 0; py < pixels_high; ++py) {
            for (int px = 0; px < pixels_wide; ++px) {
                const uint32_t now = pixel(kept, px, py);
                ASSERT_EQ(now, pixel(full.surface, px, py))
                    << "frame " << frames << " differs from a full repaint at device pixel (" << px
                    << ", " << py << ")";
                uint32_t& old = before[static_cast<size_t>(py * pixels_wide + px)];
                // Only changed pixels must be in the region; it may also cover pixels that stayed
                // the same. Device pixel (7, 10) at scale 2 is looked up as logical (3, 5).
                if (step > 0 && now != old) {
                    ASSERT_TRUE(in_region(changed, px / scale, py / scale))
                        << "frame " << frames << " changed pixel (" << px << ", " << py
                        << ") outside the region it reported";
                }
                // Stored after the check, so the next step compares with this frame and not with
                // the first one.
                old = now;
            }
        }
    }
}

TEST(Frame, EveryFrameOfASweepEqualsAFullRepaint) {
    sweep_and_compare(1);
}

// Four device pixels share a logical one here, so a region rounded too tightly would leave out a
// changed pixel.
TEST(Frame, EveryFrameOfASweepEqualsAFullRepaintAtScale2) {
    sweep_and_compare(2);
}

TEST(Frame, FirstPaintCoversTheWindowAndAnUnchangedViewPaintsNothing) {
    dock::DockState state = six_items();
    const Size size = window_size(state);
    paint::Frame frame(size.width, size.height);
    const ui::Color background = dock::theme(state).palette.background;
    EXPECT_EQ(frame.paint(dock::view(state), background),
              (paint::PixelRegion{{0, 0, size.width, size.height}}));
    // The same state again: nothing differs from the kept picture, so the region is empty.
    EXPECT_TRUE(frame.paint(dock::view(state), background).empty());

    // Movements that change no scale and no hover: outside the reach of
    // magnification, and along the same column.
    const float y = static_cast<float>(size.height) - 40.0f;
    dock::update(state, dock::Event{ui::PointerMoved{static_cast<float>(size.width) / 2, y}});
    // This move has to change the picture; otherwise the empty region expected after the next one
    // would prove little.
    EXPECT_FALSE(frame.paint(dock::view(state), background).empty());
    dock::update(state, dock::Event{ui::PointerMoved{static_cast<float>(size.width) / 2, y - 5}});
    EXPECT_TRUE(frame.paint(dock::view(state), background).empty());

    // Another background repaints everything.
    EXPECT_EQ(frame.paint(dock::view(state), {0.0f, 0.0f, 0.0f, 0.5f}),
              (paint::PixelRegion{{0, 0, size.width, size.height}}));
}

TEST(Frame, AnotherHoveredItemRepaintsTheLabelOnly) {
    dock::DockState state = six_items();
    // Without magnification the icons keep their size as the pointer moves along the row, which
    // leaves the label as the only thing to change.
    state.magnification = false;
    const Size size = window_size(state);
    paint::Frame frame(size.width, size.height);
    const ui::Color background = dock::theme(state).palette.background;
    const float y = static_cast<float>(size.height) - 40.0f;
    const float first_icon = state.margin + 14.0f + 24.0f;
    dock::update(state, dock::Event{ui::PointerMoved{first_icon, y}});
    // Brings the first item's label into the kept frame, so that the next paint reports just the
    // step from one hovered item to the other.
    frame.paint(dock::view(state), background);
    ASSERT_EQ(dock::hovered_index(state), 0u);

    dock::update(state, dock::Event{ui::PointerMoved{first_icon + 54.0f, y}});
    // Confirms that the pointer really reached the second item before the repaint is judged.
    ASSERT_EQ(dock::hovered_index(state), 1u);
    const paint::PixelRegion changed = frame.paint(dock::view(state), background);
    // The loop below would pass on an empty region without checking anything. Its bound compares
    // exclusive bottom edges, so a rectangle may end right where the panel begins.
    ASSERT_FALSE(changed.empty());
    // The panel (100 high with 48 px icons at 1.75) is the window's bottom.
    for (const ui::PixelRect& r : changed) EXPECT_LE(r.y + r.height, size.height - 100);
}

TEST(Frame, OpaqueRegionIsExactlyThePixelsAtLeastHalfOpaque) {
    for (const int scale : {1, 2}) {
        dock::DockState state = six_items();
        const Size size = window_size(state);
        paint::Frame frame(size.width, size.height, scale);
        const float y = static_cast<float>(size.height) - 40.0f;
        dock::update(state, dock::Event{ui::PointerMoved{static_cast<float>(size.width) / 3, y}});
        frame.paint(dock::view(state), dock::theme(state).palette.background);

        const paint::PixelRegion region = frame.opaque_region();
        // Makes sure there is something opaque to compare; with no region and no opaque pixel the
        // loops would agree on nothing.
        ASSERT_FALSE(region.empty());
        for (int py = 0; py < size.height; ++py) {
            for (int px = 0; px < size.width; ++px) {
                ASSERT_EQ(in_region(region, px, py), opaque_at(frame.surface(), px, py, scale))
                    << "scale " << scale << " at (" << px << ", " << py << ")";
            }
        }
        // Rectangles do not overlap.
        for (size_t i = 0; i < region.size(); ++i) {
            // Overlap needs its own check because in_region() stops at the first rectangle that
            // matches. Starting at i + 1 takes each pair once.
            for (size_t j = i + 1; j < region.size(); ++j) {
                const ui::PixelRect& a = region[i];
                const ui::PixelRect& b = region[j];
                // Touching edges count as apart: with exclusive ends, x 0 of width 10 and x 10
                // share no column.
                const bool apart = a.x + a.width <= b.x || b.x + b.width <= a.x ||
                                   a.y + a.height <= b.y || b.y + b.height <= a.y;
                ASSERT_TRUE(apart) << "rectangles " << i << " and " << j << " overlap";
            }
        }
    }
}

}  // namespace

#pragma once

#include <cairo.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "ui/element.hpp"
#include "ui/layout.hpp"
#include "ui/style.hpp"

namespace paint {

// Paints one frame: clears the area (0, 0, width, height) to background,
// replacing whatever was there, lays the tree out in it with text shaped by
// pango, and draws it. Works on any cairo context; decoded images are kept
// with the images themselves, so later frames decode nothing.
void render(cairo_t* cr, const ui::Element& root, float width, float height, ui::Color background);

// The boxes render draws for the tree, with text measured as render
// measures it on cr.
std::vector<ui::Placed> layout_on(cairo_t* cr, const ui::Element& root, float width, float height);

// A text measured as render measures it, for sizing a window before
// anything is drawn in it.
ui::TextMetrics measure_text(const ui::Text& text, float max_width);

// The characters render shows of a text fitted to width on cr, line after
// line, with "…" where text that loses its middle leaves some out.
std::string shown_text(cairo_t* cr, const ui::Text& text, float width);

// Rectangles that do not overlap; empty when nothing is in it.
using PixelRegion = std::vector<ui::PixelRect>;

struct RegionDeleter {
    void operator()(cairo_region_t* region) const { cairo_region_destroy(region); }
};
using RegionPtr = std::unique_ptr<cairo_region_t, RegionDeleter>;

// The same pixels as a cairo region.
RegionPtr cairo_region_of(const PixelRegion& pixels);

// A window's picture kept between frames, in memory (premultiplied ARGB32,
// scale pixels on each side of a logical pixel). Each paint redraws only the pixels whose
// drawing changed since the previous one and says which they are, so a
// window system is handed just those. Every paint leaves the picture exactly
// as render would paint the same tree from scratch.
class Frame {
  public:
    // The picture's pixels are kept in pixels when given: zeroed memory of
    // stride(width, scale) bytes per row, height * scale rows, that outlives
    // the frame.
    Frame(int width, int height, int scale = 1, unsigned char* pixels = nullptr);
    static int stride(int width, int scale);
    ~Frame();
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;

    // Lays the tree out and redraws what changed; the logical pixels
    // redrawn, empty when the picture is the same as before. The first
    // paint redraws all.
    PixelRegion paint(const ui::Element& root, ui::Color background);

    cairo_surface_t* surface() const;
    int width() const;
    int height() const;
    int scale() const;

    // The logical pixels with a pixel at least half opaque: what a window
    // that cannot be see-through shows, and where it takes the pointer.
    // Kept up to date by each paint, from the pixels it changed.
    PixelRegion opaque_region() const;

  private:
    void update_opaque(const PixelRegion& changed);
    RegionPtr opaque_in(const PixelRegion& area) const;
    void repaint(const PixelRegion& region, ui::Color background);
    // The tiles of the repainted region whose pixels differ from before.
    PixelRegion changed_tiles(const PixelRegion& repainted) const;

    struct State;
    std::unique_ptr<State> state_;
};

// Text is laid out and drawn up to its first this many bytes, or, when it
// loses its middle, its first and last half as many joined by "…". The
// hover label shows a name of a few words; a name of megabytes (a dock.toml
// can hold one) would otherwise be shaped whole at every pointer movement
// and stall the dock for seconds per frame.
inline constexpr size_t kMaxShapedTextBytes = 4096;

// Text that sets no colour and sits in no container that sets one.
inline constexpr ui::Color kDefaultTextColor{1.0f, 1.0f, 1.0f, 1.0f};

}  // namespace paint

#pragma once

#include <cairo.h>

#include <memory>

#include "ui/image.hpp"

namespace paint {

struct SurfaceDeleter {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

// An image ready to draw: premultiplied ARGB32 pixels, or no surface when
// the image could not be decoded (it is then not tried again).
struct DecodedImage {
    SurfacePtr surface;
    int width = 0;
    int height = 0;
    // A vector image rasterised at this many pixels on its longer side.
    bool scalable = false;
    int rasterised_at = 0;
};

// The image decoded for drawing at up to size device pixels on its longer
// side. Decodes on the first call and keeps the result in the image's
// shared slot; later calls return it without reading anything. A vector
// image is rasterised at size; only a later request for a larger size
// rasterises it again. A raster image larger than size is scaled down once.
// Only regular files within the bounds below are read; anything else
// decodes to no surface, and the renderer draws the image's fallback, if it
// has one, in its place.
const DecodedImage& decode(const ui::IconImage& image, int size);

// The largest side the renderer decodes to, in device pixels; larger
// requests are drawn scaled up from this.
inline constexpr int kMaxDecodedSize = 2048;

// Raster files are decoded whole before they are scaled down, so one with
// more pixels on a side than this is not decoded at all:
// a 16384 x 16384 PNG of a few kilobytes would otherwise take a gigabyte.
// At this bound a decode holds at most 64 MiB for a moment.
inline constexpr int kMaxRasterSide = 4096;

// Image files larger than this are not read: no icon comes near it, and some
// loaders read a whole file before they can tell its size.
inline constexpr long kMaxImageFileBytes = 16 * 1024 * 1024;

}  // namespace paint

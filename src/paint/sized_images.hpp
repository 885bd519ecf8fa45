#pragma once

#include <cairo.h>

#include <cstddef>

#include "paint/image_decode.hpp"

namespace paint {

// The decoded image at exactly width × height pixels, to be drawn one to
// one: made once from the decoded pixels and kept among the most recently
// drawn sizes, so that a magnified row composites its icons instead of
// resampling them in every frame. The decoded image's own size is the
// decoded surface. Nothing for a size larger than a quarter of what the
// kept sizes may hold: such an image is drawn scaled as it is. Used on the
// interface thread only.
SurfacePtr sized_image(const DecodedImage& decoded, int width, int height);

// What the kept sizes hold in all, in bytes of pixels, never more than
// kSizedImageBytes: the least recently drawn go first.
size_t sized_image_bytes();
inline constexpr size_t kSizedImageBytes = 2 * 1024 * 1024;

}  // namespace paint

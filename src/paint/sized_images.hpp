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

// What the kept sizes take in all, in bytes of pixels and of what each
// image keeps beside them, never more than kSizedImageBytes: the least
// recently drawn go first. With the memory the allocator keeps around
// what was freed, a full cache costs the dock under 2 MiB.
size_t sized_image_bytes();
inline constexpr size_t kSizedImageBytes = 1536 * 1024;

}  // namespace paint

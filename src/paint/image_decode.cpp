#include "paint/image_decode.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <limits>

namespace paint {

namespace {

struct PixbufDeleter {
    void operator()(GdkPixbuf* pixbuf) const { g_object_unref(pixbuf); }
};
using PixbufPtr = std::unique_ptr<GdkPixbuf, PixbufDeleter>;

uint8_t premultiply(uint8_t channel, uint8_t alpha) {
    return static_cast<uint8_t>((channel * alpha + 127) / 255);
}

// Cairo wants premultiplied ARGB in native-endian 32-bit words.
SurfacePtr surface_from_rgba(const uint8_t* data, int width, int height, size_t row_stride,
                             int channels) {
    if (width <= 0 || height <= 0) return nullptr;
    SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
    cairo_surface_flush(surface.get());
    uint8_t* out = cairo_image_surface_get_data(surface.get());
    const int out_stride = cairo_image_surface_get_stride(surface.get());
    for (int y = 0; y < height; ++y) {
        const uint8_t* in = data + row_stride * static_cast<size_t>(y);
        auto* row = reinterpret_cast<uint32_t*>(out + static_cast<size_t>(out_stride) * y);
        for (int x = 0; x < width; ++x, in += channels) {
            const uint8_t a = channels == 4 ? in[3] : 255;
            row[x] = uint32_t{a} << 24 | uint32_t{premultiply(in[0], a)} << 16 |
                     uint32_t{premultiply(in[1], a)} << 8 | premultiply(in[2], a);
        }
    }
    cairo_surface_mark_dirty(surface.get());
    return surface;
}

DecodedImage from_pixbuf(PixbufPtr pixbuf) {
    DecodedImage decoded;
    if (!pixbuf || gdk_pixbuf_get_bits_per_sample(pixbuf.get()) != 8) return decoded;
    const int channels = gdk_pixbuf_get_n_channels(pixbuf.get());
    if (channels != 3 && channels != 4) return decoded;
    decoded.width = gdk_pixbuf_get_width(pixbuf.get());
    decoded.height = gdk_pixbuf_get_height(pixbuf.get());
    decoded.surface =
        surface_from_rgba(gdk_pixbuf_read_pixels(pixbuf.get()), decoded.width, decoded.height,
                          gdk_pixbuf_get_rowstride(pixbuf.get()), channels);
    return decoded;
}

// A raster larger than it is ever drawn is scaled down once with an area
// filter, so that every frame samples it nearly one to one.
PixbufPtr fit_raster(PixbufPtr pixbuf, int size) {
    const int width = gdk_pixbuf_get_width(pixbuf.get());
    const int height = gdk_pixbuf_get_height(pixbuf.get());
    if (std::max(width, height) <= size) return pixbuf;
    const double scale = static_cast<double>(size) / std::max(width, height);
    const int w = std::max(1, static_cast<int>(width * scale + 0.5));
    const int h = std::max(1, static_cast<int>(height * scale + 0.5));
    PixbufPtr scaled(gdk_pixbuf_scale_simple(pixbuf.get(), w, h, GDK_INTERP_BILINEAR));
    return scaled ? std::move(scaled) : std::move(pixbuf);
}

// A FIFO would hold the loader's open until a writer appears, and a device
// could be read without end; only a regular file of sensible size is read.
bool readable_image_file(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           info.st_size <= kMaxImageFileBytes;
}

// Reads the file with gdk-pixbuf's own file loaders: a plain read, no GIO
// virtual file system. The size in the file's header is checked before any
// pixel is decoded.
DecodedImage decode_file(const std::string& path, int size) {
    if (!readable_image_file(path)) return {};
    int width = 0;
    int height = 0;
    GdkPixbufFormat* format = gdk_pixbuf_get_file_info(path.c_str(), &width, &height);
    if (!format) return {};
    const bool scalable = gdk_pixbuf_format_is_scalable(format);
    if (!scalable &&
        !(width > 0 && height > 0 && width <= kMaxRasterSide && height <= kMaxRasterSide)) {
        return {};
    }
    GError* error = nullptr;
    DecodedImage decoded;
    if (scalable) {
        decoded = from_pixbuf(
            PixbufPtr(gdk_pixbuf_new_from_file_at_scale(path.c_str(), size, size, TRUE, &error)));
        decoded.scalable = true;
        decoded.rasterised_at = size;
    } else {
        PixbufPtr pixbuf(gdk_pixbuf_new_from_file(path.c_str(), &error));
        if (pixbuf) decoded = from_pixbuf(fit_raster(std::move(pixbuf), size));
    }
    if (error) g_error_free(error);
    if (!decoded.surface) decoded = {};
    return decoded;
}

DecodedImage decode_pixels(const ui::Pixels& pixels) {
    const uint64_t bytes = uint64_t{pixels.width} * pixels.height * 4;
    constexpr uint32_t limit = std::numeric_limits<int>::max();
    if (pixels.width == 0 || pixels.height == 0 || pixels.width > limit || pixels.height > limit ||
        pixels.rgba.size() < bytes) {
        return {};
    }
    DecodedImage decoded;
    decoded.width = static_cast<int>(pixels.width);
    decoded.height = static_cast<int>(pixels.height);
    decoded.surface = surface_from_rgba(pixels.rgba.data(), decoded.width, decoded.height,
                                        size_t{pixels.width} * 4, 4);
    if (!decoded.surface) decoded = {};
    return decoded;
}

}  // namespace

const DecodedImage& decode(const ui::IconImage& image, int size) {
    size = std::clamp(size, 1, kMaxDecodedSize);
    std::shared_ptr<const DecodedImage>& slot = image.decoded();
    if (slot && !(slot->scalable && slot->rasterised_at < size)) return *slot;

    if (const std::string* path = image.path()) {
        DecodedImage decoded = decode_file(*path, size);
        if (!decoded.surface && slot) {
            // The larger rasterisation failed (the file may be gone): keep
            // drawing the smaller one rather than nothing, and stop asking.
            decoded.surface.reset(cairo_surface_reference(slot->surface.get()));
            decoded.width = slot->width;
            decoded.height = slot->height;
            decoded.scalable = true;
            decoded.rasterised_at = size;
        }
        slot = std::make_shared<const DecodedImage>(std::move(decoded));
    } else if (const ui::Pixels* pixels = image.pixels()) {
        slot = std::make_shared<const DecodedImage>(decode_pixels(*pixels));
    } else {
        slot = std::make_shared<const DecodedImage>();
    }
    return *slot;
}

}  // namespace paint

#include "paint/sized_images.hpp"

#include <cstdint>
#include <functional>
#include <list>
#include <unordered_map>

namespace paint {

namespace {

struct Key {
    const cairo_surface_t* source;
    int width;
    int height;
    friend bool operator==(const Key&, const Key&) = default;
};

struct KeyHash {
    size_t operator()(const Key& key) const {
        const size_t h = std::hash<const void*>()(key.source);
        return h ^ (static_cast<size_t>(key.width) * 0x9E3779B1u + static_cast<size_t>(key.height));
    }
};

struct Kept {
    Key key;
    // Held, so that no other image takes the source's address while a size
    // made from it is kept.
    SurfacePtr source;
    SurfacePtr sized;
    size_t bytes;
};

// The most recently drawn first.
struct Cache {
    std::list<Kept> kept;
    std::unordered_map<Key, std::list<Kept>::iterator, KeyHash> index;
    size_t bytes = 0;
};

Cache& cache() {
    static Cache instance;
    return instance;
}

SurfacePtr reference(cairo_surface_t* surface) {
    return SurfacePtr(cairo_surface_reference(surface));
}

// Scaled bilinearly from an image at most twice as large, as icons are
// from the size they are decoded at, else with cairo's good filter, which
// averages all the pixels a much smaller image takes in and costs several
// times as much; the edges are padded, so that they stay crisp.
SurfacePtr scaled(const DecodedImage& decoded, int width, int height) {
    SurfacePtr sized(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    cairo_t* cr = cairo_create(sized.get());
    cairo_scale(cr, static_cast<double>(width) / decoded.width,
                static_cast<double>(height) / decoded.height);
    cairo_set_source_surface(cr, decoded.surface.get(), 0, 0);
    cairo_pattern_t* pattern = cairo_get_source(cr);
    const bool much_smaller = decoded.width > 2 * width || decoded.height > 2 * height;
    cairo_pattern_set_filter(pattern, much_smaller ? CAIRO_FILTER_GOOD : CAIRO_FILTER_BILINEAR);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(sized.get());
    return sized;
}

}  // namespace

SurfacePtr sized_image(const DecodedImage& decoded, int width, int height) {
    cairo_surface_t* source = decoded.surface.get();
    if (width == decoded.width && height == decoded.height) return reference(source);

    Cache& kept = cache();
    const Key key{source, width, height};
    if (const auto found = kept.index.find(key); found != kept.index.end()) {
        kept.kept.splice(kept.kept.begin(), kept.kept, found->second);
        return reference(found->second->sized.get());
    }
    if (width <= 0 || height <= 0) return nullptr;
    // ARGB32 rows need no padding; cairo and pixman keep about this much
    // beside an image's pixels.
    constexpr uint64_t kImageRecord = 1024;
    const uint64_t bytes =
        uint64_t{4} * static_cast<uint64_t>(width) * static_cast<uint64_t>(height) + kImageRecord;
    if (bytes > kSizedImageBytes / 4) return nullptr;
    SurfacePtr sized = scaled(decoded, width, height);
    while (kept.bytes + bytes > kSizedImageBytes) {
        const Kept& oldest = kept.kept.back();
        kept.bytes -= oldest.bytes;
        kept.index.erase(oldest.key);
        kept.kept.pop_back();
    }
    kept.kept.push_front({key, reference(source), reference(sized.get()), bytes});
    kept.index.emplace(key, kept.kept.begin());
    kept.bytes += bytes;
    return sized;
}

size_t sized_image_bytes() {
    return cache().bytes;
}

}  // namespace paint

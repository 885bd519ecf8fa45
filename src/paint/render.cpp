#include "paint/render.hpp"

#include <pango/pangocairo.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "base/overloaded.hpp"
#include "base/text.hpp"
#include "paint/image_decode.hpp"
#include "paint/sized_images.hpp"

namespace paint {

namespace {

struct GObjectDeleter {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using LayoutPtr = std::unique_ptr<PangoLayout, GObjectDeleter>;

void set_source(cairo_t* cr, ui::Color color) {
    cairo_set_source_rgba(cr, color.r, color.g, color.b, color.a);
}

constexpr std::string_view kEllipsis = "\u2026";

// The text up to kMaxShapedTextBytes. One that loses its middle keeps its
// start and its end, joined as pango would join them; the result is short
// enough to come out unchanged when taken again.
std::string shaped_part(const ui::Text& text) {
    const std::string_view content = text.content;
    if (text.overflow == ui::Overflow::wrap || content.size() <= kMaxShapedTextBytes) {
        return std::string(base::utf8_prefix(content, kMaxShapedTextBytes));
    }
    constexpr size_t kHalf = (kMaxShapedTextBytes - kEllipsis.size()) / 2;
    std::string part(base::utf8_prefix(content, kHalf));
    part += kEllipsis;
    part += base::utf8_suffix(content, kHalf);
    return part;
}

// Shapes text with pango for one frame. Metrics are unhinted and glyph
// positions fractional, so a text measures the same during layout and
// drawing on any target, and it is drawn smooth (grayscale antialiasing, which
// also suits a translucent window).
class TextShaper {
  public:
    explicit TextShaper(cairo_t* cr) : context_(pango_cairo_create_context(cr)) {
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        pango_cairo_context_set_font_options(context_.get(), options);
        cairo_font_options_destroy(options);
        pango_context_set_round_glyph_positions(context_.get(), FALSE);
    }

    ui::TextMetrics measure(const ui::Text& text, float max_width) const {
        PangoLayout* layout = shape(text, max_width);
        PangoRectangle logical;
        pango_layout_get_extents(layout, nullptr, &logical);
        return {static_cast<float>(logical.width) / PANGO_SCALE,
                pango_layout_get_line_count(layout)};
    }

    // The characters shown, line after line, with an ellipsis in place of
    // those it stands for.
    std::string shown(const ui::Text& text, float max_width) const {
        PangoLayout* layout = shape(text, max_width);
        const char* all = pango_layout_get_text(layout);
        std::string result;
        for (GSList* line = pango_layout_get_lines_readonly(layout); line; line = line->next) {
            for (GSList* run = static_cast<PangoLayoutLine*>(line->data)->runs; run;
                 run = run->next) {
                const PangoItem* item = static_cast<PangoLayoutRun*>(run->data)->item;
                if (item->analysis.flags & PANGO_ANALYSIS_FLAG_IS_ELLIPSIS) {
                    result += kEllipsis;
                } else {
                    result.append(all + item->offset, static_cast<size_t>(item->length));
                }
            }
        }
        return result;
    }

    // Each line gets a box of size * line_height with the font's own line
    // centred in it, the way line heights are usually applied to text.
    void draw(cairo_t* cr, const ui::Text& text, ui::Rect box, float wrap_width,
              ui::Color color) const {
        PangoLayout* layout = shape(text, wrap_width);
        const double line_height = static_cast<double>(text.size) * text.line_height;
        cairo_save(cr);
        cairo_rectangle(cr, box.x, box.y, box.width, box.height);
        cairo_clip(cr);
        set_source(cr, color);
        PangoLayoutIter* iter = pango_layout_get_iter(layout);
        int index = 0;
        do {
            PangoRectangle logical;
            pango_layout_iter_get_line_extents(iter, nullptr, &logical);
            const double ascent =
                static_cast<double>(pango_layout_iter_get_baseline(iter) - logical.y) / PANGO_SCALE;
            const double leading =
                (line_height - static_cast<double>(logical.height) / PANGO_SCALE) / 2;
            cairo_move_to(cr, box.x + static_cast<double>(logical.x) / PANGO_SCALE,
                          box.y + index * line_height + leading + ascent);
            pango_cairo_show_layout_line(cr, pango_layout_iter_get_line_readonly(iter));
            ++index;
        } while (pango_layout_iter_next_line(iter));
        pango_layout_iter_free(iter);
        cairo_restore(cr);
    }

  private:
    // A text shaped at one size and width, kept for the frames that show it
    // again: the hover label is measured and drawn in every frame, and
    // changes only when another item is hovered.
    struct Shaped {
        std::string content;
        float size;
        int width;
        ui::Overflow overflow;
        LayoutPtr layout;
    };
    static constexpr size_t kKeptShapes = 4;

    // The shaped text, owned by the shaper until kKeptShapes other texts
    // have been shaped after it.
    PangoLayout* shape(const ui::Text& text, float max_width) const {
        std::string content = shaped_part(text);
        const double pango_width = static_cast<double>(max_width) * PANGO_SCALE;
        const int width = pango_width < INT_MAX ? std::max(0, static_cast<int>(pango_width)) : -1;
        for (const Shaped& kept : shapes_) {
            if (kept.size == text.size && kept.width == width && kept.overflow == text.overflow &&
                kept.content == content) {
                return kept.layout.get();
            }
        }
        if (shapes_.size() == kKeptShapes) shapes_.erase(shapes_.begin());
        LayoutPtr layout = shape(content, text.size, width, text.overflow);
        shapes_.push_back({std::move(content), text.size, width, text.overflow, std::move(layout)});
        return shapes_.back().layout.get();
    }

    // The default sans-serif face at normal weight, stretch and style.
    LayoutPtr shape(std::string_view content, float text_size, int width,
                    ui::Overflow overflow) const {
        LayoutPtr layout(pango_layout_new(context_.get()));
        PangoFontDescription* font = pango_font_description_new();
        pango_font_description_set_family_static(font, "sans-serif");
        pango_font_description_set_weight(font, PANGO_WEIGHT_NORMAL);
        pango_font_description_set_stretch(font, PANGO_STRETCH_NORMAL);
        pango_font_description_set_style(font, PANGO_STYLE_NORMAL);
        const double size = text_size > 0.0f ? text_size : 0.0f;
        pango_font_description_set_absolute_size(font, std::min(size, 10000.0) * PANGO_SCALE);
        pango_layout_set_font_description(layout.get(), font);
        pango_font_description_free(font);

        pango_layout_set_text(layout.get(), content.data(), static_cast<int>(content.size()));
        if (overflow == ui::Overflow::ellipsize_middle) {
            // A line break in the text shows as a mark, keeping it one line.
            pango_layout_set_single_paragraph_mode(layout.get(), TRUE);
            pango_layout_set_ellipsize(layout.get(), PANGO_ELLIPSIZE_MIDDLE);
        } else {
            pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
        }
        pango_layout_set_width(layout.get(), width);
        return layout;
    }

    std::unique_ptr<PangoContext, GObjectDeleter> context_;
    mutable std::vector<Shaped> shapes_;
};

// A whole device pixel near value, for values of any size.
int whole(double value) {
    return static_cast<int>(std::lround(std::clamp(value, -1e9, 1e9)));
}

// A rectangle with each corner rounded by its own radius.
void rounded_rectangle(cairo_t* cr, double x, double y, double w, double h,
                       const std::array<double, 4>& radius) {
    const auto [tl, tr, br, bl] = radius;
    constexpr double quarter = std::numbers::pi / 2;
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - tr, y + tr, tr, -quarter, 0);
    cairo_arc(cr, x + w - br, y + h - br, br, 0, quarter);
    cairo_arc(cr, x + bl, y + h - bl, bl, quarter, 2 * quarter);
    cairo_arc(cr, x + tl, y + tl, tl, 2 * quarter, 3 * quarter);
    cairo_close_path(cr);
}

// A container's look at one size, in device pixels: its radii, cut to half
// its shorter side, and its outline's width.
struct ContainerShape {
    std::optional<ui::Color> background;
    ui::Color border_color;
    std::array<double, 4> radius;
    double border;
    // The corner pieces' side: every pixel that is not of a straight edge
    // or the middle is within this of a corner.
    int corner;

    friend bool operator==(const ContainerShape&, const ContainerShape&) = default;
};

bool has_outline(const ui::ContainerStyle& style) {
    return style.border.width > 0.0f && style.border.color.a > 0.0f;
}

ContainerShape shape_of(const ui::ContainerStyle& style, int width, int height, double scale) {
    const double limit = std::min(width, height) * 0.5;
    ContainerShape shape{style.background, style.border.color, {}, 0.0, 0};
    double largest = 0.0;
    for (size_t i = 0; i < 4; ++i) {
        const double r = static_cast<double>(style.border.radius[i]) * scale;
        shape.radius[i] = r > 0.0 ? std::min(r, limit) : 0.0;
        largest = std::max(largest, shape.radius[i]);
    }
    if (has_outline(style)) {
        shape.border = std::min(static_cast<double>(style.border.width) * scale, limit);
    }
    shape.corner = static_cast<int>(std::ceil(std::max(largest, shape.border)));
    return shape;
}

// A container drawn once at the smallest size that holds its four corners
// and one pixel of each straight edge between them: the pieces a container
// of any larger size is put together from.
struct ContainerPicture {
    ContainerShape shape;
    int width;
    int height;
    SurfacePtr pieces;
    // The straight edges: each its row or column of the pieces repeated
    // into a tile, made as first drawn. Tiled, it fills an edge of any
    // length exactly, as a scaled source need not, and as fast as a plain
    // image.
    struct Strip {
        std::array<int, 4> from;  // x, y, width, height in pieces
        SurfacePtr tile;
    };
    std::vector<Strip> strips;

    cairo_surface_t* strip(int x, int y, int strip_width, int strip_height) {
        const std::array<int, 4> from{x, y, strip_width, strip_height};
        for (const Strip& kept : strips) {
            if (kept.from == from) return kept.tile.get();
        }
        constexpr int kTileLength = 128;
        const int tile_width = strip_width == 1 ? kTileLength : strip_width;
        const int tile_height = strip_height == 1 ? kTileLength : strip_height;
        SurfacePtr tile(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, tile_width, tile_height));
        SurfacePtr line(
            cairo_surface_create_for_rectangle(pieces.get(), x, y, strip_width, strip_height));
        cairo_t* cr = cairo_create(tile.get());
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(cr, line.get(), 0, 0);
        cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_flush(tile.get());
        strips.push_back({from, std::move(tile)});
        return strips.back().tile.get();
    }
};

// Fill, then the outline inside the bounds, following the rounded shape.
// The dock's styles cast no shadow, so a shadow is not drawn.
ContainerPicture picture_of(const ContainerShape& shape, int width, int height) {
    ContainerPicture picture{
        shape, width, height,
        SurfacePtr(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height))};
    cairo_t* cr = cairo_create(picture.pieces.get());
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY);
    if (shape.background) {
        rounded_rectangle(cr, 0, 0, width, height, shape.radius);
        set_source(cr, *shape.background);
        cairo_fill(cr);
    }
    if (shape.border > 0.0) {
        const double half = shape.border / 2;
        std::array<double, 4> inner;
        for (size_t i = 0; i < 4; ++i) inner[i] = std::max(shape.radius[i] - half, 0.0);
        rounded_rectangle(cr, half, half, width - shape.border, height - shape.border, inner);
        cairo_set_line_width(cr, shape.border);
        set_source(cr, shape.border_color);
        cairo_stroke(cr);
    }
    cairo_destroy(cr);
    cairo_surface_flush(picture.pieces.get());
    return picture;
}

// The containers drawn lately: the panel, the label, the kinds of marks.
class ContainerPictures {
  public:
    ContainerPicture& get(const ContainerShape& shape, int width, int height) {
        for (auto it = kept_.begin(); it != kept_.end(); ++it) {
            if (it->width == width && it->height == height && it->shape == shape) {
                if (it != kept_.begin()) std::rotate(kept_.begin(), it, it + 1);
                return kept_.front();
            }
        }
        if (kept_.size() == kKept) kept_.pop_back();
        kept_.insert(kept_.begin(), picture_of(shape, width, height));
        return kept_.front();
    }

  private:
    static constexpr size_t kKept = 24;
    std::vector<ContainerPicture> kept_;
};

ContainerPictures& container_pictures() {
    static ContainerPictures pictures;
    return pictures;
}

// Along one side, which pixels of a piece go where: the first corner, the
// straight part as its one pixel repeated, the last corner; or the whole
// side as it is when the piece is that size.
struct Span {
    int from;
    int length;
    int to;
    int drawn;
};

std::vector<Span> spans(int size, int piece, int corner) {
    if (piece == size) return {{0, size, 0, size}};
    return {{0, corner, 0, corner},
            {corner, 1, corner, size - 2 * corner},
            {corner + 1, corner, size - corner, corner}};
}

// The device pixels of a box, its edges rounded to the nearest.
ui::PixelRect snapped(ui::Rect box, double scale) {
    const int left = whole(box.x * scale);
    const int top = whole(box.y * scale);
    return {left, top, whole((static_cast<double>(box.x) + box.width) * scale) - left,
            whole((static_cast<double>(box.y) + box.height) * scale) - top};
}

bool draws_something(const ui::ContainerStyle& style) {
    return style.background || has_outline(style);
}

// How a container of a style is put together at a size: its shape and the
// size of its piece picture.
struct ContainerParts {
    ContainerShape shape;
    int piece_width;
    int piece_height;

    friend bool operator==(const ContainerParts&, const ContainerParts&) = default;
};

ContainerParts parts_of(const ui::ContainerStyle& style, const ui::PixelRect& at, double scale) {
    const ContainerShape shape = shape_of(style, at.width, at.height, scale);
    return {shape, std::min(at.width, 2 * shape.corner + 1),
            std::min(at.height, 2 * shape.corner + 1)};
}

// A container on whole device pixels: its corners from its piece picture,
// its edges as their row or column of it repeated, its middle as a fill of
// its background. Each part is drawn one to one, so that a part of it
// redrawn under a clip comes out as it is drawn whole, and a container that
// only grew longer differs from before only at its ends.
void draw_container(cairo_t* cr, const ui::ContainerStyle& style, const ui::PixelRect& at,
                    double scale) {
    const ContainerParts parts = parts_of(style, at, scale);
    ContainerPicture& picture =
        container_pictures().get(parts.shape, parts.piece_width, parts.piece_height);
    cairo_save(cr);
    cairo_scale(cr, 1.0 / scale, 1.0 / scale);
    for (const Span& row : spans(at.height, parts.piece_height, parts.shape.corner)) {
        for (const Span& column : spans(at.width, parts.piece_width, parts.shape.corner)) {
            const int x = at.x + column.to;
            const int y = at.y + row.to;
            const bool middle = column.length < column.drawn && row.length < row.drawn;
            const bool stretched = column.length < column.drawn || row.length < row.drawn;
            if (middle) {
                if (!style.background) continue;
                set_source(cr, *style.background);
            } else if (stretched) {
                cairo_set_source_surface(
                    cr, picture.strip(column.from, row.from, column.length, row.length), x, y);
                cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_REPEAT);
            } else {
                cairo_set_source_surface(cr, picture.pieces.get(), x - column.from, y - row.from);
            }
            cairo_rectangle(cr, x, y, column.drawn, row.drawn);
            cairo_fill(cr);
        }
    }
    cairo_restore(cr);
}

// An image as it is drawn: the image decoded (its fallback where it cannot
// be) at the size it is decoded to.
struct ImageDrawing {
    ui::IconImage image;
    int size;

    friend bool operator==(const ImageDrawing&, const ImageDrawing&) = default;
};

// The image fitted to its box, aspect kept, centred across and standing on
// the box's bottom, on whole device pixels: its sides rounded, its bottom
// and its centre across rounded to the nearest pixel edge, so that
// magnified icons sharing a bottom line share it to the pixel. Nothing when
// neither the image nor its fallback can be decoded, or nothing would show.
std::optional<std::pair<ImageDrawing, ui::PixelRect>> place_image(const ui::Image& image,
                                                                  ui::Rect box, double scale) {
    if (!(box.width > 0.0f && box.height > 0.0f)) return std::nullopt;
    double largest = std::max(box.width, box.height);
    if (image.largest_size > largest) largest = image.largest_size;
    const double pixels = std::ceil(largest * scale);
    const int size = pixels < kMaxDecodedSize ? static_cast<int>(pixels) : kMaxDecodedSize;
    ui::IconImage shown = image.image;
    const DecodedImage* decoded = &decode(shown, size);
    if (!decoded->surface) {
        const auto fallback = image.image.fallback();
        if (!fallback) return std::nullopt;
        shown = *fallback;
        decoded = &decode(shown, size);
        if (!decoded->surface) return std::nullopt;
    }
    const ui::Rect at = ui::fit_inside(box, static_cast<float>(decoded->width),
                                       static_cast<float>(decoded->height));
    const int width = whole(at.width * scale);
    const int height = whole(at.height * scale);
    if (width <= 0 || height <= 0) return std::nullopt;
    const int x = whole((at.x + at.width * 0.5) * scale - width * 0.5);
    const int y = whole((static_cast<double>(at.y) + at.height) * scale) - height;
    return std::pair{ImageDrawing{std::move(shown), size}, ui::PixelRect{x, y, width, height}};
}

// One to one from a raster of exactly the size drawn.
void draw_image(cairo_t* cr, const ImageDrawing& image, const ui::PixelRect& at, double scale) {
    const DecodedImage& decoded = decode(image.image, image.size);
    if (!decoded.surface) return;
    cairo_save(cr);
    cairo_scale(cr, 1.0 / scale, 1.0 / scale);
    if (const SurfacePtr sized = sized_image(decoded, at.width, at.height)) {
        cairo_set_source_surface(cr, sized.get(), at.x, at.y);
    } else {
        // Too large to keep: scaled as it is drawn.
        cairo_set_source_surface(cr, decoded.surface.get(), 0, 0);
        cairo_matrix_t matrix;
        cairo_matrix_init_scale(&matrix, static_cast<double>(decoded.width) / at.width,
                                static_cast<double>(decoded.height) / at.height);
        cairo_matrix_translate(&matrix, -at.x, -at.y);
        cairo_pattern_set_matrix(cairo_get_source(cr), &matrix);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
        cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    }
    cairo_rectangle(cr, at.x, at.y, at.width, at.height);
    cairo_fill(cr);
    cairo_restore(cr);
}

double device_scale(cairo_t* cr) {
    double x = 1.0, y = 1.0;
    cairo_surface_get_device_scale(cairo_get_target(cr), &x, &y);
    const double scale = std::max(x, y);
    return scale > 0.0 && std::isfinite(scale) ? scale : 1.0;
}

// The whole logical pixels a box touches.
ui::PixelRect pixels_of(ui::Rect box) {
    if (!(box.width > 0.0f && box.height > 0.0f)) return {0, 0, 0, 0};
    const auto edge = [](double value) {
        return static_cast<int>(std::clamp(value, double{INT_MIN / 2}, double{INT_MAX / 2}));
    };
    const int left = edge(std::floor(box.x));
    const int top = edge(std::floor(box.y));
    return {left, top, edge(std::ceil(static_cast<double>(box.x) + box.width)) - left,
            edge(std::ceil(static_cast<double>(box.y) + box.height)) - top};
}

// The logical pixels device pixels fall in.
ui::PixelRect logical_pixels(const ui::PixelRect& device, double scale) {
    const int left = static_cast<int>(std::floor(device.x / scale));
    const int top = static_cast<int>(std::floor(device.y / scale));
    return {left, top, static_cast<int>(std::ceil((device.x + device.width) / scale)) - left,
            static_cast<int>(std::ceil((device.y + device.height) / scale)) - top};
}

// What one placed element draws, kept after its tree is gone: two drawings
// that compare equal put the same pixels in the same place, and none
// outside area.
struct TextDrawing {
    ui::Text text;
    ui::Color color;
    float wrap_width;
    // Text lands at fractional places in these.
    ui::Rect bounds;

    friend bool operator==(const TextDrawing&, const TextDrawing&) = default;
};
struct Drawing {
    std::variant<ui::ContainerStyle, ImageDrawing, TextDrawing> what;
    // The device pixels an image or a container covers exactly.
    ui::PixelRect at;
    // The logical pixels it may change.
    ui::PixelRect area;

    friend bool operator==(const Drawing&, const Drawing&) = default;
};

// What the placed elements draw, in painting order: stacks, spaces and
// containers without a background or border draw nothing.
std::vector<Drawing> drawings(const std::vector<ui::Placed>& boxes, double scale) {
    std::vector<Drawing> result;
    // Text colours set by containers, each valid up to the end of its subtree.
    std::vector<std::pair<size_t, ui::Color>> text_colors;
    for (size_t i = 0; i < boxes.size(); ++i) {
        while (!text_colors.empty() && text_colors.back().first <= i) text_colors.pop_back();
        const ui::Placed& placed = boxes[i];
        std::visit(base::Overloaded{
                       [&](const ui::Container& container) {
                           const ui::ContainerStyle& style = container.style;
                           const ui::PixelRect at = snapped(placed.bounds, scale);
                           if (draws_something(style) && at.width > 0 && at.height > 0) {
                               result.push_back({style, at, logical_pixels(at, scale)});
                           }
                           if (style.text_color)
                               text_colors.emplace_back(placed.end, *style.text_color);
                       },
                       [&](const ui::Image& image) {
                           if (auto placed_image = place_image(image, placed.bounds, scale)) {
                               const ui::PixelRect at = placed_image->second;
                               result.push_back(
                                   {std::move(placed_image->first), at, logical_pixels(at, scale)});
                           }
                       },
                       [&](const ui::Text& text) {
                           if (!(placed.bounds.width > 0.0f && placed.bounds.height > 0.0f)) return;
                           const ui::Color color = text.color ? *text.color
                                                   : text_colors.empty()
                                                       ? kDefaultTextColor
                                                       : text_colors.back().second;
                           // Only the part that is shaped is kept: a name can be megabytes.
                           ui::Text shown{.content = shaped_part(text),
                                          .size = text.size,
                                          .line_height = text.line_height,
                                          .overflow = text.overflow};
                           result.push_back({TextDrawing{std::move(shown), color, placed.wrap_width,
                                                         placed.bounds},
                                             {},
                                             pixels_of(placed.bounds)});
                       },
                       [](const ui::Column&) {},
                       [](const ui::Row&) {},
                       [](const ui::Space&) {},
                   },
                   placed.element->kind);
    }
    return result;
}

void paint(cairo_t* cr, const std::vector<Drawing>& drawings, const TextShaper& shaper) {
    const double scale = device_scale(cr);
    for (const Drawing& drawing : drawings) {
        std::visit(base::Overloaded{
                       [&](const ui::ContainerStyle& style) {
                           draw_container(cr, style, drawing.at, scale);
                       },
                       [&](const ImageDrawing& image) { draw_image(cr, image, drawing.at, scale); },
                       [&](const TextDrawing& text) {
                           shaper.draw(cr, text.text, text.bounds, text.wrap_width, text.color);
                       },
                   },
                   drawing.what);
    }
}

// Where two drawings of a container that differ only in how far it reaches
// left and right paint different pixels: the columns its ends pass over.
// Its middle and edges are the same between them. Nothing when they differ
// otherwise.
std::optional<std::array<ui::PixelRect, 2>> moved_ends(const Drawing& before, const Drawing& now,
                                                       double scale) {
    const auto* style = std::get_if<ui::ContainerStyle>(&now.what);
    if (!style || before.what != now.what) return std::nullopt;
    const ui::PixelRect& a = before.at;
    const ui::PixelRect& b = now.at;
    if (a.y != b.y || a.height != b.height) return std::nullopt;
    const ContainerParts parts = parts_of(*style, b, scale);
    if (parts != parts_of(*style, a, scale) || parts.piece_width >= std::min(a.width, b.width)) {
        return std::nullopt;
    }
    const int corner = parts.shape.corner;
    const int left = std::min(a.x, b.x);
    const int right = std::max(a.x + a.width, b.x + b.width);
    const int inner_left = std::max(a.x, b.x) + corner;
    const int inner_right = std::min(a.x + a.width, b.x + b.width) - corner;
    return std::array{ui::PixelRect{left, b.y, inner_left - left, b.height},
                      ui::PixelRect{inner_right, b.y, right - inner_right, b.height}};
}

std::vector<ui::Placed> layout_with(const TextShaper& shaper, const ui::Element& root, float width,
                                    float height) {
    return ui::layout(
        root, {0.0f, 0.0f, width, height},
        [&](const ui::Text& text, float max_width) { return shaper.measure(text, max_width); });
}

// The background, replacing what was there, then the boxes over it.
void draw_frame(cairo_t* cr, const std::vector<Drawing>& drawings, const TextShaper& shaper,
                ui::Color background) {
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    set_source(cr, background);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY);
    paint(cr, drawings, shaper);
    cairo_restore(cr);
}

void add_pixels(cairo_region_t* region, const ui::PixelRect& r) {
    const cairo_rectangle_int_t pixels{r.x, r.y, r.width, r.height};
    cairo_region_union_rectangle(region, &pixels);
}

PixelRegion pixel_region(const cairo_region_t* region) {
    PixelRegion result(static_cast<size_t>(cairo_region_num_rectangles(region)));
    for (size_t i = 0; i < result.size(); ++i) {
        cairo_rectangle_int_t r;
        cairo_region_get_rectangle(region, static_cast<int>(i), &r);
        result[i] = {r.x, r.y, r.width, r.height};
    }
    return result;
}

// Calls visit(first pixel, pixels) for each row of device pixels of each
// rectangle, rectangle by rectangle, top to bottom.
template <typename Visit>
void for_each_row(cairo_surface_t* surface, int scale, const PixelRegion& region, Visit visit) {
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (const ui::PixelRect& r : region) {
        for (int y = r.y * scale; y < (r.y + r.height) * scale; ++y) {
            visit(reinterpret_cast<uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride) +
                      r.x * scale,
                  r.width * scale);
        }
    }
}

// Tiles of this many logical pixels a side are compared between frames.
constexpr int kTile = 8;

}  // namespace

RegionPtr cairo_region_of(const PixelRegion& pixels) {
    std::vector<cairo_rectangle_int_t> rects;
    rects.reserve(pixels.size());
    for (const ui::PixelRect& r : pixels) rects.push_back({r.x, r.y, r.width, r.height});
    return RegionPtr(cairo_region_create_rectangles(rects.data(), static_cast<int>(rects.size())));
}

std::vector<ui::Placed> layout_on(cairo_t* cr, const ui::Element& root, float width, float height) {
    const TextShaper shaper(cr);
    return layout_with(shaper, root, width, height);
}

ui::TextMetrics measure_text(const ui::Text& text, float max_width) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(surface);
    const ui::TextMetrics metrics = TextShaper(cr).measure(text, max_width);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return metrics;
}

std::string shown_text(cairo_t* cr, const ui::Text& text, float width) {
    return TextShaper(cr).shown(text, width);
}

void render(cairo_t* cr, const ui::Element& root, float width, float height, ui::Color background) {
    const TextShaper shaper(cr);
    draw_frame(cr, drawings(layout_with(shaper, root, width, height), device_scale(cr)), shaper,
               background);
}

struct Frame::State {
    int width;
    int height;
    int scale;
    SurfacePtr surface;
    std::unique_ptr<TextShaper> shaper;
    // What the picture shows; nothing before the first paint.
    std::optional<std::vector<Drawing>> shown;
    std::optional<ui::Color> background;
    // The logical pixels with a pixel at least half opaque.
    RegionPtr opaque{cairo_region_create()};
    // The pixels of the region being repainted as they were before, row by
    // row as for_each_row visits them.
    std::vector<uint32_t> before;
};

int Frame::stride(int width, int scale) {
    return cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32,
                                         std::max(width, 0) * std::max(scale, 1));
}

Frame::Frame(int width, int height, int scale, unsigned char* pixels)
    : state_(std::make_unique<State>(
          State{std::max(width, 0), std::max(height, 0), std::max(scale, 1)})) {
    const int columns = state_->width * state_->scale;
    const int rows = state_->height * state_->scale;
    state_->surface.reset(pixels ? cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_ARGB32,
                                                                       columns, rows,
                                                                       stride(width, scale))
                                 : cairo_image_surface_create(CAIRO_FORMAT_ARGB32, columns, rows));
    cairo_surface_set_device_scale(state_->surface.get(), state_->scale, state_->scale);
    cairo_t* cr = cairo_create(state_->surface.get());
    state_->shaper = std::make_unique<TextShaper>(cr);
    cairo_destroy(cr);
}

Frame::~Frame() = default;

cairo_surface_t* Frame::surface() const {
    return state_->surface.get();
}

int Frame::width() const {
    return state_->width;
}

int Frame::height() const {
    return state_->height;
}

int Frame::scale() const {
    return state_->scale;
}

PixelRegion Frame::paint(const ui::Element& root, ui::Color background) {
    const TextShaper& shaper = *state_->shaper;
    const std::vector<ui::Placed> boxes =
        layout_with(shaper, root, static_cast<float>(width()), static_cast<float>(height()));
    std::vector<Drawing> now = drawings(boxes, scale());

    const cairo_rectangle_int_t whole{0, 0, width(), height()};
    RegionPtr changed(cairo_region_create());
    const bool first_paint = !state_->shown || state_->background != background;
    if (first_paint) {
        cairo_region_union_rectangle(changed.get(), &whole);
    } else {
        // A drawing that is in both frames paints the same pixels in both;
        // every other one, old or new, changes the pixels of its area, or
        // of its ends where only they moved.
        const std::vector<Drawing>& before = *state_->shown;
        std::vector<bool> kept(before.size(), false);
        // Mostly in the same place in the list as before, else anywhere.
        const auto find = [&](size_t at, const auto& matches) {
            if (at < before.size() && !kept[at] && matches(before[at])) return at;
            size_t i = 0;
            while (i < before.size() && (kept[i] || !matches(before[i]))) ++i;
            return i;
        };
        std::vector<size_t> unmatched;
        for (size_t at = 0; at < now.size(); ++at) {
            const size_t i = find(at, [&](const Drawing& old) { return old == now[at]; });
            if (i < before.size()) {
                kept[i] = true;
            } else {
                unmatched.push_back(at);
            }
        }
        const double scale = state_->scale;
        for (const size_t at : unmatched) {
            const Drawing& drawing = now[at];
            std::optional<std::array<ui::PixelRect, 2>> ends;
            const size_t i = find(at, [&](const Drawing& old) {
                return (ends = moved_ends(old, drawing, scale)).has_value();
            });
            if (i < before.size()) {
                kept[i] = true;
                for (const ui::PixelRect& end : *ends) {
                    add_pixels(changed.get(), logical_pixels(end, scale));
                }
            } else {
                add_pixels(changed.get(), drawing.area);
            }
        }
        for (size_t i = 0; i < before.size(); ++i) {
            if (!kept[i]) add_pixels(changed.get(), before[i].area);
        }
        // Images and containers are drawn on whole pixels and come out the
        // same under any clip of whole pixels; text is rasterised at
        // fractional places, slightly differently when a clip cuts it, so the
        // region takes in whole every text it touches.
        for (bool grown = true; grown;) {
            grown = false;
            for (const Drawing& drawing : now) {
                if (!std::holds_alternative<TextDrawing>(drawing.what)) continue;
                const cairo_rectangle_int_t box{drawing.area.x, drawing.area.y, drawing.area.width,
                                                drawing.area.height};
                if (cairo_region_contains_rectangle(changed.get(), &box) ==
                    CAIRO_REGION_OVERLAP_PART) {
                    cairo_region_union_rectangle(changed.get(), &box);
                    grown = true;
                }
            }
        }
        cairo_region_intersect_rectangle(changed.get(), &whole);
    }
    state_->shown = std::move(now);
    state_->background = background;
    if (cairo_region_is_empty(changed.get())) return {};

    const PixelRegion repainted = pixel_region(changed.get());
    if (first_paint) {
        repaint(repainted, background);
        update_opaque(repainted);
        return repainted;
    }
    // Much of what is repainted comes out as it was (the panel's middle
    // under a moving row, transparent corners of icons): only the tiles
    // that did change are reported.
    std::vector<uint32_t>& before = state_->before;
    before.clear();
    for_each_row(surface(), scale(), repainted, [&](const uint32_t* row, int length) {
        before.insert(before.end(), row, row + length);
    });
    repaint(repainted, background);
    PixelRegion tiles = changed_tiles(repainted);
    update_opaque(tiles);
    return tiles;
}

void Frame::repaint(const PixelRegion& region, ui::Color background) {
    cairo_t* cr = cairo_create(state_->surface.get());
    for (const ui::PixelRect& r : region) cairo_rectangle(cr, r.x, r.y, r.width, r.height);
    cairo_clip(cr);
    draw_frame(cr, *state_->shown, *state_->shaper, background);
    cairo_destroy(cr);
    cairo_surface_flush(state_->surface.get());
}

PixelRegion Frame::changed_tiles(const PixelRegion& repainted) const {
    const int scale = state_->scale;
    const unsigned char* data = cairo_image_surface_get_data(surface());
    const int stride = cairo_image_surface_get_stride(surface());
    std::vector<cairo_rectangle_int_t> tiles;
    const uint32_t* old = state_->before.data();
    for (const ui::PixelRect& r : repainted) {
        const int columns = r.width * scale;
        // Per tile column, whether any of its pixels changed in this row of
        // tiles.
        std::vector<bool> changed(static_cast<size_t>((r.width + kTile - 1) / kTile));
        for (int y = 0; y < r.height * scale; ++y) {
            const auto* now = reinterpret_cast<const uint32_t*>(
                                  data + static_cast<ptrdiff_t>(r.y * scale + y) * stride) +
                              r.x * scale;
            for (size_t tile = 0; tile < changed.size(); ++tile) {
                if (changed[tile]) continue;
                const int start = static_cast<int>(tile) * kTile * scale;
                const int end = std::min(start + kTile * scale, columns);
                changed[tile] = !std::equal(now + start, now + end, old + start);
            }
            old += columns;
            const bool last_row_of_tiles = y + 1 == r.height * scale;
            if ((y + 1) % (kTile * scale) != 0 && !last_row_of_tiles) continue;
            const int top = r.y + y / scale / kTile * kTile;
            for (size_t tile = 0; tile < changed.size(); ++tile) {
                if (!changed[tile]) continue;
                const int left = r.x + static_cast<int>(tile) * kTile;
                tiles.push_back({left, top, std::min(kTile, r.x + r.width - left),
                                 std::min(kTile, r.y + r.height - top)});
            }
            std::fill(changed.begin(), changed.end(), false);
        }
    }
    const RegionPtr region(
        cairo_region_create_rectangles(tiles.data(), static_cast<int>(tiles.size())));
    return pixel_region(region.get());
}

PixelRegion Frame::opaque_region() const {
    return pixel_region(state_->opaque.get());
}

void Frame::update_opaque(const PixelRegion& changed) {
    const RegionPtr area = cairo_region_of(changed);
    cairo_region_subtract(state_->opaque.get(), area.get());
    const RegionPtr now = opaque_in(changed);
    cairo_region_union(state_->opaque.get(), now.get());
}

RegionPtr Frame::opaque_in(const PixelRegion& area) const {
    cairo_surface_t* surface = state_->surface.get();
    const int scale = state_->scale;
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    // Runs of logical pixels with a device pixel of alpha 128 or more, row
    // by row; a row with the same runs as the one above extends their
    // rectangles.
    std::vector<cairo_rectangle_int_t> found;
    std::vector<cairo_rectangle_int_t> runs;
    // At a larger scale, per logical pixel of a row the most opaque of its
    // device pixels; at scale 1 the row itself is read.
    std::vector<uint32_t> logical;
    constexpr uint32_t kHalfOpaque = 0x80000000u;
    for (const ui::PixelRect& r : area) {
        size_t band = found.size();  // the first rectangle of the previous row's runs
        logical.resize(static_cast<size_t>(r.width));
        for (int y = r.y; y < r.y + r.height; ++y) {
            const auto device_row = [&](int dy) {
                return reinterpret_cast<const uint32_t*>(
                           data + static_cast<ptrdiff_t>(y * scale + dy) * stride) +
                       r.x * scale;
            };
            const uint32_t* row = device_row(0);
            if (scale > 1) {
                std::fill(logical.begin(), logical.end(), 0u);
                for (int dy = 0; dy < scale; ++dy) {
                    const uint32_t* pixels = device_row(dy);
                    for (int x = 0; x < r.width; ++x) {
                        for (int dx = 0; dx < scale; ++dx) {
                            logical[static_cast<size_t>(x)] =
                                std::max(logical[static_cast<size_t>(x)], pixels[x * scale + dx]);
                        }
                    }
                }
                row = logical.data();
            }
            runs.clear();
            for (int x = 0; x < r.width;) {
                while (x < r.width && row[x] < kHalfOpaque) ++x;
                if (x == r.width) break;
                const int start = x;
                while (x < r.width && row[x] >= kHalfOpaque) ++x;
                runs.push_back({r.x + start, y, x - start, 1});
            }
            const auto above = found.begin() + static_cast<ptrdiff_t>(band);
            const bool same = !runs.empty() && runs.size() == found.size() - band &&
                              std::equal(runs.begin(), runs.end(), above,
                                         [y](const cairo_rectangle_int_t& run,
                                             const cairo_rectangle_int_t& over) {
                                             return run.x == over.x && run.width == over.width &&
                                                    over.y + over.height == y;
                                         });
            if (same) {
                for (auto it = above; it != found.end(); ++it) ++it->height;
            } else {
                band = found.size();
                found.insert(found.end(), runs.begin(), runs.end());
            }
        }
    }
    return RegionPtr(cairo_region_create_rectangles(found.data(), static_cast<int>(found.size())));
}

}  // namespace paint

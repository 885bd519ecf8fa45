/*
 * Turns an element tree into pixels on a cairo context. The tree is first laid out into a flat
 * list of placed boxes, then painted from that list in order. Layout calls back into the text
 * shaper for sizes, and painting shapes with the same object, so line breaks agree between the two
 * passes. Containers must precede their descendants in the list, because fills are painted back to
 * front and inherited text colours are tracked by index ranges.
 */
#include "ui/render.hpp"

#include <pango/pangocairo.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>
#include <string_view>
#include <utility>

#include "ui/image_decode.hpp"

namespace ui {

namespace {

struct GObjectDeleter {
    // Drops one reference, so a pointer held this way must own the reference its pango constructor
    // returned.
    void operator()(gpointer object) const { g_object_unref(object); }
};
using LayoutPtr = std::unique_ptr<PangoLayout, GObjectDeleter>;

void set_source(cairo_t* cr, Color color) {
    cairo_set_source_rgba(cr, color.r, color.g, color.b, color.a);
}

// The text up to kMaxShapedTextBytes, cut before a character that does not
// fit whole.
std::string_view shaped_part(std::string_view text) {
    if (text.size() <= kMaxShapedTextBytes) return text;
    // Bytes of the form 10xxxxxx continue a UTF-8 character, so the cut steps back to a byte that
    // starts one: a three-byte character at 4095 to 4097 gives end 4095. text[end] is in range
    // because the text is longer than the limit here.
    size_t end = kMaxShapedTextBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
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
        // Pango copies the options, so they can be destroyed right after.
        pango_cairo_context_set_font_options(context_.get(), options);
        cairo_font_options_destroy(options);
        // Pango rounds glyph positions by default; turning metric hinting off does not replace
        // this call.
        pango_context_set_round_glyph_positions(context_.get(), FALSE);
    }

    TextMetrics measure(const Text& text, float max_width) const {
        const LayoutPtr layout = shape(text, max_width);
        PangoRectangle logical;
        pango_layout_get_extents(layout.get(), nullptr, &logical);
        // Pango units are 1/1024 pixel, so 51200 becomes 50. The line count is returned instead of
        // a height because draw spaces lines by line_height, not by the font.
        return {static_cast<float>(logical.width) / PANGO_SCALE,
                pango_layout_get_line_count(layout.get())};
    }

    // Each line gets a box of size * line_height with the font's own line
    // centred in it, the way line heights are usually applied to text.
    void draw(cairo_t* cr, const Text& text, Rect box, float wrap_width, Color color) const {
        // Lines break at wrap_width, while box only places and clips them. A wrap width other than
        // the one measured with could give a different number of lines.
        const LayoutPtr layout = shape(text, wrap_width);
        const double line_height = static_cast<double>(text.size) * text.line_height;
        cairo_save(cr);
        cairo_rectangle(cr, box.x, box.y, box.width, box.height);
        cairo_clip(cr);
        set_source(cr, color);
        PangoLayoutIter* iter = pango_layout_get_iter(layout.get());
        int index = 0;
        // A layout has at least one line, even for empty text, so the body runs before the
        // iterator first advances.
        do {
            PangoRectangle logical;
            pango_layout_iter_get_line_extents(iter, nullptr, &logical);
            const double ascent =
                static_cast<double>(pango_layout_iter_get_baseline(iter) - logical.y) / PANGO_SCALE;
            // With size 20 and line_height 1.5 a line box is 30 pixels; a font line of 24 leaves 3
            // above and 3 below. A taller font line makes this negative and overlaps its
            // neighbours evenly.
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
    // The default sans-serif face at normal weight, stretch and style.
    LayoutPtr shape(const Text& text, float max_width) const {
        LayoutPtr layout(pango_layout_new(context_.get()));
        PangoFontDescription* font = pango_font_description_new();
        pango_font_description_set_family_static(font, "sans-serif");
        pango_font_description_set_weight(font, PANGO_WEIGHT_NORMAL);
        pango_font_description_set_stretch(font, PANGO_STRETCH_NORMAL);
        pango_font_description_set_style(font, PANGO_STYLE_NORMAL);
        // NaN fails the comparison and becomes 0, as a negative size does. The cap below keeps the
        // size at 10240000 pango units at most, well within an int.
        const double size = text.size > 0.0f ? text.size : 0.0f;
        pango_font_description_set_absolute_size(font, std::min(size, 10000.0) * PANGO_SCALE);
        pango_layout_set_font_description(layout.get(), font);
        pango_font_description_free(font);

        const std::string_view content = shaped_part(text.content);
        // The length is passed because a string_view need not end in a null byte.
        pango_layout_set_text(layout.get(), content.data(), static_cast<int>(content.size()));
        pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
        const double width = static_cast<double>(max_width) * PANGO_SCALE;
        // Pango takes -1 as no wrapping, so infinite, NaN or huge widths (from about 2097152
        // pixels) get it without an overflowing cast. A slightly negative width becomes 0 so that
        // it is not read as unlimited.
        pango_layout_set_width(layout.get(),
                               width < INT_MAX ? std::max(0, static_cast<int>(width)) : -1);
        return layout;
    }

    std::unique_ptr<PangoContext, GObjectDeleter> context_;
};

// A rectangle with each corner rounded by its own radius; radii too large
// for the rectangle are cut to half its shorter side.
void rounded_rectangle(cairo_t* cr, Rect r, const Radius& radius, float shrink_radius) {
    const double limit = std::max(0.0f, std::min(r.width, r.height) * 0.5f);
    auto corner = [&](size_t i) {
        // The shrink comes off before the cap: in a 100 by 40 rectangle the limit is 20, so radius
        // 30 shrunk by 2 is still 20. A result of zero or less gives a square corner.
        const double value = radius[i] - shrink_radius;
        return value > 0.0 ? std::min(value, limit) : 0.0;
    };
    const double tl = corner(0), tr = corner(1), br = corner(2), bl = corner(3);
    const double x = r.x, y = r.y, w = r.width, h = r.height;
    constexpr double quarter = std::numbers::pi / 2;
    // Keeps the first arc from being joined to an earlier current point. Each later arc adds the
    // straight side leading to its start.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - tr, y + tr, tr, -quarter, 0);
    cairo_arc(cr, x + w - br, y + h - br, br, 0, quarter);
    cairo_arc(cr, x + bl, y + h - bl, bl, quarter, 2 * quarter);
    cairo_arc(cr, x + tl, y + tl, tl, 2 * quarter, 3 * quarter);
    cairo_close_path(cr);
}

// A negative amount shrinks the rectangle about its centre.
Rect grown(Rect r, float by) {
    return {r.x - by, r.y - by, r.width + 2 * by, r.height + 2 * by};
}

// Fill, then the outline inside the bounds, following the rounded shape. The
// dock's styles cast no shadow, so a shadow is not drawn.
void draw_container(cairo_t* cr, const ContainerStyle& style, Rect box) {
    const bool has_border = style.border.width > 0.0f;
    if (!style.background && !has_border) return;
    if (!(box.width > 0.0f && box.height > 0.0f)) return;
    const Radius& radius = style.border.radius;
    if (style.background) {
        rounded_rectangle(cr, box, radius, 0.0f);
        set_source(cr, *style.background);
        cairo_fill(cr);
    }
    if (has_border && style.border.color.a > 0.0f) {
        // A stroke is centred on its path, so the path moves in by half the width and the radii
        // shrink alike. A border of 4 with radius 10 is stroked at inset 2 with radius 8, its
        // outer edge meeting the fill's.
        const float width = std::min(style.border.width, std::min(box.width, box.height) * 0.5f);
        rounded_rectangle(cr, grown(box, -width * 0.5f), radius, width * 0.5f);
        cairo_set_line_width(cr, width);
        set_source(cr, style.border.color);
        cairo_stroke(cr);
    }
}

// The image scaled to fit its box, aspect kept, centred, sampled
// bilinearly; padding the source's edges keeps them crisp when scaled.
void draw_image(cairo_t* cr, const Image& image, Rect box, double device_scale) {
    if (!(box.width > 0.0f && box.height > 0.0f)) return;
    double largest = std::max(box.width, box.height);
    // Boxes up to largest_size request the same decoded size, so growing to it changes nothing. A
    // 48 pixel box with largest_size 64 at scale 2 requests 128.
    if (image.largest_size > largest) largest = image.largest_size;
    const double pixels = std::ceil(largest * device_scale);
    const int size = pixels < kMaxDecodedSize ? static_cast<int>(pixels) : kMaxDecodedSize;
    const DecodedImage& decoded = decode(image.image, size);
    if (!decoded.surface) return;

    const Rect at =
        fit_inside(box, static_cast<float>(decoded.width), static_cast<float>(decoded.height));
    if (!(at.width > 0.0f && at.height > 0.0f)) return;
    cairo_save(cr);
    cairo_translate(cr, at.x, at.y);
    // User space is now in decoded pixels, so the source and the rectangle both start at 0, 0.
    cairo_scale(cr, at.width / decoded.width, at.height / decoded.height);
    cairo_set_source_surface(cr, decoded.surface.get(), 0, 0);
    // The pattern belongs to cr and is new with each source, so its settings must follow the call
    // above.
    cairo_pattern_t* pattern = cairo_get_source(cr);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_BILINEAR);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_rectangle(cr, 0, 0, decoded.width, decoded.height);
    cairo_fill(cr);
    cairo_restore(cr);
}

double device_scale(cairo_t* cr) {
    double x = 1.0, y = 1.0;
    cairo_surface_get_device_scale(cairo_get_target(cr), &x, &y);
    // The larger axis decides, so images are not decoded too small for either one.
    const double scale = std::max(x, y);
    return scale > 0.0 && std::isfinite(scale) ? scale : 1.0;
}

void paint(cairo_t* cr, const std::vector<Placed>& boxes, const TextShaper& shaper) {
    const double scale = device_scale(cr);
    // Text colours set by containers, each valid up to the end of its subtree.
    std::vector<std::pair<size_t, Color>> text_colors;
    // A container at index 2 with end 5 colours text at 3 and 4; its entry is dropped when i
    // reaches 5. The last entry left is the innermost container that sets a colour.
    for (size_t i = 0; i < boxes.size(); ++i) {
        while (!text_colors.empty() && text_colors.back().first <= i) text_colors.pop_back();
        const Placed& placed = boxes[i];
        const auto& kind = placed.element->kind;
        if (const auto* container = std::get_if<Container>(&kind)) {
            draw_container(cr, container->style, placed.bounds);
            if (container->style.text_color) {
                text_colors.emplace_back(placed.end, *container->style.text_color);
            }
        } else if (const auto* image = std::get_if<Image>(&kind)) {
            draw_image(cr, *image, placed.bounds, scale);
        } else if (const auto* text = std::get_if<Text>(&kind)) {
            const Color color = text->color           ? *text->color
                                : text_colors.empty() ? kDefaultTextColor
                                                      : text_colors.back().second;
            if (placed.bounds.width > 0.0f && placed.bounds.height > 0.0f) {
                shaper.draw(cr, *text, placed.bounds, placed.wrap_width, color);
            }
        }
    }
}

std::vector<Placed> layout_with(const TextShaper& shaper, const Element& root, float width,
                                float height) {
    return layout(root, {0.0f, 0.0f, width, height}, [&](const Text& text, float max_width) {
        return shaper.measure(text, max_width);
    });
}

}  // namespace

// The boxes refer to their elements by pointer, so the tree must outlive the returned list.
std::vector<Placed> layout_on(cairo_t* cr, const Element& root, float width, float height) {
    const TextShaper shaper(cr);
    return layout_with(shaper, root, width, height);
}

void render(cairo_t* cr, const Element& root, float width, float height, Color background) {
    cairo_save(cr);
    // SOURCE overwrites alpha too, so a translucent background does not build up over the previous
    // frame. OVER must return before the boxes are painted, or translucent shapes would replace
    // what lies beneath.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    set_source(cr, background);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY);

    const TextShaper shaper(cr);
    paint(cr, layout_with(shaper, root, width, height), shaper);
    cairo_restore(cr);
}

}  // namespace ui

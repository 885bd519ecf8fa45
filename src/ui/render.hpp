#pragma once

#include <cairo.h>

#include <cstddef>
#include <vector>

#include "ui/element.hpp"
#include "ui/layout.hpp"
#include "ui/style.hpp"

namespace ui {

// Paints one frame: clears the area (0, 0, width, height) to background,
// replacing whatever was there, lays the tree out in it with text shaped by
// pango, and draws it. Works on any cairo context; decoded images are kept
// with the images themselves, so later frames decode nothing.
void render(cairo_t* cr, const Element& root, float width, float height, Color background);

// The boxes render draws for the tree, with text measured as render
// measures it on cr.
std::vector<Placed> layout_on(cairo_t* cr, const Element& root, float width, float height);

// Text is laid out and drawn up to its first this many bytes. The hover
// label shows a name of a few words; a name of megabytes (a dock.toml can
// hold one) would otherwise be shaped whole at every pointer movement and
// stall the dock for seconds per frame.
inline constexpr size_t kMaxShapedTextBytes = 4096;

// Text that sets no colour and sits in no container that sets one.
inline constexpr Color kDefaultTextColor{1.0f, 1.0f, 1.0f, 1.0f};

}  // namespace ui

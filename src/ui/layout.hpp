#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "ui/element.hpp"
#include "ui/rect.hpp"

namespace ui {

struct Size {
    float width = 0.0f;
    float height = 0.0f;

    friend bool operator==(const Size&, const Size&) = default;
};

// What shaping a text in a given width gives: the width of its widest line
// and the number of lines, once fitted to the width.
struct TextMetrics {
    float width = 0.0f;
    int lines = 1;
};

// Shapes a text fitted to max_width (which may be infinite) as its overflow
// says. Layout stays free of any font library: the renderer passes one
// backed by pango, tests a fake one.
using TextMeasure = std::function<TextMetrics(const Text& text, float max_width)>;

// One element with the box it was given, in the coordinates of the bounds
// passed to layout.
struct Placed {
    const Element* element = nullptr;
    Rect bounds;
    // The element's subtree is the range [own index, end) of the list.
    size_t end = 0;
    // For text: the width it was fitted to, which drawing must use again.
    float wrap_width = 0.0f;
};

// Lays the tree out in bounds. The result lists every element in tree order,
// parents before their children, which is also the order to paint in.
//
// Sizes: shrink takes what the content asks for, fill all the room given,
// fixed its value; none takes more than the room it is given, and negative or
// undefined sizes count as 0. A stack that gets less room than it asks for
// lays its children out in order from its start, each given at most the room
// still free, so the last ones are narrowed, down to nothing.
std::vector<Placed> layout(const Element& root, Rect bounds, const TextMeasure& measure);

// Where a picture of width x height goes in box: scaled to fit, aspect ratio
// kept, centred. An empty picture or box gives an empty rectangle at the
// box's centre.
Rect fit_inside(Rect box, float width, float height);

}  // namespace ui

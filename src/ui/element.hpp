#pragma once

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ui/image.hpp"
#include "ui/style.hpp"

namespace ui {

// How much room an element takes along one axis.
struct Length {
    enum class Kind {
        shrink,  // as much as its content asks for
        fill,    // all the room it is given
        fixed,   // exactly value, reduced to the room it is given
    };
    Kind kind = Kind::shrink;
    float value = 0.0f;

    friend bool operator==(const Length&, const Length&) = default;
};

constexpr Length shrink() {
    return {Length::Kind::shrink, 0.0f};
}
constexpr Length fill() {
    return {Length::Kind::fill, 0.0f};
}
constexpr Length fixed(float value) {
    return {Length::Kind::fixed, value};
}

struct Padding {
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
    float left = 0.0f;

    friend bool operator==(const Padding&, const Padding&) = default;
};

enum class Align { start, center, end };

struct Element;

// One child inside padding, placed by the two alignments, drawn with a style.
struct Container {
    std::unique_ptr<Element> child{};
    Length width{};
    Length height{};
    Padding padding{};
    Align align_x = Align::start;
    Align align_y = Align::start;
    ContainerStyle style{};
    // The child goes this much further right and lower than the alignment
    // puts it, out of the container's box if need be: a picture sliding away.
    float shift_x = 0.0f;
    float shift_y = 0.0f;
};

// A vertical stack: the first child is the topmost.
struct Column {
    std::vector<Element> children;
    float spacing = 0.0f;
    Padding padding{};
    Align align_x = Align::start;
    Length width{};
    Length height{};
};

// A horizontal stack: the first child is the leftmost.
struct Row {
    std::vector<Element> children;
    float spacing = 0.0f;
    Padding padding{};
    Align align_y = Align::start;
    Length width{};
    Length height{};
};

// Empty room.
struct Space {
    Length width{};
    Length height{};
};

// A picture in a box of the given size; the picture is scaled to fit the box
// with its aspect ratio kept and centred in it.
struct Image {
    IconImage image;
    float width = 0.0f;
    float height = 0.0f;
    // The largest size at which this image is ever drawn, so that a vector
    // image is rasterised once, sharp at every size; 0 means the box size.
    float largest_size = 0.0f;

    friend bool operator==(const Image&, const Image&) = default;
};

// What text wider than its room does.
enum class Overflow {
    wrap,              // breaks into lines at word boundaries
    ellipsize_middle,  // stays on one line, its middle replaced by "…"
};

// Text in lines of size * line_height, fitted to its room as overflow says.
struct Text {
    std::string content{};
    float size = 16.0f;
    float line_height = 1.3f;
    // Absent: the text colour of the nearest container that sets one.
    std::optional<Color> color{};
    Overflow overflow = Overflow::wrap;

    friend bool operator==(const Text&, const Text&) = default;
};

struct Element {
    std::variant<Container, Column, Row, Space, Image, Text> kind{};
};

}  // namespace ui

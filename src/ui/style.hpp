#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace ui {

// Red, green, blue and alpha, each from 0.0 to 1.0; alpha 0.0 is fully
// transparent. Not premultiplied.
struct Color {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;

    friend bool operator==(const Color&, const Color&) = default;
};

struct Vector {
    float x = 0.0f;
    float y = 0.0f;

    friend bool operator==(const Vector&, const Vector&) = default;
};

// Corner radii in the order top-left, top-right, bottom-right, bottom-left.
using Radius = std::array<float, 4>;

struct Border {
    Color color{};
    float width = 0.0f;
    Radius radius{};

    friend bool operator==(const Border&, const Border&) = default;
};

struct Shadow {
    Color color{};
    Vector offset{};
    float blur_radius = 0.0f;

    friend bool operator==(const Shadow&, const Shadow&) = default;
};

// How a container draws itself. The default draws nothing: no background, a
// transparent border of width 0 and radius 0, a transparent shadow.
struct ContainerStyle {
    // Colour of text inside the container that sets none of its own.
    std::optional<Color> text_color{};
    std::optional<Color> background{};
    Border border{};
    Shadow shadow{};

    friend bool operator==(const ContainerStyle&, const ContainerStyle&) = default;
};

// The five colours a theme is made of. Only background reaches the screen
// directly: the window is cleared to it before every frame.
struct Palette {
    Color background{};
    Color text{};
    Color primary{};
    Color success{};
    Color danger{};

    friend bool operator==(const Palette&, const Palette&) = default;
};

struct Theme {
    std::string_view name{};
    Palette palette{};

    friend bool operator==(const Theme&, const Theme&) = default;
};

}  // namespace ui

/*
 * Supplies the fixed colours, borders and corner radii that the view draws the dock with. The view
 * builds the theme from the state and hands it to each style function, but these functions leave
 * it unread: their results depend only on their flags and the constants here and in geometry.hpp.
 * Nothing is stored between calls, so they can be called for every frame and in any order.
 */
#include "dock/theme.hpp"

#include "dock/geometry.hpp"

namespace dock {

namespace {

// The marks' and the hidden line's light and dark, which stand out from
// each other and from any wallpaper behind the translucent panel.
constexpr ui::Color kLight{0.92f, 0.92f, 0.95f, 1.0f};
constexpr ui::Color kDark{0.04f, 0.04f, 0.06f, 1.0f};

// Replaces the alpha instead of multiplying it; color is a copy, so kLight and kDark keep theirs.
ui::Color with_alpha(ui::Color color, float alpha) {
    color.a = alpha;
    return color;
}

}  // namespace

ui::Theme theme(const DockState&) {
    return {
        .name = "Quorvel",
        .palette =
            {
                .background = {0.0f, 0.0f, 0.0f, 0.0f},
                .text = {1.0f, 1.0f, 1.0f, 1.0f},
                .primary = {0.58f, 0.922f, 0.922f, 1.0f},
                .success = {0.675f, 0.969f, 0.824f, 1.0f},
                .danger = {1.0f, 0.71f, 0.71f, 1.0f},
            },
    };
}

ui::ContainerStyle panel_style(const ui::Theme&) {
    return {
        .text_color = std::nullopt,
        .background = ui::Color{0.15f, 0.15f, 0.18f, 0.8f},
        .border = {.color = {1.0f, 1.0f, 1.0f, 0.08f},
                   .width = 1.0f,
                   .radius = {16.0f, 16.0f, 16.0f, 16.0f}},
        .shadow = {.color = {0.0f, 0.0f, 0.0f, 0.0f}, .offset = {0.0f, 0.0f}, .blur_radius = 0.0f},
    };
}

// The corners are rounded though the border has no width. No text colour is given here because
// hover_label sets label_text_color on the text.
ui::ContainerStyle label_style(const ui::Theme&) {
    return {
        .text_color = std::nullopt,
        .background = ui::Color{0.12f, 0.12f, 0.14f, 0.92f},
        .border = {.color = {0.0f, 0.0f, 0.0f, 0.0f},
                   .width = 0.0f,
                   .radius = {6.0f, 6.0f, 6.0f, 6.0f}},
        .shadow = {.color = {0.0f, 0.0f, 0.0f, 0.0f}, .offset = {0.0f, 0.0f}, .blur_radius = 0.0f},
    };
}

// The flags combine: a minimised window's dash of an app demanding attention is amber at alpha
// 0.65. Dimming changes the fill alone, and the outline stays at 0.85.
ui::ContainerStyle mark_style(const ui::Theme&, bool attention, bool dimmed) {
    const ui::Color color = attention ? ui::Color{1.0f, 0.71f, 0.24f, 1.0f} : kLight;
    // Half the thickness rounds the dash's ends into semicircles.
    const float radius = kMarkThickness / 2.0f;
    return {
        .text_color = std::nullopt,
        .background = with_alpha(color, dimmed ? 0.65f : 1.0f),
        .border = {.color = with_alpha(kDark, 0.85f),
                   .width = kMarkOutline,
                   .radius = {radius, radius, radius, radius}},
        .shadow = {.color = {0.0f, 0.0f, 0.0f, 0.0f}, .offset = {0.0f, 0.0f}, .blur_radius = 0.0f},
    };
}

ui::ContainerStyle separator_style(const ui::Theme&) {
    const float radius = kSeparatorWidth / 2.0f;
    return {
        .text_color = std::nullopt,
        .background = ui::Color{1.0f, 1.0f, 1.0f, 0.3f},
        .border = {.color = {0.0f, 0.0f, 0.0f, 0.0f},
                   .width = 0.0f,
                   .radius = {radius, radius, radius, radius}},
        .shadow = {.color = {0.0f, 0.0f, 0.0f, 0.0f}, .offset = {0.0f, 0.0f}, .blur_radius = 0.0f},
    };
}

// hidden_view stacks one row of each kind, each half of kEdgeLine deep, with the light one next to
// the screen's edge.
ui::ContainerStyle edge_style(const ui::Theme&, bool dark) {
    return {
        .text_color = std::nullopt,
        .background = with_alpha(dark ? kDark : kLight, 0.9f),
        .border = {},
        .shadow = {.color = {0.0f, 0.0f, 0.0f, 0.0f}, .offset = {0.0f, 0.0f}, .blur_radius = 0.0f},
    };
}

}  // namespace dock

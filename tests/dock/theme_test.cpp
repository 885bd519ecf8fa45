/*
 * Pins the dock's colours, outlines and corner radii to exact values, and checks that they are
 * constants: neither the state nor the theme passed in changes them. The comparisons are exact
 * because the values are plain literals on both sides. Changing a colour in the theme therefore
 * means changing it here too.
 */
#include "dock/theme.hpp"

#include <gtest/gtest.h>

namespace {

using ui::Color;

// Green weighs most and blue least, as the eye sees them. Alpha is left out, so darkness and
// opacity are compared separately.
float luminance(Color c) {
    return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b;
}

TEST(Theme, NamedQuorvelWithItsFiveColours) {
    const ui::Theme theme = dock::theme({});
    EXPECT_EQ(theme.name, "Quorvel");
    EXPECT_EQ(theme.palette.background, (Color{0.0f, 0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(theme.palette.text, (Color{1.0f, 1.0f, 1.0f, 1.0f}));
    EXPECT_EQ(theme.palette.primary, (Color{0.58f, 0.922f, 0.922f, 1.0f}));
    EXPECT_EQ(theme.palette.success, (Color{0.675f, 0.969f, 0.824f, 1.0f}));
    EXPECT_EQ(theme.palette.danger, (Color{1.0f, 0.71f, 0.71f, 1.0f}));
}

TEST(Theme, DoesNotDependOnTheState) {
    dock::DockState hovered;
    // A hovered item and another max_scale stand for any state that differs from the default one.
    hovered.hovered = catalogue::ItemId{"cmd0"};
    hovered.max_scale = 3.0f;
    EXPECT_EQ(dock::theme(hovered), dock::theme({}));
    // A theme with a different name and a default palette: equal styles show that the functions do
    // not read colours from their argument.
    const ui::Theme other{"Other", {}};
    EXPECT_EQ(dock::panel_style(other), dock::panel_style(dock::theme({})));
    EXPECT_EQ(dock::label_style(other), dock::label_style(dock::theme({})));
}

TEST(Theme, PanelStyle) {
    const ui::ContainerStyle style = dock::panel_style(dock::theme({}));
    // No text colour is set here; the label's text gets its own from label_text_color.
    EXPECT_FALSE(style.text_color);
    EXPECT_EQ(style.background, (Color{0.15f, 0.15f, 0.18f, 0.8f}));
    EXPECT_EQ(style.border.color, (Color{1.0f, 1.0f, 1.0f, 0.08f}));
    EXPECT_EQ(style.border.width, 1.0f);
    EXPECT_EQ(style.border.radius, (ui::Radius{16.0f, 16.0f, 16.0f, 16.0f}));
    EXPECT_EQ(style.shadow, ui::Shadow{});
}

TEST(Theme, LabelStyleIsDarkerAndMoreOpaqueWithoutOutline) {
    const ui::ContainerStyle label = dock::label_style(dock::theme({}));
    EXPECT_FALSE(label.text_color);
    EXPECT_EQ(label.background, (Color{0.12f, 0.12f, 0.14f, 0.92f}));
    EXPECT_EQ(label.border.color, (Color{0.0f, 0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(label.border.width, 0.0f);
    EXPECT_EQ(label.border.radius, (ui::Radius{6.0f, 6.0f, 6.0f, 6.0f}));
    EXPECT_EQ(label.shadow, ui::Shadow{});

    const Color panel = *dock::panel_style(dock::theme({})).background;
    // About 0.121 for the label against 0.152 for the panel.
    EXPECT_LT(luminance(*label.background), luminance(panel));
    EXPECT_GT(label.background->a, panel.a);
    EXPECT_EQ(dock::label_text_color, (Color{1.0f, 1.0f, 1.0f, 1.0f}));
}

// The tree test for the view compares its root container with this default style, which holds only
// as long as the default stays empty.
TEST(Theme, DefaultContainerStyleDrawsNothing) {
    const ui::ContainerStyle style;
    EXPECT_FALSE(style.text_color);
    EXPECT_FALSE(style.background);
    EXPECT_EQ(style.border.color, (Color{0.0f, 0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(style.border.width, 0.0f);
    EXPECT_EQ(style.border.radius, (ui::Radius{0.0f, 0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(style.shadow.color, (Color{0.0f, 0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(style.shadow.offset, (ui::Vector{0.0f, 0.0f}));
    EXPECT_EQ(style.shadow.blur_radius, 0.0f);
}

}  // namespace

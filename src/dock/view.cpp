#include "dock/view.hpp"

#include <algorithm>
#include <utility>

#include "dock/geometry.hpp"
#include "dock/magnify.hpp"
#include "dock/theme.hpp"

namespace dock {

namespace {

constexpr ui::Padding kPanelPadding{kPanelPaddingY, kPanelPaddingX, kPanelPaddingY,
                                    kPanelPaddingX};
constexpr ui::Padding kLabelPadding{4.0f, 8.0f, 4.0f, 8.0f};
constexpr float kLabelTextSize = 13.0f;
constexpr float kLabelLineHeight = 1.3f;

// An icon standing on the bottom of a column as high as a fully magnified
// icon, so that icons grow upward and the panel keeps its height.
ui::Element item_column(const DockItem& item, float side, float slot, float largest) {
    ui::Column column{.align_x = ui::Align::center};
    column.children.reserve(2);
    column.children.push_back({ui::Space{ui::fixed(0.0f), ui::fixed(slot - side)}});
    column.children.push_back({ui::Image{item.icon, side, side, std::max(largest, side)}});
    return {std::move(column)};
}

ui::Element hover_label(const DockItem& item, const ui::Theme& theme) {
    return {ui::Container{
        .child = std::make_unique<ui::Element>(ui::Element{ui::Text{
            .content = item.name,
            .size = kLabelTextSize,
            .line_height = kLabelLineHeight,
            .color = label_text_color,
        }}),
        .padding = kLabelPadding,
        .style = label_style(theme),
    }};
}

}  // namespace

ui::Element view(const DockState& state) {
    return view(state, item_scales(state));
}

ui::Element view(const DockState& state, std::span<const float> scales) {
    const ui::Theme current = theme(state);
    const float slot = geometry(state).slot_height();
    // The largest any icon is drawn: fully magnified, or at rest when the
    // largest scale is below 1.
    const float largest = std::max(slot, state.icon_size);

    ui::Row row{.spacing = kItemSpacing, .align_y = ui::Align::end};
    row.children.reserve(state.items.size());
    for (size_t i = 0; i < state.items.size(); ++i) {
        const float scale = i < scales.size() ? scales[i] : 1.0f;
        row.children.push_back(item_column(state.items[i], scale * state.icon_size, slot, largest));
    }

    ui::Container panel{
        .child = std::make_unique<ui::Element>(ui::Element{std::move(row)}),
        .padding = kPanelPadding,
        .style = panel_style(current),
    };

    ui::Column outer{.spacing = kLabelGap, .align_x = ui::Align::center};
    outer.children.reserve(2);
    // Without a hovered item an empty spacer holds the label's place, so the
    // panel stands exactly where it does under a label.
    if (state.hovered && *state.hovered < state.items.size()) {
        outer.children.push_back(hover_label(state.items[*state.hovered], current));
    } else {
        outer.children.push_back({ui::Space{ui::fixed(0.0f), ui::fixed(0.0f)}});
    }
    outer.children.push_back({std::move(panel)});

    return {ui::Container{
        .child = std::make_unique<ui::Element>(ui::Element{std::move(outer)}),
        .width = ui::fill(),
        .height = ui::fill(),
        .align_x = ui::Align::center,
        .align_y = ui::Align::end,
    }};
}

}  // namespace dock

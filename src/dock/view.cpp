#include "dock/view.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <utility>

#include "dock/geometry.hpp"
#include "dock/hide.hpp"
#include "dock/magnify.hpp"
#include "dock/theme.hpp"

namespace dock {

namespace {

constexpr ui::Padding kPanelPadding{kPanelPaddingY, kPanelPaddingX, kPanelPaddingY, kPanelPaddingX};
constexpr ui::Padding kLabelPadding{4.0f, 8.0f, 4.0f, 8.0f};
constexpr float kLabelTextSize = 13.0f;
constexpr float kLabelLineHeight = 1.3f;

// The marks under an icon side wide: a dash per window, up to kMaxMarks
// and as many as fit under the icon, centred; one for a starting app with
// no window yet. The active app's first dash is the long one, and the dashes
// of minimised windows, last, are dimmed.
ui::Element mark_band(const Marks& marks, float side, const ui::Theme& theme) {
    size_t wanted = std::min(marks.windows, kMaxMarks);
    if (wanted == 0 && marks.starting_ms) wanted = 1;
    // Made for every frame: no allocation but the row's.
    std::array<float, kMaxMarks> lengths{};
    size_t count = 0;
    float used = 0.0f;
    for (size_t i = 0; i < wanted; ++i) {
        float length = i == 0 && marks.active ? kActiveMarkLength : kMarkLength;
        if (i == 0) {
            // The first always shows, cut to the icon.
            length = std::min(length, side);
        } else if (used + kMarkSpacing + length > side) {
            break;
        }
        lengths[count++] = length;
        used += (i > 0 ? kMarkSpacing : 0.0f) + length;
    }
    // Windows that show take the dashes first; a starting app's shows.
    const size_t showing =
        marks.windows == 0 ? count : marks.windows - std::min(marks.minimised, marks.windows);
    const size_t dimmed = count - std::min(count, showing);
    ui::Row row{.spacing = kMarkSpacing};
    row.children.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        row.children.push_back({ui::Container{
            .width = ui::fixed(lengths[i]),
            .height = ui::fixed(kMarkThickness),
            .style = mark_style(theme, marks.attention, i >= count - dimmed),
        }});
    }
    return {ui::Container{
        .child = std::make_unique<ui::Element>(ui::Element{std::move(row)}),
        .width = ui::fixed(side),
        .height = ui::fixed(kMarkBand),
        .align_x = ui::Align::center,
        .align_y = ui::Align::end,
    }};
}

// How high a starting app's icon is lifted now: hop after hop, each
// kBounceMs long, up to kBounceShare of the resting icon and never out of
// the window's band above the panel.
float bounce(const DockState& state, int64_t starting_ms) {
    const double phase = static_cast<double>(starting_ms % kBounceMs) / kBounceMs;
    const float height = std::min(kBounceShare * state.icon_size, kLabelBand);
    return height * static_cast<float>(std::sin(std::numbers::pi * phase));
}

// The line between configured items and running apps that have none,
// four fifths as high as a resting icon, on the icons' bottom line.
ui::Element separator(const DockState& state) {
    ui::Column column;
    column.children.push_back({ui::Container{
        .width = ui::fixed(kSeparatorWidth),
        .height = ui::fixed(state.icon_size * 0.8f),
        .style = separator_style(theme(state)),
    }});
    if (state.running_apps) {
        column.children.push_back({ui::Space{ui::fixed(0.0f), ui::fixed(kMarkBand)}});
    }
    return {std::move(column)};
}

// An icon standing on the bottom of a column as high as a fully magnified
// icon, so that icons grow upward and the panel keeps its height, lifted by
// lift over the rest of the dock; below it the band of its marks where the
// dock follows running apps.
ui::Element item_column(const catalogue::DockItem& item, float side, float slot, float largest,
                        float lift, std::optional<ui::Element> marks) {
    ui::Column column{.align_x = ui::Align::center};
    column.children.reserve(3);
    column.children.push_back({ui::Space{ui::fixed(0.0f), ui::fixed(slot - side)}});
    ui::Element icon{ui::Image{item.icon, side, side, std::max(largest, side)}};
    if (lift > 0.0f) {
        icon = {ui::Container{
            .child = std::make_unique<ui::Element>(std::move(icon)),
            .shift_y = -lift,
        }};
    }
    column.children.push_back(std::move(icon));
    if (marks) column.children.push_back(std::move(*marks));
    return {std::move(column)};
}

// One line, so that the label stays in its band and leaves the panel in
// place: a name wider than the window loses its middle, keeping the start
// and the end that tell similar names apart.
ui::Element hover_label(const catalogue::DockItem& item, const ui::Theme& theme) {
    return {ui::Container{
        .child = std::make_unique<ui::Element>(ui::Element{ui::Text{
            .content = item.name,
            .size = kLabelTextSize,
            .line_height = kLabelLineHeight,
            .color = label_text_color,
            .overflow = ui::Overflow::ellipsize_middle,
        }}),
        .padding = kLabelPadding,
        .style = label_style(theme),
    }};
}

// A hidden dock: the line along the bottom edge that takes the pointer, or
// nothing where there is no edge to take it.
ui::Element hidden_view(const DockState& state) {
    if (!has_edge(state)) return {ui::Space{}};
    const ui::Theme current = theme(state);
    ui::Column line;
    for (const bool dark : {true, false}) {
        line.children.push_back({ui::Container{
            .width = ui::fixed(geometry(state).panel_width()),
            .height = ui::fixed(kEdgeLine / 2.0f),
            .style = edge_style(current, dark),
        }});
    }
    return {ui::Container{
        .child = std::make_unique<ui::Element>(ui::Element{std::move(line)}),
        .width = ui::fill(),
        .height = ui::fill(),
        .align_x = ui::Align::center,
        .align_y = ui::Align::end,
    }};
}

}  // namespace

ui::Element view(const DockState& state) {
    return view(state, item_scales(state));
}

ui::Element view(const DockState& state, std::span<const float> scales) {
    const float position = state.visibility.position;
    if (position <= 0.0f) return hidden_view(state);
    const ui::Theme current = theme(state);
    const float slot = geometry(state).slot_height();
    // The largest any icon is drawn: fully magnified, or at rest when the
    // largest scale is below 1.
    const float largest = std::max(slot, state.icon_size);

    ui::Row row{.spacing = kItemSpacing, .align_y = ui::Align::end};
    row.children.reserve(state.items.size() + 1);
    const size_t separated = separated_from(state);
    for (size_t i = 0; i < state.items.size(); ++i) {
        if (separated > 0 && i == separated) row.children.push_back(separator(state));
        const float side = (i < scales.size() ? scales[i] : 1.0f) * state.icon_size;
        std::optional<ui::Element> marks;
        float lift = 0.0f;
        if (state.running_apps) {
            const Marks item_marks = dock::marks(state, state.items[i].id);
            marks = mark_band(item_marks, side, current);
            if (item_marks.starting_ms) lift = bounce(state, *item_marks.starting_ms);
        }
        row.children.push_back(
            item_column(state.items[i], side, slot, largest, lift, std::move(marks)));
    }

    // The marks' band takes its height from the bottom padding.
    ui::Padding padding = kPanelPadding;
    if (state.running_apps) padding.bottom -= kMarkBand;
    ui::Container panel{
        .child = std::make_unique<ui::Element>(ui::Element{std::move(row)}),
        .padding = padding,
        .style = panel_style(current),
    };

    ui::Column outer{.spacing = kLabelGap, .align_x = ui::Align::center};
    outer.children.reserve(2);
    // Without a hovered item an empty spacer holds the label's place, so the
    // panel stands exactly where it does under a label. A sliding dock
    // shows no label.
    const auto hovered = hovered_index(state);
    if (hovered && position >= 1.0f) {
        outer.children.push_back(hover_label(state.items[*hovered], current));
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
        // Sliding down, the panel goes below the screen's edge.
        .shift_y = (1.0f - position) * geometry(state).panel_height(),
    }};
}

}  // namespace dock

#include "dock/view.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <tuple>
#include <utility>
#include <vector>

#include "dock/geometry.hpp"
#include "dock/hide.hpp"
#include "dock/magnify.hpp"
#include "dock/theme.hpp"

namespace dock {

namespace {

constexpr ui::Padding kLabelPadding{4.0f, 8.0f, 4.0f, 8.0f};
constexpr float kLabelTextSize = 13.0f;
constexpr float kLabelLineHeight = 1.3f;
// A label is one line of text in its padding.
constexpr float kLabelHeight =
    kLabelTextSize * kLabelLineHeight + kLabelPadding.top + kLabelPadding.bottom;

// The dock is built in its own frame (see geometry.hpp) and turned to its
// edge here: lengths along the edge, depths away from it.

// The two lengths of a box of length along the edge and depth away from it.
std::pair<ui::Length, ui::Length> box(Edge edge, ui::Length length, ui::Length depth) {
    if (ui::is_vertical(edge)) return {depth, length};
    return {length, depth};
}

// The alignment that puts a child on the edge's side.
ui::Align towards_edge(Edge edge) {
    return edge == Edge::bottom || edge == Edge::right ? ui::Align::end : ui::Align::start;
}

// A container of child with alignments along the edge and across it.
ui::Container aligned(Edge edge, ui::Element child, ui::Align along, ui::Align across) {
    ui::Container container{.child = std::make_unique<ui::Element>(std::move(child))};
    if (ui::is_vertical(edge)) {
        container.align_x = across;
        container.align_y = along;
    } else {
        container.align_x = along;
        container.align_y = across;
    }
    return container;
}

// Children one after the other along the edge, aligned across it as align
// says.
ui::Element along_edge(Edge edge, std::vector<ui::Element> children, float spacing,
                       ui::Align align) {
    if (ui::is_vertical(edge)) {
        return {ui::Column{.children = std::move(children), .spacing = spacing, .align_x = align}};
    }
    return {ui::Row{.children = std::move(children), .spacing = spacing, .align_y = align}};
}

// Children across the edge, given from the far side to the edge's, centred
// along it.
ui::Element across_edge(Edge edge, std::vector<ui::Element> children) {
    if (edge == Edge::top || edge == Edge::left) std::reverse(children.begin(), children.end());
    if (ui::is_vertical(edge)) {
        return {ui::Row{.children = std::move(children), .align_y = ui::Align::center}};
    }
    return {ui::Column{.children = std::move(children), .align_x = ui::Align::center}};
}

// Empty room of length along the edge and depth away from it.
ui::Element space(Edge edge, float length, float depth) {
    const auto [width, height] = box(edge, ui::fixed(length), ui::fixed(depth));
    return {ui::Space{width, height}};
}

// A box of length along the edge and depth away from it, drawn with style.
ui::Element filled(Edge edge, float length, float depth, const ui::ContainerStyle& style) {
    const auto [width, height] = box(edge, ui::fixed(length), ui::fixed(depth));
    return {ui::Container{.width = width, .height = height, .style = style}};
}

// The padding of the panel around its icons: less on the edge's side by
// taken, where the marks' band is.
ui::Padding panel_padding(Edge edge, float taken) {
    const float along = kPanelPaddingX;
    const float depth = kPanelPaddingY;
    switch (edge) {
        case Edge::top:
            return {depth - taken, along, depth, along};
        case Edge::left:
            return {along, depth, along, depth - taken};
        case Edge::right:
            return {along, depth - taken, along, depth};
        case Edge::bottom:
            break;
    }
    return {depth, along, depth - taken, along};
}

// The marks under an icon side long: a dash per window, up to kMaxMarks
// and as many as fit under the icon, centred; one for a starting app with
// no window yet. The active app's first dash is the long one, and the dashes
// of minimised windows, last, are dimmed.
ui::Element mark_band(Edge edge, const Marks& marks, float side, const ui::Theme& theme) {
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
    std::vector<ui::Element> dashes;
    dashes.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        dashes.push_back(filled(edge, lengths[i], kMarkThickness,
                                mark_style(theme, marks.attention, i >= count - dimmed)));
    }
    ui::Container band = aligned(edge, along_edge(edge, std::move(dashes), kMarkSpacing, {}),
                                 ui::Align::center, towards_edge(edge));
    std::tie(band.width, band.height) = box(edge, ui::fixed(side), ui::fixed(kMarkBand));
    return {std::move(band)};
}

// How far a starting app's icon is lifted now: hop after hop, each
// kBounceMs long, up to kBounceShare of the resting icon and never out of
// the window's band beyond the panel.
float bounce(const DockState& state, int64_t starting_ms) {
    const double phase = static_cast<double>(starting_ms % kBounceMs) / kBounceMs;
    const float height = std::min(kBounceShare * state.icon_size, kLabelBand);
    return height * static_cast<float>(std::sin(std::numbers::pi * phase));
}

// The line between configured items and running apps that have none,
// four fifths as long as a resting icon, on the icons' common line.
ui::Element separator(const DockState& state) {
    std::vector<ui::Element> parts;
    parts.push_back(
        filled(state.edge, kSeparatorWidth, state.icon_size * 0.8f, separator_style(theme(state))));
    if (state.running_apps) parts.push_back(space(state.edge, 0.0f, kMarkBand));
    return across_edge(state.edge, std::move(parts));
}

// Room the size of the separator, where it stands at the end of a row that
// has no running app after it any more: the panel keeps its length.
ui::Element separator_room(const DockState& state) {
    return space(state.edge, kSeparatorWidth, 0.0f);
}

// An item a release would take off the dock is drawn this much smaller in
// the middle of its place, which keeps its size so that nothing else moves.
constexpr float kLeavingShare = 0.5f;

// An icon standing on the common line of a slot as deep as a fully
// magnified icon, so that icons grow away from the edge and the panel keeps
// its depth, lifted by lift off the rest of the dock; on the edge's side of
// it the band of its marks where the dock follows running apps. A leaving
// icon shrinks within its place.
ui::Element item_slot(Edge edge, const catalogue::DockItem& item, float side, float slot,
                      float largest, float lift, std::optional<ui::Element> marks, bool leaving) {
    std::vector<ui::Element> parts;
    parts.reserve(3);
    parts.push_back(space(edge, 0.0f, slot - side));
    ui::Element icon{ui::Image{item.icon, side, side, std::max(largest, side)}};
    if (leaving) {
        auto& image = std::get<ui::Image>(icon.kind);
        image.width = image.height = side * kLeavingShare;
        ui::Container place = aligned(edge, std::move(icon), ui::Align::center, ui::Align::center);
        std::tie(place.width, place.height) = box(edge, ui::fixed(side), ui::fixed(side));
        icon = {std::move(place)};
    }
    if (lift > 0.0f) {
        ui::Container lifted{.child = std::make_unique<ui::Element>(std::move(icon))};
        switch (edge) {
            case Edge::top:
                lifted.shift_y = lift;
                break;
            case Edge::left:
                lifted.shift_x = lift;
                break;
            case Edge::right:
                lifted.shift_x = -lift;
                break;
            case Edge::bottom:
                lifted.shift_y = -lift;
                break;
        }
        icon = {std::move(lifted)};
    }
    parts.push_back(std::move(icon));
    if (marks) parts.push_back(std::move(*marks));
    return across_edge(edge, std::move(parts));
}

// One line, so that the label stays in its band and leaves the panel in
// place: a name wider than its room loses its middle, keeping the start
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

// The whole window, with what it shows placed along and across it.
ui::Element whole_window(ui::Container container) {
    container.width = ui::fill();
    container.height = ui::fill();
    return {std::move(container)};
}

// A hidden dock: the line along the edge that takes the pointer, or
// nothing where there is no edge to take it.
ui::Element hidden_view(const DockState& state) {
    if (!has_edge(state)) return {ui::Space{}};
    const ui::Theme current = theme(state);
    const float length = geometry(state).panel_width();
    std::vector<ui::Element> rows;
    for (const bool dark : {true, false}) {
        rows.push_back(filled(state.edge, length, kEdgeLine / 2.0f, edge_style(current, dark)));
    }
    return whole_window(aligned(state.edge, across_edge(state.edge, std::move(rows)),
                                ui::Align::center, towards_edge(state.edge)));
}

// The panel as long as the icons at scales make it.
float magnified_length(const Geometry& measures, std::span<const float> scales) {
    float length = measures.panel_width();
    for (size_t i = 0; i < measures.item_count && i < scales.size(); ++i) {
        length += (scales[i] - 1.0f) * measures.icon_size;
    }
    return length;
}

// Where along the magnified panel the centre of the icon at place index is,
// with the separator before place separated (0 for none).
float magnified_center(const Geometry& measures, std::span<const float> scales, size_t index,
                       size_t separated) {
    const auto side = [&](size_t i) {
        return (i < scales.size() ? scales[i] : 1.0f) * measures.icon_size;
    };
    float center = kPanelPaddingX + side(index) * 0.5f;
    for (size_t i = 0; i < index; ++i) center += side(i) + kItemSpacing;
    if (separated > 0 && index >= separated) center += kSeparatorRoom;
    return center;
}

// The panel and the label of a dock on the left or right edge: the panel
// centred along the edge, the label beside it, its text across, centred on
// the hovered icon, at place hovered of a row with the separator before
// place separated.
ui::Element side_view(const DockState& state, std::span<const float> scales, ui::Element panel,
                      std::optional<ui::Element> label, size_t hovered, size_t separated) {
    const Geometry measures = geometry(state);
    const Edge edge = state.edge;
    const float window_length = measures.window_width();
    const float start = (window_length - magnified_length(measures, scales)) * 0.5f;

    ui::Column panel_column;
    panel_column.children.push_back({ui::Space{ui::fixed(0.0f), ui::fixed(start)}});
    panel_column.children.push_back(std::move(panel));

    const ui::Align inwards = edge == Edge::left ? ui::Align::start : ui::Align::end;
    ui::Container label_room{.width = ui::fixed(measures.side_label), .align_x = inwards};
    if (label) {
        const float center = start + magnified_center(measures, scales, hovered, separated);
        const float top =
            std::max(std::min(center - kLabelHeight * 0.5f, window_length - kLabelHeight), 0.0f);
        ui::Column column{.align_x = inwards};
        column.children.push_back({ui::Space{ui::fixed(0.0f), ui::fixed(top)}});
        column.children.push_back(std::move(*label));
        label_room.child = std::make_unique<ui::Element>(ui::Element{std::move(column)});
    }

    ui::Row row{.spacing = kLabelGap};
    row.children.reserve(2);
    row.children.push_back({std::move(panel_column)});
    row.children.push_back({std::move(label_room)});
    if (edge == Edge::right) std::reverse(row.children.begin(), row.children.end());
    return {std::move(row)};
}

}  // namespace

ui::Element view(const DockState& state) {
    // Under the menu the icons rest, wherever the pointer is.
    if (state.menu_shown) return view(state, {});
    return view(state, item_scales(state));
}

ui::Element view(const DockState& state, std::span<const float> scales) {
    const float position = state.visibility.position;
    if (position <= 0.0f) return hidden_view(state);
    const Edge edge = state.edge;
    const ui::Theme current = theme(state);
    const Geometry measures = geometry(state);
    const float slot = measures.slot_height();
    // The largest any icon is drawn: fully magnified, or at rest when the
    // largest scale is below 1.
    const float largest = std::max(slot, state.icon_size);

    // A drag shows the row as it would be if dropped now: the scales go
    // with the places, the items move. Empty but during such a drag.
    const std::vector<size_t> order = shown_order(state);
    const auto item_at = [&](size_t place) { return order.empty() ? place : order[place]; };
    const auto hovered = hovered_index(state);
    const std::optional<size_t> leaving_item = leaving(state);
    std::optional<size_t> hovered_place;

    std::vector<ui::Element> slots;
    slots.reserve(state.items.size() + 1);
    const size_t separated = shown_separator(state);
    for (size_t i = 0; i < state.items.size(); ++i) {
        if (separated > 0 && i == separated) slots.push_back(separator(state));
        const size_t item = item_at(i);
        if (item == hovered) hovered_place = i;
        const float side = (i < scales.size() ? scales[i] : 1.0f) * state.icon_size;
        std::optional<ui::Element> marks;
        float lift = 0.0f;
        if (state.running_apps) {
            const Marks item_marks = dock::marks(state, state.items[item].id);
            marks = mark_band(edge, item_marks, side, current);
            if (item_marks.starting_ms) lift = bounce(state, *item_marks.starting_ms);
        }
        slots.push_back(item_slot(edge, state.items[item], side, slot, largest, lift,
                                  std::move(marks), item == leaving_item));
    }
    if (separated > 0 && separated == state.items.size()) slots.push_back(separator_room(state));

    // The marks' band takes its depth from the padding on the edge's side.
    ui::Container panel{
        .child = std::make_unique<ui::Element>(
            along_edge(edge, std::move(slots), kItemSpacing, towards_edge(edge))),
        .padding = panel_padding(edge, state.running_apps ? kMarkBand : 0.0f),
        .style = panel_style(current),
    };

    // A sliding dock shows no label.
    std::optional<ui::Element> label;
    if (hovered && position >= 1.0f) label = hover_label(state.items[*hovered], current);
    // Sliding away, the panel goes beyond the screen's edge.
    const float hidden_depth = (1.0f - position) * measures.panel_height();

    if (ui::is_vertical(edge)) {
        ui::Container window =
            aligned(edge,
                    side_view(state, scales, {std::move(panel)}, std::move(label),
                              hovered_place.value_or(0), separated),
                    ui::Align::start, towards_edge(edge));
        window.shift_x = edge == Edge::left ? -hidden_depth : hidden_depth;
        return whole_window(std::move(window));
    }

    ui::Column outer{.spacing = kLabelGap, .align_x = ui::Align::center};
    outer.children.reserve(2);
    // Without a hovered item an empty spacer holds the label's place, so the
    // panel stands exactly where it does under a label.
    outer.children.push_back(label ? std::move(*label)
                                   : ui::Element{ui::Space{ui::fixed(0.0f), ui::fixed(0.0f)}});
    outer.children.push_back({std::move(panel)});
    if (edge == Edge::top) std::reverse(outer.children.begin(), outer.children.end());

    ui::Container window = aligned(edge, {std::move(outer)}, ui::Align::center, towards_edge(edge));
    window.shift_y = edge == Edge::top ? -hidden_depth : hidden_depth;
    return whole_window(std::move(window));
}

}  // namespace dock

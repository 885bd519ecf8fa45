#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "config/config.hpp"
#include "ui/layout.hpp"
#include "ui/screen.hpp"

namespace dock {

// Where everything of the dock lies, in logical pixels: the one place the
// panel's measures are written down. Start-up sizes the window with it, the
// view builds the panel from it, and update hit-tests with it.
//
// The measures are those of a dock on the bottom edge, in the dock's own
// frame: x runs along the edge (left to right, or top to bottom on the left
// and right edges), y towards the edge, which is the frame's bottom.
// Widths are lengths along the edge, heights depths away from it; a dock on
// another edge is the same dock turned (see Geometry::to_frame).

// Room inside the panel left and right of the row of icons, and above and
// below it.
inline constexpr float kPanelPaddingX = 14.0f;
inline constexpr float kPanelPaddingY = 8.0f;
// Between neighbouring icons.
inline constexpr float kItemSpacing = 6.0f;
// An icon's hit range reaches this far beyond its edges: half the spacing, so
// resting ranges meet midway between icons.
inline constexpr float kHitSlack = kItemSpacing / 2.0f;
// The marks under a running app's icon, in a band of the panel's bottom
// padding under the icons, so that they change neither the panel nor the
// window: a dash per window, light inside a dark outline of kMarkOutline so
// that it stands out on the panel over any wallpaper; the active app's
// first dash is longer. Lengths and gaps are even, so that under an icon of
// even size at rest the marks fall on whole pixels.
inline constexpr float kMarkLength = 10.0f;
inline constexpr float kActiveMarkLength = 22.0f;
inline constexpr float kMarkThickness = 5.0f;
inline constexpr float kMarkOutline = 1.0f;
inline constexpr float kMarkSpacing = 2.0f;
inline constexpr float kMarkBand = 6.0f;
inline constexpr size_t kMaxMarks = 3;
// A hidden dock's line along the edge, which takes the pointer: a
// dark row over a light one, so that it shows on any wallpaper.
inline constexpr float kEdgeLine = 2.0f;
// How high a starting app's icon hops, at most, as a share of the resting
// icon, and how long a hop takes.
inline constexpr float kBounceShare = 0.4f;
inline constexpr int64_t kBounceMs = 700;
// Between the configured items and the running apps that have none: a thin
// line, with the spacing on both sides.
inline constexpr float kSeparatorWidth = 2.0f;
inline constexpr float kSeparatorRoom = kSeparatorWidth + kItemSpacing;
// The band above the fully magnified row that holds the hover label.
inline constexpr float kLabelBand = 50.0f;
// Between the label and the panel.
inline constexpr float kLabelGap = 4.0f;
// On the left and right edges the label stands beside the hovered icon:
// the window keeps this much room beside the panel for it, or a third of
// the monitor's width where that is less; a longer name loses its middle.
inline constexpr float kSideLabelRoom = 320.0f;

using Edge = ui::Edge;

// The dock's measures for icon_size, max_scale and item_count items, with
// margin left free on each side of the resting panel for magnified icons to
// grow into. The window is the resting panel with its margins, as high as the
// fully magnified row with its padding and the label band above it.
struct Geometry {
    float icon_size = config::kDefaultIconSize;
    float max_scale = config::kDefaultMaxScale;
    size_t item_count = 0;
    // Room either side of the resting panel: see magnification_margin.
    float margin = 0.0f;
    // The first item after a separator; 0 for none.
    size_t separated_from = 0;
    Edge edge = Edge::bottom;
    // On the left and right edges, the room beside the panel for the label.
    float side_label = kSideLabelRoom;

    // The height of every item's column: a fully magnified icon, so that
    // icons grow upward and the panel keeps its height.
    float slot_height() const { return icon_size * max_scale; }
    float panel_height() const { return slot_height() + 2.0f * kPanelPaddingY; }
    // The resting panel: every icon at scale 1 with the spacing between them.
    float panel_width() const;
    float window_width() const { return panel_width() + 2.0f * margin; }
    // The panel and the room for the label beyond it.
    float window_height() const {
        return panel_height() + (ui::is_vertical(edge) ? kLabelGap + side_label : kLabelBand);
    }
    // The window as the window system sees it: turned on the left and right
    // edges.
    ui::Size window_size() const;
    // A point of the window in the dock's frame.
    ui::Point to_frame(ui::Point window_point) const;

    // The x centre of item j in the resting row, in window coordinates.
    float resting_center(size_t j) const;
    // Half the width of the hit range of an icon drawn at scale.
    float hit_half_width(float scale) const { return scale * icon_size * 0.5f + kHitSlack; }
    // A pointer position the dock reacts to: right of the window's left
    // edge, from its top down to the panel's bottom. Every comparison with
    // NaN is false: such a position is outside.
    bool in_zone(float x, float y) const { return x >= 0.0f && y >= 0.0f && y <= window_height(); }

    // The resting panel and the label band, in window coordinates.
    ui::Rect resting_panel() const;
    ui::Rect label_band() const;
};

// Where on the screen the dock goes: centred along an edge of an area (a
// monitor, or the whole screen), flush with it. The one place that turns
// the dock's measures into places on the screen.
struct Placement {
    Edge edge = Edge::bottom;
    ui::PixelRect area;

    // Where a window of size goes, exactly. Nothing is clamped.
    ui::Rect place(ui::Size size) const;
    ui::Rect window_area(const Geometry& geometry) const { return place(geometry.window_size()); }
    // A window of size in whole pixels: the size rounded up so nothing
    // drawn is cut, placed as place does, the position rounded; nothing
    // when it is a window no window system can make (not finite, empty,
    // inverted or beyond kLargestWindowSide).
    std::optional<ui::PixelRect> window_of(ui::Size size) const;
    std::optional<ui::PixelRect> window(const Geometry& geometry) const {
        return window_of(geometry.window_size());
    }
    // The resting panel on the screen, in whole pixels, for the dock window
    // at window: centred in it along the edge, on the edge.
    ui::PixelRect panel(const Geometry& geometry, const ui::PixelRect& window) const;
    // What other windows keep clear of for the panel at panel: its depth
    // from the edge, along its length.
    ui::Strip reserve(const ui::PixelRect& panel) const;
};

// The smallest resting icon the dock shrinks its icons to so that its row
// fits its monitor.
inline constexpr uint16_t kSmallestFittedIcon = 16;

// The most items a row of icon_size icons can show on any monitor: those
// whose resting row, shrunk as far as fit_row shrinks it, fits the widest
// window there can be.
size_t most_items(uint16_t icon_size);

// The resting icon size and how many of the items, from the first, the dock
// shows so that its window fits area.
struct RowFit {
    uint16_t icon_size = 0;
    size_t shown = 0;
    friend bool operator==(const RowFit&, const RowFit&) = default;
};
// As configured where the window fits; else the largest whole size, down to
// kSmallestFittedIcon (or the configured size where that is smaller), with
// which the window of the fully magnified row fits, as wide and, as far as
// icons can shrink, as high as area; else that smallest size with as many
// items as fit, and at least one. A max_scale that is not finite leaves
// everything as configured: no window holds it.
// area is in the dock's frame: its length along the edge is its width.
RowFit fit_row(ui::Size area, uint16_t icon_size, float max_scale, bool magnification,
               size_t item_count, size_t separated_from = 0, Edge edge = Edge::bottom,
               float side_label = kSideLabelRoom);

// The room beside the panel for the label on the left and right edges of a
// monitor monitor_width wide.
float side_label_room(float monitor_width);

// The room the window leaves on each side of the resting panel so that
// magnified icons never outgrow it: half the largest widening of the row
// over every pointer position, rounded up to whole pixels. 0 when icons do
// not grow.
float magnification_margin(size_t item_count, float icon_size, float max_scale, bool magnification,
                           size_t separated_from = 0);

}  // namespace dock

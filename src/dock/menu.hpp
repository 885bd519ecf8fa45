#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "catalogue/item.hpp"
#include "dock/geometry.hpp"
#include "dock/state.hpp"
#include "ui/element.hpp"
#include "ui/event.hpp"
#include "ui/layout.hpp"
#include "ui/rect.hpp"
#include "ui/style.hpp"

namespace dock {

// The menu a secondary press on an item opens beside it, in a window of its
// own: what it lists, how it answers input in that window, how it looks and
// where it goes. Choosing an entry gives a command; the program carries it
// out.

// Run the item's desktop action of this index (see DockItem::actions).
struct RunAction {
    size_t action;
    friend bool operator==(const RunAction&, const RunAction&) = default;
};
// Bring the window forward.
struct ActivateWindow {
    uint64_t window;
    friend bool operator==(const ActivateWindow&, const ActivateWindow&) = default;
};
// Start another copy of the app, as a middle press on the item does.
struct NewWindow {
    friend bool operator==(const NewWindow&, const NewWindow&) = default;
};
// Ask each of the windows to close, as their own close buttons do.
struct CloseWindows {
    std::vector<uint64_t> windows;
    friend bool operator==(const CloseWindows&, const CloseWindows&) = default;
};
// Keep the item among the configured ones (at their end), or take it out.
struct SetKept {
    bool kept;
    friend bool operator==(const SetKept&, const SetKept&) = default;
};
using MenuCommand = std::variant<RunAction, ActivateWindow, NewWindow, CloseWindows, SetKept>;

struct MenuEntry {
    std::string label;
    MenuCommand command;
    // A check entry shows a tick when true; nothing for a plain entry.
    std::optional<bool> checked = std::nullopt;
    // The active window's entry, drawn with a dot before it.
    bool marked = false;
    // The first entry of a group after another: a line above it.
    bool separated = false;
    friend bool operator==(const MenuEntry&, const MenuEntry&) = default;
};

struct Menu {
    catalogue::ItemId item;
    std::vector<MenuEntry> entries;
    std::optional<size_t> highlighted = std::nullopt;
    // Where the pointer last was, in the menu window's coordinates (outside
    // it while the pointer is grabbed); nothing before it came or after it
    // left.
    std::optional<ui::Point> pointer = std::nullopt;
};

// The most windows the menu lists, the first opened first; "Close" still
// closes them all. A menu taller than the screen could not be worked.
inline constexpr size_t kMaxMenuWindows = 20;

// The menu of an item: its desktop actions; with running_apps and windows
// of the item, one entry per window (the active one marked), "New window"
// where the item has a command line, and "Close" or "Close N windows";
// then "Keep in dock", checked for a configured item (left out for the
// last one, which the dock cannot do without), unchecked for a running
// app's item that has a desktop entry to start it with. A line between
// these groups. Nothing for an item not in the state, or when nothing
// would be listed: then no menu opens.
std::optional<Menu> menu_for(const DockState& state, const catalogue::ItemId& item);

struct MenuOutcome {
    // The menu is done: close its window.
    bool close = false;
    std::optional<MenuCommand> chosen = std::nullopt;
    friend bool operator==(const MenuOutcome&, const MenuOutcome&) = default;
};

// Applies one input event of the menu window, of size window. Motion
// highlights the entry under the pointer (nothing between entries),
// leaving clears it; a primary or secondary release on an entry chooses
// it, so that a press on the item, a drag and a release there work as a
// click does; a press outside the window closes the menu. Up and Down move
// the highlight, round from one end to the other, Home and End go to the
// ends, Enter chooses the highlighted entry, Escape closes. Choosing
// closes.
MenuOutcome menu_update(Menu& menu, const ui::Event& event, ui::Size window);

// The entry whose line holds point, in a menu window of size window.
std::optional<size_t> entry_at(const Menu& menu, ui::Point point, ui::Size window);
// Where entry index's line is in the menu window.
ui::Rect entry_rect(const Menu& menu, size_t index, ui::Size window);

// The window the menu needs: wide enough for its longest label up to
// kMaxMenuLabel (longer ones lose their middle), never narrower than
// kMinMenuWidth; a line per entry, in whole pixels.
inline constexpr float kMaxMenuLabel = 320.0f;
inline constexpr float kMinMenuWidth = 120.0f;
ui::Size menu_size(const Menu& menu, const ui::TextMeasure& measure);

// What the menu window shows, filling it: the dock's label look, a line
// per entry, the highlighted one on a lighter ground (menu_highlight_style),
// a tick before a checked entry, a dot before the active window's.
ui::Element menu_view(const Menu& menu);
ui::ContainerStyle menu_highlight_style(const ui::Theme& theme);

// Between the menu and the item.
inline constexpr int kMenuGap = 6;

// Where a menu of size goes on the monitor for the item at item (on the
// screen, see item_area) of a dock on edge: beyond the item away from the
// edge and centred on it; on the item's other side where it does not fit
// there but does there; shifted along to stay on the monitor, and cut to
// the monitor where it is larger.
ui::PixelRect menu_rect(Edge edge, const ui::PixelRect& item, ui::Size menu,
                        const ui::PixelRect& monitor);

// Where item index of the dock is on the screen, for the dock window at
// window: as long along the edge as its resting icon, and as deep as the
// whole panel, so that a menu beyond it covers neither the panel nor the
// icon when magnified.
ui::PixelRect item_area(const Geometry& geometry, const ui::PixelRect& window, size_t index);

}  // namespace dock

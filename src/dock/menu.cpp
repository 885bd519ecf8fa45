/*
 * Builds the menu of a dock item, measures and draws it, steers it with pointer and keys, and
 * finds its place on the monitor. menu_for collects the entries in groups; menu_size, entry_rect,
 * entry_at and menu_view then walk that list with the same row and separator heights, so they have
 * to change together or clicks land on the wrong entry. menu_update changes the pointer and
 * highlight kept in Menu and runs no command itself: it reports through MenuOutcome what was
 * chosen and whether to close. item_area and menu_rect work in whole screen pixels.
 */
#include "dock/menu.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "dock/theme.hpp"

namespace dock {

namespace {

// Around the entries, inside the menu's rounded ground.
constexpr float kMenuPadding = 4.0f;
constexpr float kRowHeight = 26.0f;
constexpr float kRowPaddingX = 10.0f;
// Before every label, for the tick or the dot, so that labels line up.
constexpr float kMarkSlot = 16.0f;
constexpr float kDotSize = 6.0f;
// The band a line between groups takes, and how far the line stays from
// the sides.
constexpr float kSeparatorBand = 9.0f;
constexpr float kSeparatorLine = 1.0f;
constexpr float kSeparatorInset = 8.0f;
constexpr float kMenuTextSize = 13.0f;
constexpr float kMenuLineHeight = 1.3f;

constexpr ui::ContainerStyle kNoStyle{};

std::string close_label(size_t windows) {
    return windows == 1 ? "Close" : "Close " + std::to_string(windows) + " windows";
}

// A line above the group of entries from begin on, where others come
// before it.
void separate(std::vector<MenuEntry>& entries, size_t begin) {
    // An empty group leaves begin at entries.size(), where there is no entry to mark; a begin of 0
    // means no group stands above.
    if (begin > 0 && begin < entries.size()) entries[begin].separated = true;
}

bool inside(ui::Point point, ui::Size window) {
    return point.x >= 0.0f && point.y >= 0.0f && point.x < window.width && point.y < window.height;
}

// The entry under the pointer where it is over the window.
std::optional<size_t> pointed(const Menu& menu, ui::Size window) {
    // entry_at does not look at the window's height, and menu_rect may cut the menu to the
    // monitor. Without the test for inside, a pointer below a cut window would hit a row that is
    // not on show.
    if (!menu.pointer || !inside(*menu.pointer, window)) return std::nullopt;
    return entry_at(menu, *menu.pointer, window);
}

MenuOutcome choose(const Menu& menu, size_t index) {
    // index has to be below entries.size(); both callers make sure of it first.
    return {.close = true, .chosen = menu.entries[index].command};
}

// The highlight after a key, on n entries.
std::optional<size_t> moved(std::optional<size_t> highlighted, ui::Key key, size_t n) {
    // A highlight past the end counts as none. n must not be 0: n - 1 would wrap and % n would
    // divide by zero, so the key handler returns before this for an empty menu.
    if (highlighted && *highlighted >= n) highlighted.reset();
    switch (key) {
        case ui::Key::up:
            // Adding n before taking 1 keeps the unsigned index from wrapping below zero: with 3
            // entries, up from 0 gives (0 + 3 - 1) % 3 = 2. With no highlight, up starts at the
            // last entry and down at the first.
            return highlighted ? (*highlighted + n - 1) % n : n - 1;
        case ui::Key::down:
            return highlighted ? (*highlighted + 1) % n : 0;
        case ui::Key::home:
            return 0;
        case ui::Key::end:
            return n - 1;
        default:
            return highlighted;
    }
}

ui::Text entry_text(const MenuEntry& entry) {
    // Both menu_size and entry_line take their text from here, so the width measured is that of
    // the text drawn.
    return {
        .content = entry.label,
        .size = kMenuTextSize,
        .line_height = kMenuLineHeight,
        .color = label_text_color,
        .overflow = ui::Overflow::ellipsize_middle,
    };
}

ui::ContainerStyle filled_style(ui::Color color, float radius) {
    ui::ContainerStyle style;
    style.background = color;
    style.border.radius = {radius, radius, radius, radius};
    return style;
}

// The tick of a checked entry, the dot of the active window's, or room.
ui::Element mark(const MenuEntry& entry) {
    ui::Container slot{.width = ui::fixed(kMarkSlot),
                       .height = ui::fixed(kRowHeight),
                       .align_x = ui::Align::start,
                       .align_y = ui::Align::center};
    // A tick wins over a dot. An entry with checked set to false falls through like one without a
    // checked state, and the slot keeps its width even when empty.
    if (entry.checked.value_or(false)) {
        slot.child = std::make_unique<ui::Element>(ui::Element{ui::Text{
            .content = "\u2713",
            .size = kMenuTextSize,
            .line_height = kMenuLineHeight,
            .color = label_text_color,
        }});
    } else if (entry.marked) {
        // The radius of half the side makes the 6 pixel square a disc.
        slot.child = std::make_unique<ui::Element>(ui::Element{ui::Container{
            .width = ui::fixed(kDotSize),
            .height = ui::fixed(kDotSize),
            .style = filled_style(label_text_color, kDotSize / 2.0f),
        }});
    }
    return {std::move(slot)};
}

ui::Element entry_line(const MenuEntry& entry, bool highlighted, const ui::Theme& theme) {
    ui::Row row{.align_y = ui::Align::center};
    row.children.reserve(2);
    row.children.push_back(mark(entry));
    row.children.push_back({entry_text(entry)});
    return {ui::Container{
        .child = std::make_unique<ui::Element>(ui::Element{std::move(row)}),
        .width = ui::fill(),
        .height = ui::fixed(kRowHeight),
        .padding = {0.0f, kRowPaddingX, 0.0f, kRowPaddingX},
        .style = highlighted ? menu_highlight_style(theme) : kNoStyle,
    }};
}

ui::Element separator_line() {
    // (9 - 1) / 2 leaves 4 pixels above and below the line, which centres it in its band.
    const float room = (kSeparatorBand - kSeparatorLine) / 2.0f;
    return {ui::Container{
        .child = std::make_unique<ui::Element>(ui::Element{ui::Container{
            .width = ui::fill(),
            .height = ui::fixed(kSeparatorLine),
            .style = filled_style({1.0f, 1.0f, 1.0f, 0.18f}, 0.0f),
        }}),
        .width = ui::fill(),
        .height = ui::fixed(kSeparatorBand),
        .padding = {room, kSeparatorInset, room, kSeparatorInset},
    }};
}

// What each input event does to the menu.
struct MenuInput {
    // Held by reference, so the handlers change the caller's menu although they are const.
    // std::visit needs a handler here that accepts every alternative of ui::Event.
    Menu& menu;
    ui::Size window;

    MenuOutcome point_at(ui::Point point) const {
        menu.pointer = point;
        // Over the padding or a separator this clears the highlight, even one set by the keys.
        menu.highlighted = pointed(menu, window);
        return {};
    }
    MenuOutcome operator()(const ui::PointerMoved& moved) const {
        return point_at({moved.x, moved.y});
    }
    MenuOutcome operator()(const ui::PointerEntered& entered) const {
        return point_at({entered.x, entered.y});
    }
    MenuOutcome operator()(const ui::PointerLeft&) const {
        // With the pointer forgotten, a press that comes before the next move or entry counts as
        // outside and closes the menu.
        menu.pointer.reset();
        menu.highlighted.reset();
        return {};
    }
    MenuOutcome operator()(const ui::ButtonPressed&) const {
        // Under the menu's grab, a press anywhere else lands here too. One
        // inside waits for its release, which chooses.
        if (!menu.pointer || !inside(*menu.pointer, window)) return {.close = true};
        return {};
    }
    MenuOutcome operator()(const ui::ButtonReleased& released) const {
        if (released.button != ui::Button::primary && released.button != ui::Button::secondary) {
            return {};
        }
        // Looks up the entry at the last known pointer position and not the highlight, which the
        // keys may have moved elsewhere since. A release over padding or a separator chooses
        // nothing and leaves the menu open.
        const auto entry = pointed(menu, window);
        return entry ? choose(menu, *entry) : MenuOutcome{};
    }
    MenuOutcome operator()(const ui::KeyPressed& key) const {
        // The test for an empty menu has to come before moved, which cannot work with no entries.
        if (key.key == ui::Key::escape || menu.entries.empty()) return {.close = true};
        if (key.key != ui::Key::enter) {
            menu.highlighted = moved(menu.highlighted, key.key, menu.entries.size());
            return {};
        }
        // Enter without a valid highlight does nothing, and the menu stays open.
        if (menu.highlighted && *menu.highlighted < menu.entries.size()) {
            return choose(menu, *menu.highlighted);
        }
        return {};
    }
    MenuOutcome operator()(const ui::OtherEvent&) const { return {}; }
};

// The start of a box of length at start, moved as little as keeps it in
// [low, high); low where it is longer than that.
int shifted_into(int start, int length, int low, int high) {
    // In [0, 1000), a box of 100 at 950 moves to 900. One of 1200 gives -200 from the inner min,
    // and the outer max brings it back to 0.
    return std::max(std::min(start, high - length), low);
}

}  // namespace

// The groups are the item's own actions, then its windows, then whether it is kept. Nothing is
// returned for an id that is not among the items or for an item that ends up with no entries.
std::optional<Menu> menu_for(const DockState& state, const catalogue::ItemId& id) {
    const auto found = std::find_if(state.items.begin(), state.items.end(),
                                    [&](const catalogue::DockItem& item) { return item.id == id; });
    if (found == state.items.end()) return std::nullopt;
    const catalogue::DockItem& item = *found;
    const auto index = static_cast<size_t>(found - state.items.begin());

    Menu menu{.item = id};
    std::vector<MenuEntry>& entries = menu.entries;
    for (size_t i = 0; i < item.actions.size(); ++i) {
        // The command carries the action's index, so it holds as long as item.actions keeps its
        // order.
        entries.push_back({.label = item.actions[i].name, .command = RunAction{i}});
    }

    if (state.running_apps) {
        const size_t begin = entries.size();
        std::vector<uint64_t> windows;
        for (const ItemWindow& w : state.windows) {
            if (w.item != id) continue;
            // Recorded before the limit is tested: windows past kMaxMenuWindows get no entry of
            // their own but are still counted and closed by the last entry of the group.
            windows.push_back(w.window.id);
            if (windows.size() > kMaxMenuWindows) continue;
            // The window system tells the dock no titles: each window is
            // listed by its app's name, the active one marked.
            entries.push_back({.label = item.name,
                               .command = ActivateWindow{w.window.id},
                               .marked = w.window.active});
        }
        if (!windows.empty()) {
            // An app shown without a command line has nothing to start.
            if (!item.exec.empty())
                entries.push_back({.label = "New window", .command = NewWindow{}});
            // The initialisers run in the order written, so the label reads windows.size() before
            // the vector is moved into the command.
            entries.push_back({.label = close_label(windows.size()),
                               .command = CloseWindows{std::move(windows)}});
        }
        separate(entries, begin);
    }

    const size_t begin = entries.size();
    // Relies on the configured items coming first in state.items, the first state.pinned of them.
    const bool configured = index < state.pinned;
    // The last configured item gets no such entry, so this menu cannot empty the configured row.
    // An item that is not configured needs a desktop id that is not empty.
    if (configured ? state.pinned > 1 : item.desktop_id && !item.desktop_id->empty()) {
        entries.push_back(
            {.label = "Keep in dock", .command = SetKept{!configured}, .checked = configured});
    }
    separate(entries, begin);

    if (entries.empty()) return std::nullopt;
    return menu;
}

MenuOutcome menu_update(Menu& menu, const ui::Event& event, ui::Size window) {
    return std::visit(MenuInput{menu, window}, event);
}

// The counterpart of entry_at. With a separator above the third entry, index 2 starts at 4 + 26 +
// 26 + 9 = 65. An index past the end gives the place just below the last row.
ui::Rect entry_rect(const Menu& menu, size_t index, ui::Size window) {
    float y = kMenuPadding;
    for (size_t i = 0; i < index && i < menu.entries.size(); ++i) {
        if (menu.entries[i].separated) y += kSeparatorBand;
        y += kRowHeight;
    }
    if (index < menu.entries.size() && menu.entries[index].separated) y += kSeparatorBand;
    return {kMenuPadding, y, std::max(window.width - 2.0f * kMenuPadding, 0.0f), kRowHeight};
}

std::optional<size_t> entry_at(const Menu& menu, ui::Point point, ui::Size window) {
    if (point.x < kMenuPadding || point.x >= window.width - kMenuPadding) return std::nullopt;
    float y = kMenuPadding;
    for (size_t i = 0; i < menu.entries.size(); ++i) {
        // The band is skipped before the row is tested, so a point on a separator belongs to no
        // entry. If the second entry is separated, 30 up to 39 is the band and 39 up to 65 its
        // row.
        if (menu.entries[i].separated) y += kSeparatorBand;
        if (point.y >= y && point.y < y + kRowHeight) return i;
        y += kRowHeight;
    }
    return std::nullopt;
}

// Three entries with one separator are 8 + 3 * 26 + 9 = 95 high. A widest label of 100 needs 28 +
// 16 + 100 = 144 across, before the minimum width applies.
ui::Size menu_size(const Menu& menu, const ui::TextMeasure& measure) {
    float widest = 0.0f;
    float height = 2.0f * kMenuPadding;
    for (const MenuEntry& entry : menu.entries) {
        widest = std::max(widest, measure(entry_text(entry), kMaxMenuLabel).width);
        height += kRowHeight + (entry.separated ? kSeparatorBand : 0.0f);
    }
    // A measure that answers nonsense still gives a window that can be made.
    if (!(widest >= 0.0f)) widest = 0.0f;
    const float width =
        2.0f * (kMenuPadding + kRowPaddingX) + kMarkSlot + std::min(widest, kMaxMenuLabel);
    return {std::ceil(std::max(width, kMinMenuWidth)), std::ceil(height)};
}

ui::ContainerStyle menu_highlight_style(const ui::Theme&) {
    return filled_style({1.0f, 1.0f, 1.0f, 0.16f}, 4.0f);
}

ui::Element menu_view(const Menu& menu) {
    const ui::Theme current = theme(DockState{});
    ui::Column lines;
    // Room for a separator and a row per entry, the most the loop can add.
    lines.children.reserve(menu.entries.size() * 2);
    for (size_t i = 0; i < menu.entries.size(); ++i) {
        const MenuEntry& entry = menu.entries[i];
        if (entry.separated) lines.children.push_back(separator_line());
        // An unset highlight equals no index, so no row is lit then.
        lines.children.push_back(entry_line(entry, menu.highlighted == i, current));
    }
    return {ui::Container{
        .child = std::make_unique<ui::Element>(ui::Element{std::move(lines)}),
        .width = ui::fill(),
        .height = ui::fill(),
        .padding = {kMenuPadding, kMenuPadding, kMenuPadding, kMenuPadding},
        .style = label_style(current),
    }};
}

ui::PixelRect menu_rect(Edge edge, const ui::PixelRect& item, ui::Size menu,
                        const ui::PixelRect& monitor) {
    // Not finite or negative sizes count as nothing; none is larger than
    // the monitor.
    const auto whole = [](float length, int most) {
        // Not a number fails the comparison and gives 0. The limit is applied before the cast, so
        // an infinite length becomes the monitor's and never reaches int.
        return length > 0.0f ? static_cast<int>(std::min(std::ceil(length), float(most))) : 0;
    };
    const int width = whole(menu.width, monitor.width);
    const int height = whole(menu.height, monitor.height);
    const int left = monitor.x;
    const int top = monitor.y;
    const int right = monitor.x + monitor.width;
    const int bottom = monitor.y + monitor.height;

    // Across the edge: the side away from it first, the other where only
    // that one has room.
    const auto across = [](int away, int back, bool away_fits, bool back_fits) {
        // Where neither side has room the away side stays, and the final shift pushes the menu
        // back over the item as far as it must.
        return away_fits || !back_fits ? away : back;
    };
    // Centred on the item both ways; the switch then replaces the coordinate across the edge. An
    // item at 100, 60 wide, puts a menu 200 wide at 100 + (60 - 200) / 2 = 30.
    int x = item.x + (item.width - width) / 2;
    int y = item.y + (item.height - height) / 2;
    switch (edge) {
        case Edge::top: {
            const int below = item.y + item.height + kMenuGap;
            const int above = item.y - kMenuGap - height;
            y = across(below, above, below + height <= bottom, above >= top);
            break;
        }
        case Edge::left: {
            const int beyond = item.x + item.width + kMenuGap;
            const int before = item.x - kMenuGap - width;
            x = across(beyond, before, beyond + width <= right, before >= left);
            break;
        }
        case Edge::right: {
            const int before = item.x - kMenuGap - width;
            const int beyond = item.x + item.width + kMenuGap;
            x = across(before, beyond, before >= left, beyond + width <= right);
            break;
        }
        case Edge::bottom: {
            const int above = item.y - kMenuGap - height;
            const int below = item.y + item.height + kMenuGap;
            y = across(above, below, above >= top, below + height <= bottom);
            break;
        }
    }
    // Near a corner this gives up the centring to keep the menu on the monitor. The sizes were
    // limited to the monitor above, so the shifted box fits whole.
    return {shifted_into(x, width, left, right), shifted_into(y, height, top, bottom), width,
            height};
}

ui::PixelRect item_area(const Geometry& geometry, const ui::PixelRect& window, size_t index) {
    const float center = geometry.resting_center(index);
    // Rounded outwards to cover the whole resting icon: centre 50.5 and size 48 run from 26.5 to
    // 74.5, which becomes 26 to 75.
    const int start = static_cast<int>(std::floor(center - geometry.icon_size * 0.5f));
    const int end = static_cast<int>(std::ceil(center + geometry.icon_size * 0.5f));
    // The full depth of the panel, not of the icon, so a menu placed beside this area also clears
    // the panel's padding.
    const int depth = static_cast<int>(std::ceil(geometry.panel_height()));
    switch (geometry.edge) {
        case Edge::top:
            return {window.x + start, window.y, end - start, depth};
        case Edge::left:
            return {window.x, window.y + start, depth, end - start};
        case Edge::right:
            // The window also holds the label's room on the side away from the edge, so on the
            // right and bottom the panel is measured back from the window's far side.
            return {window.x + window.width - depth, window.y + start, depth, end - start};
        case Edge::bottom:
            break;
    }
    return {window.x + start, window.y + window.height - depth, end - start, depth};
}

}  // namespace dock

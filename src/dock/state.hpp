#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "catalogue/item.hpp"
#include "config/config.hpp"
#include "dock/geometry.hpp"
#include "running/match.hpp"
#include "running/window.hpp"
#include "ui/event.hpp"

namespace dock {

// A window of another application that belongs to one of the items.
struct ItemWindow {
    running::Window window;
    catalogue::ItemId item;
    friend bool operator==(const ItemWindow&, const ItemWindow&) = default;
};

// A process the dock started for an item, while it runs.
struct StartedProcess {
    running::Started process;
    int64_t at_ms;  // when it was started, on the clock of Tick
    // The startup notification it was started with, if any.
    std::optional<std::string> startup_id = std::nullopt;
    // The item shows that its app is starting: until a window of it
    // appears, the process ends or kStartingMs pass.
    bool starting = true;
    friend bool operator==(const StartedProcess&, const StartedProcess&) = default;
};

// The longest an item shows that its app is starting.
inline constexpr int64_t kStartingMs = 10000;
// The most started processes remembered; the oldest is forgotten first.
inline constexpr size_t kMaxStarted = 64;

// How the dock gets out of the way (hide), and where it is.
struct Visibility {
    config::Hide mode = config::Hide::never;
    int reveal_delay_ms = config::kDefaultRevealDelayMs;
    int hide_delay_ms = config::kDefaultHideDelayMs;
    // A compositor shows the dock: it slides as it hides and shows; without
    // one it does both at once.
    bool slides = false;
    // A window overlaps the resting panel; a fullscreen one does.
    bool covered = false;
    bool fullscreen = false;
    // Where the dock is going.
    bool shown = true;
    // How much of the way up it is: 0 hidden, 1 shown.
    float position = 1.0f;
    // The frame time the slide last moved at; nothing before its first frame.
    std::optional<int64_t> slid_at_ms = std::nullopt;
    // Where along the edge the pointer came to rest on a hidden dock.
    std::optional<float> rest_x = std::nullopt;
    // The pointer left a dock that hides after hide_delay_ms.
    bool hide_pending = false;
    friend bool operator==(const Visibility&, const Visibility&) = default;
};

// How far the pointer moves from a press before the press becomes a drag,
// along either axis: GTK's drag threshold.
inline constexpr float kDragThreshold = 8.0f;

// A primary press on an item where items can be dragged (drag_items). The
// release acts as a press does without them, unless the pointer first moves
// beyond kDragThreshold: then the press is a drag of the item until the
// release.
struct Press {
    // Where the item is in the row, where the press was in the dock's frame
    // and its time.
    size_t item = 0;
    ui::Point at;
    uint32_t time = 0;
    bool dragging = false;
    // Where the item goes among the configured items if dropped now;
    // nothing for a running app that stays among those without an item.
    std::optional<size_t> target;
    // The pointer is far off the panel: dropped there, the item goes.
    bool off = false;
    friend bool operator==(const Press&, const Press&) = default;
};

// Everything the dock window shows. items, the settings and the margin never
// change once the state is built; pointer_x means something only while
// pointer_inside is true; hovered, when set, is one of the items.
struct DockState {
    std::optional<catalogue::ItemId> hovered;
    std::vector<catalogue::DockItem> items;
    float pointer_x = -1000.0f;
    // Where the pointer last moved across the edge, in the dock's frame.
    float pointer_y = -1000.0f;
    float icon_size = config::kDefaultIconSize;
    float max_scale = config::kDefaultMaxScale;
    bool pointer_inside = false;
    bool magnification = true;
    // Room between the window's left edge and the resting panel, left free
    // (as on the right) for the panel to grow into when icons magnify.
    float margin = 0.0f;
    // The edge the dock stands on, and on the left and right ones the room
    // its window keeps beside the panel for the label.
    Edge edge = Edge::bottom;
    float side_label = kSideLabelRoom;
    // How many of the items are configured; those after them stand for
    // running apps that have no item of their own, after a separator.
    size_t pinned = 0;
    // Each item's scale for the pointer as update last saw it (item_scales),
    // kept so that a movement computes them once for the hit test and the
    // view. Empty or short: the items not covered rest at 1.0.
    std::vector<float> scales;

    // Items can be dragged (drag_items): the primary press held, if any.
    bool drag_items = false;
    std::optional<Press> press;
    // A secondary press opens the item's menu (item_menu); while the menu
    // window is open the dock rests and stays shown.
    bool item_menu = false;
    bool menu_shown = false;

    // The dock follows running applications (running_apps): their windows,
    // in the order they were opened, and the processes it started.
    bool running_apps = false;
    std::vector<ItemWindow> windows;
    std::vector<StartedProcess> started;
    // The time of the latest tick, in milliseconds.
    int64_t now_ms = 0;

    Visibility visibility;
};

// One input event of the dock window.
struct Event {
    ui::Event event;
};
// The windows of other applications now, in the order they were opened.
struct WindowsChanged {
    std::vector<running::Window> windows;
};
// The program started a process for an item at a time on the clock of Tick.
struct Launched {
    catalogue::ItemId item;
    int pid;
    int64_t at_ms;
    std::optional<std::string> startup_id = std::nullopt;
};
// A process the program started has ended.
struct ProcessEnded {
    int pid;
};
// The clock, in milliseconds, once per frame of the display while the
// dock animates (see animating).
struct Tick {
    int64_t now_ms;
};
// What covers the dock's resting panel now (see obstruction in hide.hpp).
struct Obstructed {
    bool by_window = false;
    bool by_fullscreen = false;
    friend bool operator==(const Obstructed&, const Obstructed&) = default;
};
// Whether a compositor shows the dock, told at start and on every change.
struct Composited {
    bool composited;
};
// The time the latest StartTimer asked for has passed.
struct TimerFired {};
// The item menu's window opened or closed.
struct MenuShown {
    bool shown;
};
using DockMessage = std::variant<Event, WindowsChanged, Launched, ProcessEnded, Tick, Obstructed,
                                 Composited, TimerFired, MenuShown>;

// What update asks the program to do beyond changing the state; update
// itself starts nothing and touches no window.
struct Launch {
    catalogue::ItemId item;
    uint32_t time = 0;  // of the press that asked for it
    // One of the item's desktop actions (an index into its actions) to run
    // instead of its command line.
    std::optional<size_t> action = std::nullopt;
    friend bool operator==(const Launch&, const Launch&) = default;
};
// Bring a window forward, restoring it when minimised; time is the press's.
struct Activate {
    uint64_t window;
    uint32_t time;
    friend bool operator==(const Activate&, const Activate&) = default;
};
struct Minimise {
    uint64_t window;
    friend bool operator==(const Minimise&, const Minimise&) = default;
};
// A started app's startup notification is over: it showed a window, ended
// or took too long.
struct EndStartup {
    std::string id;
    friend bool operator==(const EndStartup&, const EndStartup&) = default;
};
// Send TimerFired after ms, instead of what an earlier StartTimer asked for.
struct StartTimer {
    int ms;
    friend bool operator==(const StartTimer&, const StartTimer&) = default;
};
// Send no TimerFired for any StartTimer so far.
struct StopTimer {
    friend bool operator==(const StopTimer&, const StopTimer&) = default;
};
// A configured item dragged to index to among the configured items.
struct MoveItem {
    catalogue::ItemId item;
    size_t to;
    friend bool operator==(const MoveItem&, const MoveItem&) = default;
};
// A running app without an item of its own dragged among the configured
// items: it becomes one, at index to.
struct KeepItem {
    catalogue::ItemId item;
    size_t to;
    friend bool operator==(const KeepItem&, const KeepItem&) = default;
};
// A configured item dragged off the dock.
struct RemoveItem {
    catalogue::ItemId item;
    friend bool operator==(const RemoveItem&, const RemoveItem&) = default;
};
// Open the item's menu; time is the press's.
struct OpenMenu {
    catalogue::ItemId item;
    uint32_t time;
    friend bool operator==(const OpenMenu&, const OpenMenu&) = default;
};
using Effect = std::variant<Launch, Activate, Minimise, EndStartup, StartTimer, StopTimer, MoveItem,
                            KeepItem, RemoveItem, OpenMenu>;
using Effects = std::vector<Effect>;

// Gives every item its id: the first pinned (configured) ones by their
// desktop file ID or command line, the others by the key they came with
// where they have one; equal keys are told apart by their occurrence.
void identify(std::vector<catalogue::DockItem>& items, size_t pinned);

// The state at start: no pointer seen yet, and the margin that the items'
// magnification needs. Every item gets its id (see ItemId): a configured
// one from its desktop file ID or command line, one after them keeps the
// key it came with, where it has one.
// pinned: how many of the items are configured (by default all).
DockState initial_state(std::vector<catalogue::DockItem> items, uint16_t icon_size, float max_scale,
                        bool magnification, bool running_apps = false,
                        std::optional<size_t> pinned = std::nullopt);

// The state at start for the items and the configuration.
DockState make_state(std::vector<catalogue::DockItem> items, const config::Config& config,
                     std::optional<size_t> pinned = std::nullopt);

// A state for new items or a new configuration in place of old, and what is
// to be done at once. What the items' apps do goes on for every item that
// is still there, found by its id: the processes started for it, its
// windows as last matched, and the clock. A launch still starting for an
// item that is gone ends its startup notification now. The dock stays as
// shown or hidden as it was unless the way it hides changed; no pointer is
// on it until the next movement.
struct Rebuilt {
    DockState state;
    Effects effects;
};
Rebuilt rebuild_state(const DockState& old, std::vector<catalogue::DockItem> items,
                      const config::Config& config, std::optional<size_t> pinned = std::nullopt);

// The item with the id, or nothing.
const catalogue::DockItem* find_item(const DockState& state, const catalogue::ItemId& id);
// Where the hovered item is in the row.
std::optional<size_t> hovered_index(const DockState& state);
// Where the item with the id is in the row.
std::optional<size_t> index_of(const DockState& state, const catalogue::ItemId& id);

// The measures of the dock the state shows.
Geometry geometry(const DockState& state);
// The first item after the separator, 0 for none.
size_t separated_from(const DockState& state);

// The row as shown: the index of the item at each place. Empty when the
// items stand in their order, as they do but during a drag that moves one:
// then the dragged item stands where it would go if dropped now and the
// others make room.
std::vector<size_t> shown_order(const DockState& state);
// The place in the row as shown that the separator stands before; 0 for
// none. During a drag that keeps a running app the configured items are one
// more; where that app was the only one without an item, the separator
// stands at the end of the row (the number of items).
size_t shown_separator(const DockState& state);
// The item a release now would take off the dock: one dragged far off the
// panel that is not the last configured item.
std::optional<size_t> leaving(const DockState& state);

// The window title, whatever the state.
std::string_view title(const DockState& state);

// Applies one message: pointer movement tracks the hover and the scales,
// leaving clears them, a primary press over an icon asks for its
// application to be launched. Everything else changes nothing.
//
// With running_apps, a primary press over an item with windows brings its
// most recent window forward instead; when one of its windows is active,
// the next one (in the order they were opened), or with a single window
// that one is minimised. A middle press launches another copy of an app
// that runs. Windows are matched to items as they change; a started
// process shows its item as starting until a window of it appears, it ends
// or kStartingMs pass.
//
// A dock that hides (visibility.mode, see hide.hpp) shows when the pointer
// has rested on its edge under its resting panel for the reveal
// delay, and hides the hide delay after the pointer left it; in mode
// windows it is shown while no window covers its resting panel. A
// fullscreen window over the panel hides it at once, whatever the mode.
// While hidden, input does nothing else.
//
// With drag_items a primary press on an item acts on its release instead
// (with the release's time), unless the pointer moves beyond kDragThreshold
// first: then it is a drag (see Press). Dropped on the dock a configured
// item moves (MoveItem) and a running app without an item is kept
// (KeepItem) where the row showed it; dropped more than an icon's size off
// the resting panel a configured item is removed (RemoveItem), unless it is
// the last. The dock does not hide while a press is held.
//
// With item_menu a secondary press on an item asks for its menu
// (OpenMenu). While the menu is shown (MenuShown) the dock rests: icons at
// scale 1, no hover, presses do nothing, and it does not hide.
Effects update(DockState& state, const DockMessage& message);

// Some item shows that its app is starting, or the dock slides: the program
// ticks every frame.
bool animating(const DockState& state);

// What the marks under an item show.
struct Marks {
    size_t windows = 0;
    // How many of the windows are minimised, and whether one is active.
    size_t minimised = 0;
    bool active = false;
    bool attention = false;
    // How long ago the item's newest starting process was started; nothing
    // when none is starting.
    std::optional<int64_t> starting_ms;
};
Marks marks(const DockState& state, const catalogue::ItemId& item);

}  // namespace dock

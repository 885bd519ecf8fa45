#include "dock/state.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "base/overloaded.hpp"
#include "dock/hide.hpp"
#include "dock/magnify.hpp"

namespace dock {

namespace {

// The first item whose hit range holds the pointer. Ranges are measured from
// the resting centres and widen with each icon's scale, so neighbours overlap
// under magnification and the lower index wins.
std::optional<size_t> hit_test(const DockState& state) {
    const Geometry measures = geometry(state);
    for (size_t i = 0; i < state.items.size(); ++i) {
        const float scale = i < state.scales.size() ? state.scales[i] : 1.0f;
        if (std::fabs(state.pointer_x - measures.resting_center(i)) <
            measures.hit_half_width(scale)) {
            return i;
        }
    }
    return std::nullopt;
}

// The windows of an item, in the order they were opened.
std::vector<const running::Window*> windows_of(const DockState& state,
                                               const catalogue::ItemId& item) {
    std::vector<const running::Window*> result;
    for (const ItemWindow& w : state.windows) {
        if (w.item == item) result.push_back(&w.window);
    }
    return result;
}

// What a primary press on an item with windows does: its active window
// gives way to the next, a single active window is minimised, else the
// most recent one comes forward.
Effect bring_forward(const std::vector<const running::Window*>& windows, uint32_t time) {
    const auto active =
        std::find_if(windows.begin(), windows.end(), [](const auto* w) { return w->active; });
    if (active != windows.end()) {
        if (windows.size() == 1) return Minimise{(*active)->id};
        const auto next = std::next(active) == windows.end() ? windows.begin() : std::next(active);
        return Activate{(*next)->id, time};
    }
    const auto recent = std::max_element(windows.begin(), windows.end(),
                                         [](auto* a, auto* b) { return a->recency < b->recency; });
    return Activate{(*recent)->id, time};
}

// What a press of button on the item at index does.
Effects act_on(const DockState& state, size_t index, ui::Button button, uint32_t time) {
    const catalogue::ItemId& item = state.items[index].id;
    const auto windows =
        state.running_apps ? windows_of(state, item) : std::vector<const running::Window*>{};
    switch (button) {
        case ui::Button::primary:
            if (windows.empty()) return {Launch{item, time}};
            return {bring_forward(windows, time)};
        case ui::Button::middle:
            if (windows.empty()) return {};
            return {Launch{item, time}};
        case ui::Button::secondary:
            if (!state.item_menu) return {};
            return {OpenMenu{item, time}};
        default:
            return {};
    }
}

// Where an item stands if a drag of it ends where it started.
std::optional<size_t> own_place(const DockState& state, size_t item) {
    if (item < state.pinned) return item;
    return std::nullopt;
}

// A configured item can go, but for the last: a dock file without items
// starts no dock.
bool removable(const DockState& state, size_t item) {
    return item < state.pinned && state.pinned > 1;
}

// The place the dragged item would take for the pointer at x along the
// edge: the configured place whose resting centre is nearest; for a running
// app without an item also the separator, standing for the end of the
// configured ones, and its own part of the row, where it stays (nothing).
// Measured against the resting row, so that the row making room does not
// move the places under the pointer.
std::optional<size_t> nearest_place(const DockState& state, size_t item, float x) {
    const Geometry measures = geometry(state);
    std::optional<size_t> nearest;
    float distance = std::numeric_limits<float>::infinity();
    const auto consider = [&](float center, std::optional<size_t> place) {
        if (std::fabs(x - center) < distance) {
            distance = std::fabs(x - center);
            nearest = place;
        }
    };
    for (size_t i = 0; i < state.pinned; ++i) consider(measures.resting_center(i), i);
    if (item < state.pinned) return nearest;
    if (state.pinned > 0) {
        const float separator =
            (measures.resting_center(state.pinned - 1) + measures.resting_center(state.pinned)) /
            2.0f;
        consider(separator, state.pinned);
    }
    for (size_t i = state.pinned; i < state.items.size(); ++i) {
        consider(measures.resting_center(i), std::nullopt);
    }
    return nearest;
}

// A hand resting on the boundary between two places moves a pixel either
// way: the target moves on only once the pointer is this far past it.
constexpr float kDropSlack = 4.0f;

std::optional<size_t> drop_target(const DockState& state, const Press& press, float x) {
    if (!std::isfinite(x)) return press.target;
    const auto here = nearest_place(state, press.item, x);
    if (here != press.target &&
        (nearest_place(state, press.item, x - kDropSlack) == press.target ||
         nearest_place(state, press.item, x + kDropSlack) == press.target)) {
        return press.target;
    }
    return here;
}

// More than an icon's size off the resting panel, in any direction.
bool far_off(const DockState& state, float x, float y) {
    const ui::Rect panel = geometry(state).resting_panel();
    const float dx = std::max(std::max(panel.x - x, x - (panel.x + panel.width)), 0.0f);
    const float dy = std::max(std::max(panel.y - y, y - (panel.y + panel.height)), 0.0f);
    return std::hypot(dx, dy) > state.icon_size;
}

// The held press follows the pointer: beyond the threshold it becomes a
// drag, which then tracks where the item would go.
void follow_drag(DockState& state, float x, float y) {
    Press& press = *state.press;
    if (!press.dragging) {
        if (!(std::fabs(x - press.at.x) > kDragThreshold ||
              std::fabs(y - press.at.y) > kDragThreshold)) {
            return;
        }
        press.dragging = true;
    }
    press.off = far_off(state, x, y);
    if (!press.off) press.target = drop_target(state, press, x);
}

// What a drag asks for where it ends.
Effects drop(const DockState& state, const Press& press) {
    const catalogue::ItemId& item = state.items[press.item].id;
    if (press.off) {
        if (removable(state, press.item)) return {RemoveItem{item}};
        return {};
    }
    if (!press.target || press.target == own_place(state, press.item)) return {};
    if (press.item < state.pinned) return {MoveItem{item, *press.target}};
    return {KeepItem{item, *press.target}};
}

Effects on_press(DockState& state, const ui::ButtonPressed& pressed) {
    if (state.menu_shown) return {};
    const auto index = hovered_index(state);
    if (pressed.button == ui::Button::primary && state.drag_items) {
        // A press whose release never came gives way to this one.
        const bool was_held = state.press.has_value();
        state.press.reset();
        if (!index) return was_held ? after_event(state) : Effects{};
        state.press = Press{.item = *index,
                            .at = {state.pointer_x, state.pointer_y},
                            .time = pressed.time,
                            .target = own_place(state, *index)};
        return {};
    }
    // The other buttons wait for a held primary press to end.
    if (!index || state.press) return {};
    return act_on(state, *index, pressed.button, pressed.time);
}

// The hover and the scales for the pointer where it is; at rest while the
// menu is shown. During a drag the item hovered is the one the row shows
// under the pointer.
void follow_pointer(DockState& state) {
    if (state.menu_shown) {
        state.scales.assign(state.items.size(), 1.0f);
        state.hovered.reset();
        return;
    }
    state.scales = item_scales(state);
    auto hit = state.pointer_inside ? hit_test(state) : std::nullopt;
    if (hit && state.press && state.press->dragging) {
        const std::vector<size_t> order = shown_order(state);
        if (!order.empty()) hit = order[*hit];
    }
    if (!hit) {
        state.hovered.reset();
    } else if (state.hovered != state.items[*hit].id) {
        // Most movements stay over the same item: its id is copied only
        // when another one is hovered.
        state.hovered = state.items[*hit].id;
    }
}

void point_at(DockState& state, float x, float y) {
    state.pointer_x = x;
    state.pointer_y = y;
    state.pointer_inside = geometry(state).in_zone(x, y);
    follow_pointer(state);
}

// The release of a held press: a click acts as a press does without
// dragging, a drag asks for what its drop means; then the row stands in its
// order again.
Effects on_release(DockState& state, const ui::ButtonReleased& released) {
    if (released.button != ui::Button::primary || !state.press) return after_event(state);
    const Press press = *state.press;
    state.press.reset();
    Effects effects = press.dragging
                          ? drop(state, press)
                          : act_on(state, press.item, ui::Button::primary, released.time);
    follow_pointer(state);
    const Effects hiding = after_event(state);
    effects.insert(effects.end(), hiding.begin(), hiding.end());
    return effects;
}

// The menu's window opened or closed: open, it stills the dock and keeps it
// shown; closed, the pointer takes up where it is, and a dock that hides
// waits to hide as when the pointer left, unless the pointer is on it.
Effects on_menu_shown(DockState& state, bool shown) {
    state.menu_shown = shown;
    follow_pointer(state);
    return after_event(state);
}

// The event with its position in the dock's frame.
ui::Event in_frame(const DockState& state, const ui::Event& event) {
    const Geometry measures = geometry(state);
    return std::visit(base::Overloaded{
                          [&](const ui::PointerMoved& moved) -> ui::Event {
                              const ui::Point p = measures.to_frame({moved.x, moved.y});
                              return ui::PointerMoved{p.x, p.y};
                          },
                          [&](const ui::PointerEntered& entered) -> ui::Event {
                              const ui::Point p = measures.to_frame({entered.x, entered.y});
                              return ui::PointerEntered{p.x, p.y};
                          },
                          [&](const auto& other) -> ui::Event { return other; },
                      },
                      event);
}

Effects on_event(DockState& state, const ui::Event& window_event) {
    const ui::Event event = in_frame(state, window_event);
    if (!state.visibility.shown) return on_hidden_event(state, event);
    return std::visit(
        base::Overloaded{
            [&](const ui::PointerMoved& moved) {
                if (state.press) follow_drag(state, moved.x, moved.y);
                point_at(state, moved.x, moved.y);
                return after_event(state);
            },
            // A drag goes on outside the window: the release ends it.
            [&](const ui::PointerLeft&) {
                state.pointer_inside = false;
                follow_pointer(state);
                return after_event(state);
            },
            [&](const ui::ButtonPressed& pressed) { return on_press(state, pressed); },
            [&](const ui::ButtonReleased& released) { return on_release(state, released); },
            // Entering a shown dock is no movement: a dock appearing under
            // a still pointer stays at rest.
            [&](const ui::PointerEntered&) { return after_event(state); },
            // Keys and the rest.
            [&](const auto&) { return after_event(state); },
        },
        event);
}

// The timer ran out: a hidden dock the pointer rests under shows, with the
// pointer on it; a shown one the pointer left hides.
Effects on_timer_fired(DockState& state) {
    const bool was_shown = state.visibility.shown;
    Effects effects = on_timer(state);
    if (!was_shown && state.visibility.shown) {
        point_at(state, state.pointer_x, geometry(state).window_height() - 0.5f);
    }
    return effects;
}

// The started process stops showing that its app starts; its startup
// notification, if any, is over.
void stop_starting(StartedProcess& started, Effects& effects) {
    if (!started.starting) return;
    started.starting = false;
    if (started.startup_id) effects.push_back(EndStartup{*started.startup_id});
}

Effects on_windows(DockState& state, const std::vector<running::Window>& windows) {
    if (!state.running_apps) return {};
    std::unordered_set<uint64_t> known;
    for (const ItemWindow& w : state.windows) known.insert(w.window.id);
    std::vector<running::Started> processes;
    processes.reserve(state.started.size());
    for (const StartedProcess& p : state.started) processes.push_back(p.process);

    Effects effects;
    std::vector<ItemWindow> matched;
    for (const running::Window& window : windows) {
        if (!window.listed) continue;
        const catalogue::DockItem* item = running::owning_item(window, state.items, processes);
        if (!item) continue;
        matched.push_back({window, item->id});
        // A new window of an item ends its starting.
        if (!known.contains(window.id)) {
            for (StartedProcess& p : state.started) {
                if (p.process.item == item->id) stop_starting(p, effects);
            }
        }
    }
    state.windows = std::move(matched);
    return effects;
}

Effects on_launched(DockState& state, const Launched& launched) {
    if (!state.running_apps || !find_item(state, launched.item)) {
        // Nothing follows the app: its notification ends at once.
        if (launched.startup_id) return {EndStartup{*launched.startup_id}};
        return {};
    }
    Effects effects;
    if (state.started.size() >= kMaxStarted) {
        stop_starting(state.started.front(), effects);
        state.started.erase(state.started.begin());
    }
    state.started.push_back({{launched.pid, launched.item}, launched.at_ms, launched.startup_id});
    state.now_ms = std::max(state.now_ms, launched.at_ms);
    return effects;
}

Effects on_ended(DockState& state, int pid) {
    Effects effects;
    for (StartedProcess& p : state.started) {
        if (p.process.pid == pid) stop_starting(p, effects);
    }
    std::erase_if(state.started, [&](const auto& p) { return p.process.pid == pid; });
    return effects;
}

Effects on_tick(DockState& state, int64_t now_ms) {
    state.now_ms = now_ms;
    slide(state, now_ms);
    Effects effects;
    for (StartedProcess& p : state.started) {
        if (now_ms - p.at_ms >= kStartingMs) stop_starting(p, effects);
    }
    return effects;
}

}  // namespace

void identify(std::vector<catalogue::DockItem>& items, size_t pinned) {
    std::unordered_map<std::string, uint32_t> seen;
    for (size_t i = 0; i < items.size(); ++i) {
        catalogue::DockItem& item = items[i];
        if (i < pinned || item.id.key.empty()) item.id.key = item.desktop_id.value_or(item.exec);
        item.id.occurrence = seen[item.id.key]++;
    }
}

DockState initial_state(std::vector<catalogue::DockItem> items, uint16_t icon_size, float max_scale,
                        bool magnification, bool running_apps, std::optional<size_t> pinned) {
    DockState state;
    state.running_apps = running_apps;
    state.items = std::move(items);
    state.pinned = std::min(pinned.value_or(state.items.size()), state.items.size());
    identify(state.items, state.pinned);
    state.icon_size = static_cast<float>(icon_size);
    state.max_scale = max_scale;
    state.magnification = magnification;
    state.margin = magnification_margin(state.items.size(), state.icon_size, max_scale,
                                        magnification, separated_from(state));
    state.scales = item_scales(state);
    return state;
}

DockState make_state(std::vector<catalogue::DockItem> items, const config::Config& config,
                     std::optional<size_t> pinned) {
    DockState state = initial_state(std::move(items), config.icon_size, config.max_scale,
                                    config.magnification, config.running_apps, pinned);
    state.edge = config.edge;
    state.drag_items = config.drag_items;
    state.item_menu = config.item_menu;
    state.visibility =
        initial_visibility(config.hide, config.reveal_delay_ms, config.hide_delay_ms);
    return state;
}

Rebuilt rebuild_state(const DockState& old, std::vector<catalogue::DockItem> items,
                      const config::Config& config, std::optional<size_t> pinned) {
    Rebuilt rebuilt{make_state(std::move(items), config, pinned), {}};
    DockState& state = rebuilt.state;
    state.now_ms = old.now_ms;
    const Visibility& fresh = state.visibility;
    const Visibility& was = old.visibility;
    if (fresh.mode == was.mode && fresh.reveal_delay_ms == was.reveal_delay_ms &&
        fresh.hide_delay_ms == was.hide_delay_ms) {
        state.visibility = was;
    }
    // A launch whose item is gone, or that nothing follows any more, is no
    // longer starting.
    for (StartedProcess p : old.started) {
        if (state.running_apps && find_item(state, p.process.item)) {
            state.started.push_back(p);
        } else {
            stop_starting(p, rebuilt.effects);
        }
    }
    for (const ItemWindow& w : old.windows) {
        if (state.running_apps && find_item(state, w.item)) state.windows.push_back(w);
    }
    // The menu's window outlives the items it was opened for; a drag goes
    // on with its item where that is still there, from its own place.
    state.menu_shown = old.menu_shown;
    if (old.press && state.drag_items) {
        if (const auto* item = find_item(state, old.items[old.press->item].id)) {
            state.press = *old.press;
            state.press->item = static_cast<size_t>(item - state.items.data());
            state.press->target = own_place(state, state.press->item);
        }
    }
    return rebuilt;
}

const catalogue::DockItem* find_item(const DockState& state, const catalogue::ItemId& id) {
    const auto found = std::find_if(state.items.begin(), state.items.end(),
                                    [&](const catalogue::DockItem& item) { return item.id == id; });
    return found == state.items.end() ? nullptr : &*found;
}

std::optional<size_t> index_of(const DockState& state, const catalogue::ItemId& id) {
    const catalogue::DockItem* item = find_item(state, id);
    if (!item) return std::nullopt;
    return static_cast<size_t>(item - state.items.data());
}

std::optional<size_t> hovered_index(const DockState& state) {
    if (!state.hovered) return std::nullopt;
    return index_of(state, *state.hovered);
}

size_t separated_from(const DockState& state) {
    return state.pinned < state.items.size() ? state.pinned : 0;
}

std::vector<size_t> shown_order(const DockState& state) {
    const std::optional<Press>& press = state.press;
    if (!press || !press->dragging || press->off || !press->target ||
        press->target == own_place(state, press->item)) {
        return {};
    }
    std::vector<size_t> order;
    order.reserve(state.items.size());
    for (size_t i = 0; i < state.items.size(); ++i) {
        if (i != press->item) order.push_back(i);
    }
    order.insert(order.begin() + static_cast<std::ptrdiff_t>(*press->target), press->item);
    return order;
}

size_t shown_separator(const DockState& state) {
    const size_t separated = separated_from(state);
    const std::optional<Press>& press = state.press;
    if (separated > 0 && press && press->dragging && !press->off && press->target &&
        press->item >= state.pinned) {
        return separated + 1;
    }
    return separated;
}

std::optional<size_t> leaving(const DockState& state) {
    const std::optional<Press>& press = state.press;
    if (press && press->dragging && press->off && removable(state, press->item)) {
        return press->item;
    }
    return std::nullopt;
}

Geometry geometry(const DockState& state) {
    return {state.icon_size,       state.max_scale, state.items.size(), state.margin,
            separated_from(state), state.edge,      state.side_label};
}

std::string_view title(const DockState&) {
    return "Quorvel";
}

Effects update(DockState& state, const DockMessage& message) {
    return std::visit(
        base::Overloaded{
            [&](const Event& event) { return on_event(state, event.event); },
            [&](const WindowsChanged& changed) { return on_windows(state, changed.windows); },
            [&](const Launched& launched) { return on_launched(state, launched); },
            [&](const ProcessEnded& ended) { return on_ended(state, ended.pid); },
            [&](const Tick& tick) { return on_tick(state, tick.now_ms); },
            [&](const Obstructed& obstructed) { return on_obstructed(state, obstructed); },
            [&](const Composited& composited) {
                return on_composited(state, composited.composited);
            },
            [&](const TimerFired&) { return on_timer_fired(state); },
            [&](const MenuShown& menu) { return on_menu_shown(state, menu.shown); },
        },
        message);
}

bool animating(const DockState& state) {
    return sliding(state) || std::any_of(state.started.begin(), state.started.end(),
                                         [](const StartedProcess& p) { return p.starting; });
}

Marks marks(const DockState& state, const catalogue::ItemId& item) {
    Marks result;
    for (const ItemWindow& w : state.windows) {
        if (w.item != item) continue;
        ++result.windows;
        if (w.window.minimised) ++result.minimised;
        result.active = result.active || w.window.active;
        result.attention = result.attention || w.window.attention;
    }
    for (const StartedProcess& p : state.started) {
        if (p.starting && p.process.item == item) result.starting_ms = state.now_ms - p.at_ms;
    }
    return result;
}

}  // namespace dock

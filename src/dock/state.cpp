#include "dock/state.hpp"

#include <algorithm>
#include <cmath>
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

Effects on_press(const DockState& state, const ui::ButtonPressed& pressed) {
    if (!state.hovered || !find_item(state, *state.hovered)) return {};
    const catalogue::ItemId& item = *state.hovered;
    const auto windows =
        state.running_apps ? windows_of(state, item) : std::vector<const running::Window*>{};
    switch (pressed.button) {
        case ui::Button::primary:
            if (windows.empty()) return {Launch{item, pressed.time}};
            return {bring_forward(windows, pressed.time)};
        case ui::Button::middle:
            if (windows.empty()) return {};
            return {Launch{item, pressed.time}};
        default:
            return {};
    }
}

void point_at(DockState& state, float x, float y) {
    state.pointer_x = x;
    state.pointer_inside = geometry(state).in_zone(x, y);
    state.scales = item_scales(state);
    const auto hit = state.pointer_inside ? hit_test(state) : std::nullopt;
    if (!hit) {
        state.hovered.reset();
    } else if (state.hovered != state.items[*hit].id) {
        // Most movements stay over the same item: its id is copied only
        // when another one is hovered.
        state.hovered = state.items[*hit].id;
    }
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
                point_at(state, moved.x, moved.y);
                return after_event(state);
            },
            [&](const ui::PointerLeft&) {
                state.pointer_inside = false;
                state.scales = item_scales(state);
                state.hovered.reset();
                return after_event(state);
            },
            [&](const ui::ButtonPressed& pressed) { return on_press(state, pressed); },
            // Entering a shown dock is no movement: a dock appearing under
            // a still pointer stays at rest.
            [&](const ui::PointerEntered&) { return after_event(state); },
            // Releases, keys and the rest.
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
    return rebuilt;
}

const catalogue::DockItem* find_item(const DockState& state, const catalogue::ItemId& id) {
    const auto found = std::find_if(state.items.begin(), state.items.end(),
                                    [&](const catalogue::DockItem& item) { return item.id == id; });
    return found == state.items.end() ? nullptr : &*found;
}

std::optional<size_t> hovered_index(const DockState& state) {
    if (!state.hovered) return std::nullopt;
    const catalogue::DockItem* item = find_item(state, *state.hovered);
    if (!item) return std::nullopt;
    return static_cast<size_t>(item - state.items.data());
}

size_t separated_from(const DockState& state) {
    return state.pinned < state.items.size() ? state.pinned : 0;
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

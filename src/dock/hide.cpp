#include "dock/hide.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "dock/magnify.hpp"

namespace dock {

namespace {

// The first frame of a slide moves it as far as a frame of a 60 Hz display
// does, so that it shows at once.
constexpr int64_t kFirstStepMs = 16;

float target(const Visibility& v) {
    return v.shown ? 1.0f : 0.0f;
}

// Whether the shown dock hides once the pointer has left it.
bool hides_when_left(const Visibility& v) {
    return v.mode == config::Hide::automatic || (v.mode == config::Hide::windows && v.covered);
}

// A held press (a drag, perhaps beyond the window) or the item menu keeps
// the dock shown: hiding waits until they end.
bool held(const DockState& state) {
    return state.press.has_value() || state.menu_shown;
}

// The dock goes down; the pointer is no longer on it, and a press held on
// it ends. at_once: without a slide, even where one would show.
Effects hide(DockState& state, bool at_once) {
    Visibility& v = state.visibility;
    v.shown = false;
    state.press.reset();
    v.hide_pending = false;
    v.rest_x.reset();
    state.pointer_inside = false;
    state.hovered.reset();
    state.scales = item_scales(state);
    if (at_once || !v.slides) {
        v.position = 0.0f;
        v.slid_at_ms.reset();
    }
    return {StopTimer{}};
}

Effects show(DockState& state) {
    Visibility& v = state.visibility;
    v.shown = true;
    v.hide_pending = false;
    v.rest_x.reset();
    if (!v.slides) v.position = 1.0f;
    return {StopTimer{}};
}

}  // namespace

Visibility initial_visibility(config::Hide mode, int reveal_delay_ms, int hide_delay_ms) {
    Visibility v{.mode = mode, .reveal_delay_ms = reveal_delay_ms, .hide_delay_ms = hide_delay_ms};
    v.shown = mode != config::Hide::automatic;
    v.position = target(v);
    return v;
}

Obstructed obstruction(std::span<const running::Window> windows, const ui::PixelRect& panel) {
    Obstructed result;
    for (const running::Window& w : windows) {
        if (w.minimised || !w.on_current_desktop || !w.area || !w.area->overlaps(panel)) continue;
        result.by_window = true;
        result.by_fullscreen = result.by_fullscreen || w.fullscreen;
    }
    return result;
}

bool has_edge(const DockState& state) {
    return state.visibility.mode != config::Hide::never && !state.visibility.fullscreen;
}

Effects on_hidden_event(DockState& state, const ui::Event& event) {
    Visibility& v = state.visibility;
    // Coming in is the start of a rest as much as moving there is.
    std::optional<ui::PointerMoved> moved;
    if (const auto* motion = std::get_if<ui::PointerMoved>(&event)) moved = *motion;
    if (const auto* entered = std::get_if<ui::PointerEntered>(&event)) {
        moved = ui::PointerMoved{entered->x, entered->y};
    }
    if (moved) state.pointer_x = moved->x;
    bool on_edge = false;
    if (moved && has_edge(state)) {
        const Geometry measures = geometry(state);
        const ui::Rect panel = measures.resting_panel();
        // Anywhere on the line that takes the pointer.
        on_edge = moved->y >= measures.window_height() - kEdgeLine && moved->x >= panel.x &&
                  moved->x < panel.x + panel.width;
    }
    if (!on_edge) {
        // Off the edge, or a press or a leave: no rest to wait for.
        if (!v.rest_x || (!moved && !std::holds_alternative<ui::PointerLeft>(event))) return {};
        v.rest_x.reset();
        return {StopTimer{}};
    }
    // Still where it stopped: the wait goes on. Moved on: it starts again.
    if (v.rest_x && std::fabs(moved->x - *v.rest_x) <= kRestSlop) return {};
    v.rest_x = moved->x;
    return {StartTimer{v.reveal_delay_ms}};
}

Effects after_event(DockState& state) {
    Visibility& v = state.visibility;
    if (!v.shown) return {};
    const bool waiting = hides_when_left(v) && !state.pointer_inside && !held(state);
    if (waiting == v.hide_pending) return {};
    v.hide_pending = waiting;
    if (waiting) return {StartTimer{v.hide_delay_ms}};
    return {StopTimer{}};
}

Effects on_obstructed(DockState& state, const Obstructed& obstructed) {
    Visibility& v = state.visibility;
    v.covered = obstructed.by_window;
    v.fullscreen = obstructed.by_fullscreen;
    if (v.fullscreen) {
        // A fullscreen window shows whole, at once.
        if (v.shown || v.position > 0.0f || v.rest_x) return hide(state, true);
        return {};
    }
    switch (v.mode) {
        case config::Hide::never:
            return v.shown ? Effects{} : show(state);
        case config::Hide::automatic:
            return {};
        case config::Hide::windows:
            if (!v.covered) {
                if (!v.shown || v.hide_pending) return show(state);
                return {};
            }
            if (v.shown && !state.pointer_inside && !held(state)) return hide(state, false);
            return after_event(state);
    }
    return {};
}

Effects on_composited(DockState& state, bool composited) {
    Visibility& v = state.visibility;
    v.slides = composited;
    if (!composited) {
        v.position = target(v);
        v.slid_at_ms.reset();
    }
    return {};
}

Effects on_timer(DockState& state) {
    Visibility& v = state.visibility;
    if (!v.shown && v.rest_x) return show(state);
    if (v.shown && v.hide_pending && !state.pointer_inside && !held(state)) {
        return hide(state, false);
    }
    return {};
}

void slide(DockState& state, int64_t now_ms) {
    Visibility& v = state.visibility;
    if (!sliding(state)) {
        v.slid_at_ms.reset();
        return;
    }
    const int64_t step = v.slid_at_ms ? std::max<int64_t>(now_ms - *v.slid_at_ms, 0) : kFirstStepMs;
    v.slid_at_ms = now_ms;
    const float delta = static_cast<float>(step) / static_cast<float>(kSlideMs);
    v.position = v.shown ? std::min(1.0f, v.position + delta) : std::max(0.0f, v.position - delta);
    if (!sliding(state)) v.slid_at_ms.reset();
}

bool sliding(const DockState& state) {
    return state.visibility.position != target(state.visibility);
}

}  // namespace dock

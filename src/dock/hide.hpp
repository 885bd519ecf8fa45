#pragma once

// Getting out of the way: a dock that hides, shows again when the pointer
// rests on the dock's edge of the screen, and never covers a fullscreen
// window.

#include <cstdint>
#include <span>

#include "config/config.hpp"
#include "dock/state.hpp"
#include "running/window.hpp"
#include "ui/screen.hpp"

namespace dock {

// How long a slide from hidden to shown (or back) takes.
inline constexpr int64_t kSlideMs = 200;
// The pointer rests on the edge while it stays within this many pixels of
// where it stopped.
inline constexpr float kRestSlop = 3.0f;

// At start: hidden in mode automatic, else shown.
Visibility initial_visibility(config::Hide mode, int reveal_delay_ms, int hide_delay_ms);

// What covers the resting panel, at panel on the screen: a window of the
// desktop being shown that is not minimised and overlaps it; one of them
// fullscreen.
Obstructed obstruction(std::span<const running::Window> windows, const ui::PixelRect& panel);

// Whether the dock takes the pointer along its edge while hidden.
bool has_edge(const DockState& state);

// The parts of update for hiding: an input event of a hidden dock, the
// pointer inside or not after any other input event, and the messages of
// their own.
Effects on_hidden_event(DockState& state, const ui::Event& event);
Effects after_event(DockState& state);
Effects on_obstructed(DockState& state, const Obstructed& obstructed);
Effects on_composited(DockState& state, bool composited);
Effects on_timer(DockState& state);
// A frame of a slide at now_ms.
void slide(DockState& state, int64_t now_ms);
bool sliding(const DockState& state);

}  // namespace dock

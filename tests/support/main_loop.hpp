#pragma once

// The GLib main loop driven by a test until something it dispatches has
// happened.

#include <glib.h>

#include <chrono>
#include <functional>

namespace test {

// Runs the default main context until the condition holds or a generous
// deadline passes; whether it holds.
inline bool run_until(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Wakes the loop now and then, so that the deadline is seen while
    // nothing happens. At the lowest priority: an iteration dispatches only
    // the most urgent of the sources ready, and a condition that takes
    // longer than the tick (a screenshot) would otherwise find it ready
    // every time and keep the toolkit from ever drawing.
    const guint tick = g_timeout_add_full(
        G_PRIORITY_LOW, 50, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr,
        nullptr);
    bool met = condition();
    while (!met && std::chrono::steady_clock::now() < deadline) {
        g_main_context_iteration(nullptr, TRUE);
        met = condition();
    }
    g_source_remove(tick);
    return met;
}

}  // namespace test

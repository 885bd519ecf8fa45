// Prints where other applications' windows are, as the dock learns it from
// the backend's track_window_areas on the display of the environment:
//
//   area_probe
//
// Each report is a line "report", one line per window
//
//   window ID APP_ID pid=PID area=X,Y,WIDTH,HEIGHT fullscreen=0|1 shown=0|1 active=0|1
//
// (pid=- and area=- where there is none), and a line "end", flushed at
// once. Where the platform follows no window areas it prints "no tracker" and
// exits with 0; without a display, it exits with 2. Otherwise it runs until
// killed. Warnings of GLib and GTK end it.
#include <gdk/gdk.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/platform.hpp"

namespace {

void print(const std::vector<running::Window>& windows) {
    std::string text = "report\n";
    for (const running::Window& window : windows) {
        text += "window " + std::to_string(window.id) + " " +
                (window.app_id.empty() ? "-" : window.app_id) +
                " pid=" + (window.pid ? std::to_string(*window.pid) : "-") + " area=";
        if (window.area) {
            text += std::to_string(window.area->x) + "," + std::to_string(window.area->y) + "," +
                    std::to_string(window.area->width) + "," + std::to_string(window.area->height);
        } else {
            text += "-";
        }
        text += std::string(" fullscreen=") + (window.fullscreen ? "1" : "0") +
                " shown=" + (window.on_current_desktop ? "1" : "0") +
                " active=" + (window.active ? "1" : "0") + "\n";
    }
    text += "end\n";
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
}

}  // namespace

int main() {
    g_log_set_always_fatal(static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING));
    const platform::Toolkit toolkit = platform::start_toolkit();
    if (!toolkit.backend) return 2;
    const auto tracker = toolkit.backend->track_window_areas(print);
    if (!tracker) {
        std::puts("no tracker");
        return 0;
    }
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
    return 0;
}

#pragma once

#include <gdk/gdk.h>

#include <functional>
#include <memory>
#include <unordered_map>

#include "platform/shell.hpp"

namespace platform::x11 {

// The display's GDK events, each handed to the dock window it is for, so
// that every window of the dock gets its own input and no other. Installed
// once for the display, while it lives.
class EventRoutes {
  public:
    using Handler = std::function<void(GdkEvent*)>;
    EventRoutes();
    ~EventRoutes();
    EventRoutes(const EventRoutes&) = delete;
    EventRoutes& operator=(const EventRoutes&) = delete;

    // The events of window go to handler until it is removed.
    void add(GdkWindow* window, Handler handler);
    void remove(GdkWindow* window);

  private:
    static void dispatch(GdkEvent* event, gpointer data);
    std::unordered_map<GdkWindow*, Handler> handlers_;
};

// A dock window on X11: a plain GDK window marked as a dock, whose events
// reach the shell through routes.
std::unique_ptr<Surface> open_window(Shell& shell, const WindowSettings& settings,
                                     EventRoutes& routes);

}  // namespace platform::x11

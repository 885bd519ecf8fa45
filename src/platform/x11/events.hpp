#pragma once

#include <X11/Xlib.h>
#include <gdk/gdk.h>

#include <functional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace platform::x11 {

// The display's events, installed once for the display while it lives: the
// GDK events of each dock window handed to that window, so that every window
// of the dock gets its own input and no other; and the X events of other
// programs' windows (the root's and clients') shown to every listener
// before GDK handles them, taking nothing from anyone.
class EventRoutes {
  public:
    using Handler = std::function<void(GdkEvent*)>;
    using Listener = std::function<void(const XEvent&)>;
    EventRoutes();
    ~EventRoutes();
    EventRoutes(const EventRoutes&) = delete;
    EventRoutes& operator=(const EventRoutes&) = delete;

    // The events of window go to handler until it is removed.
    void add(GdkWindow* window, Handler handler);
    void remove(GdkWindow* window);

    // Every X event goes to listener until who stops listening.
    void listen(const void* who, Listener listener);
    void stop_listening(const void* who);

  private:
    static void dispatch(GdkEvent* event, gpointer data);
    static GdkFilterReturn filter(GdkXEvent* native, GdkEvent*, gpointer data);
    std::unordered_map<GdkWindow*, Handler> handlers_;
    std::vector<std::pair<const void*, Listener>> listeners_;
};

}  // namespace platform::x11

/*
 * Hooks GDK at two points: a filter shows each raw X event to the listeners in the order they
 * registered, and GDK's own translated event then goes to its window's handler.
 */
#include "platform/x11/events.hpp"

namespace platform::x11 {

EventRoutes::EventRoutes() {
    gdk_event_handler_set(dispatch, this, nullptr);
    gdk_window_add_filter(nullptr, filter, this);
}

EventRoutes::~EventRoutes() {
    gdk_window_remove_filter(nullptr, filter, this);
    // An empty handler takes the place of dispatch, which GDK would otherwise go on calling with a
    // destroyed object.
    gdk_event_handler_set([](GdkEvent*, gpointer) {}, nullptr, nullptr);
}

void EventRoutes::listen(const void* who, Listener listener) {
    listeners_.emplace_back(who, std::move(listener));
}

void EventRoutes::stop_listening(const void* who) {
    std::erase_if(listeners_, [who](const auto& listening) { return listening.first == who; });
}

GdkFilterReturn EventRoutes::filter(GdkXEvent* native, GdkEvent*, gpointer data) {
    const auto& event = *static_cast<const XEvent*>(native);
    // A listener must not call listen or stop_listening from here: both change the vector being
    // walked.
    for (const auto& [who, listener] : static_cast<EventRoutes*>(data)->listeners_) {
        listener(event);
    }
    return GDK_FILTER_CONTINUE;
}

void EventRoutes::add(GdkWindow* window, Handler handler) {
    handlers_[window] = std::move(handler);
}

void EventRoutes::remove(GdkWindow* window) {
    handlers_.erase(window);
}

void EventRoutes::dispatch(GdkEvent* event, gpointer data) {
    auto& routes = *static_cast<EventRoutes*>(data);
    // An event whose window has no handler is dropped.
    const auto found = routes.handlers_.find(event->any.window);
    if (found != routes.handlers_.end()) found->second(event);
}

}  // namespace platform::x11

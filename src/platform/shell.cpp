#include "platform/shell.hpp"

namespace platform {

namespace {

ui::Button button_of(guint number) {
    switch (number) {
        case GDK_BUTTON_PRIMARY:
            return ui::Button::primary;
        case GDK_BUTTON_MIDDLE:
            return ui::Button::middle;
        case GDK_BUTTON_SECONDARY:
            return ui::Button::secondary;
        default:
            return ui::Button::other;
    }
}

ui::Key key_of(guint keyval) {
    switch (keyval) {
        case GDK_KEY_Up:
        case GDK_KEY_KP_Up:
            return ui::Key::up;
        case GDK_KEY_Down:
        case GDK_KEY_KP_Down:
            return ui::Key::down;
        case GDK_KEY_Home:
        case GDK_KEY_KP_Home:
            return ui::Key::home;
        case GDK_KEY_End:
        case GDK_KEY_KP_End:
            return ui::Key::end;
        case GDK_KEY_Return:
        case GDK_KEY_KP_Enter:
        case GDK_KEY_ISO_Enter:
        case GDK_KEY_space:
            return ui::Key::enter;
        case GDK_KEY_Escape:
            return ui::Key::escape;
        default:
            return ui::Key::other;
    }
}

// The dock's input events; nothing for the window's other events.
std::optional<ui::Event> input_event(const GdkEvent* event) {
    switch (event->type) {
        case GDK_MOTION_NOTIFY:
            return ui::PointerMoved{static_cast<float>(event->motion.x),
                                    static_cast<float>(event->motion.y)};
        case GDK_ENTER_NOTIFY:
            return ui::PointerEntered{static_cast<float>(event->crossing.x),
                                      static_cast<float>(event->crossing.y)};
        case GDK_LEAVE_NOTIFY:
            return ui::PointerLeft{};
        case GDK_BUTTON_PRESS:
            return ui::ButtonPressed{button_of(event->button.button), event->button.time};
        // A double or triple click also reports each single press; the
        // extra event is not a press of its own.
        case GDK_2BUTTON_PRESS:
        case GDK_3BUTTON_PRESS:
        case GDK_SCROLL:
            return ui::OtherEvent{};
        case GDK_BUTTON_RELEASE:
            return ui::ButtonReleased{button_of(event->button.button), event->button.time};
        case GDK_KEY_PRESS:
            return ui::KeyPressed{key_of(event->key.keyval), event->key.time};
        default:
            return std::nullopt;
    }
}

}  // namespace

bool Shell::shaped() const {
    return !gdk_screen_is_composited(gdk_window_get_screen(surface->window()));
}

void Shell::apply_shapes() {
    const paint::PixelRegion* shape = shaped() ? &*drawn : nullptr;
    const paint::PixelRegion* input = shaped() ? nullptr : &*drawn;
    surface->set_shapes(shape, input);
}

void Shell::update_frame() {
    GdkWindow* window = surface->window();
    const int scale = gdk_window_get_scale_factor(window);
    if (!frame || frame->scale() != scale) {
        frame = std::make_unique<paint::Frame>(width, height, scale, surface->pixels());
        stale = true;
    }
    // The clock runs through every frame while the view moves by itself.
    if (!animating && app.animating()) {
        animating = true;
        gdk_frame_clock_begin_updating(gdk_window_get_frame_clock(window));
    }
    if (!stale) return;
    stale = false;
    surface->wait_until_read();
    const paint::PixelRegion changed = frame->paint(app.view(), app.background);
    if (changed.empty()) return;

    paint::PixelRegion opaque = frame->opaque_region();
    if (opaque != drawn) {
        drawn = std::move(opaque);
        apply_shapes();
    }
    gdk_window_invalidate_region(window, paint::cairo_region_of(changed).get(), FALSE);
}

void Shell::animate() {
    GdkFrameClock* clock = gdk_window_get_frame_clock(surface->window());
    if (pointer_moved) {
        // Asking where the pointer is also has the window system hint at
        // the next movement.
        pointer_moved = false;
        app.update(surface->pointer());
        request_frame();
    }
    if (app.animating()) {
        app.tick(gdk_frame_clock_get_frame_time(clock) / 1000);
        request_frame();
    } else if (animating) {
        animating = false;
        gdk_frame_clock_end_updating(clock);
    }
}

void Shell::request_frame() {
    stale = true;
    gdk_frame_clock_request_phase(gdk_window_get_frame_clock(surface->window()),
                                  GDK_FRAME_CLOCK_PHASE_LAYOUT);
}

bool Shell::deliver(const GdkEvent* event) {
    if (event->type == GDK_MOTION_NOTIFY && surface->motion_hinted()) {
        pointer_moved = true;
        gdk_frame_clock_request_phase(gdk_window_get_frame_clock(surface->window()),
                                      GDK_FRAME_CLOCK_PHASE_UPDATE);
        return true;
    }
    const auto input = input_event(event);
    if (!input) return false;
    if (event->type == GDK_LEAVE_NOTIFY) {
        // Gone: where it went outside is not the dock's.
        pointer_moved = false;
    } else if (event->type == GDK_BUTTON_PRESS || event->type == GDK_BUTTON_RELEASE) {
        // A press or a release lands where the pointer is as it happens,
        // whatever movement is still to be asked for, and also when none
        // was told (a pointer put there, or a motion hint not yet followed).
        app.update(ui::PointerMoved{static_cast<float>(event->button.x),
                                    static_cast<float>(event->button.y)});
    }
    app.update(*input);
    request_frame();
    return true;
}

void Shell::draw(cairo_t* cr) const {
    if (!frame) return;
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, frame->surface(), 0, 0);
    cairo_paint(cr);
}

void Shell::monitors_changed() {
    surface->monitors_changed();
    place_anew();
}

void Shell::place_anew() {
    std::optional<size_t> index;
    GdkDisplay* display = gdk_window_get_display(surface->window());
    for (int i = 0; shown_on && i < gdk_display_get_n_monitors(display); ++i) {
        if (gdk_display_get_monitor(display, i) == shown_on.get()) index = static_cast<size_t>(i);
    }
    if (const auto moved = app.monitors_changed(index)) reshape(*moved);
}

// How long the compositor is given to say which output it showed a
// window on, and how often the toolkit is asked meanwhile.
constexpr int64_t kMonitorWaitUs = 2'000'000;
constexpr guint kMonitorPollMs = 50;

Shell::~Shell() {
    if (monitor_poll) g_source_remove(monitor_poll);
}

void Shell::look_for_monitor() {
    if (!surface->placed_by_compositor()) return;
    GdkWindow* window = surface->window();
    // Until the compositor says, the toolkit guesses from the window's
    // position, which a window the compositor places does not have. The
    // guess is taken now, before it can have said; an answer other than
    // the guess is the compositor's.
    GdkMonitor* guess = gdk_display_get_monitor_at_window(gdk_window_get_display(window), window);
    monitor_guess.reset(guess ? GDK_MONITOR(g_object_ref(guess)) : nullptr);
    monitor_wait_ends = g_get_monotonic_time() + kMonitorWaitUs;
    if (!monitor_poll) {
        monitor_poll = g_timeout_add(
            kMonitorPollMs,
            [](gpointer data) -> gboolean {
                return static_cast<Shell*>(data)->find_monitor() ? G_SOURCE_CONTINUE
                                                                 : G_SOURCE_REMOVE;
            },
            this);
    }
}

bool Shell::find_monitor() {
    GdkWindow* window = surface->window();
    GdkMonitor* now = gdk_display_get_monitor_at_window(gdk_window_get_display(window), window);
    if (now == monitor_guess.get() && g_get_monotonic_time() < monitor_wait_ends) return true;
    monitor_poll = 0;
    monitor_guess.reset();
    if (now != shown_on.get()) {
        shown_on.reset(now ? GDK_MONITOR(g_object_ref(now)) : nullptr);
        place_anew();
    }
    return false;
}

void Shell::reshape(const WindowSettings& settings) {
    const bool resized = settings.rect.width != width || settings.rect.height != height;
    if (resized) {
        width = settings.rect.width;
        height = settings.rect.height;
        // The new picture is painted, and the window cut to it, before the
        // window takes its new size, so no frame of the old size shows in it.
        frame.reset();
        surface->prepare_size(width, height);
        drawn.reset();
        stale = true;
        update_frame();
    }
    surface->place(settings);
    if (resized) {
        gdk_window_invalidate_rect(surface->window(), nullptr, FALSE);
    } else {
        request_frame();
    }
}

}  // namespace platform

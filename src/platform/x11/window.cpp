#include "platform/x11/window.hpp"

#include <gdk/gdkx.h>
// After Xlib, which gdkx.h includes.
#include <X11/Xatom.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/shape.h>

#include "platform/x11/presentation.hpp"
#include "platform/x11/shape.hpp"

namespace platform::x11 {

namespace {

// Not resizable by the window manager, and placed where asked.
void set_fixed_size(GdkWindow* window, int width, int height) {
    GdkGeometry size{};
    size.min_width = size.max_width = width;
    size.min_height = size.max_height = height;
    gdk_window_set_geometry_hints(
        window, &size, GdkWindowHints(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE | GDK_HINT_USER_POS));
}

// Placed where asked, at any size. A window manager reads the hints anew
// when they change and keeps a window to them at once, where it is: a new
// fixed size given before the window takes it would show the window at the
// new size at the old place first.
void set_any_size(GdkWindow* window) {
    GdkGeometry none{};
    gdk_window_set_geometry_hints(window, &none, GDK_HINT_USER_POS);
}

// Other windows keep clear of the reserved strip along the screen's edge
// (EWMH struts: the partial one, and the older whole-edge one for window
// managers that know only that); without one, of nothing.
void set_struts(GdkWindow* window, ui::Edge edge, const std::optional<ui::Strip>& reserve) {
    Display* display = GDK_WINDOW_XDISPLAY(window);
    const ::Window xid = GDK_WINDOW_XID(window);
    const Atom partial = gdk_x11_get_xatom_by_name_for_display(gdk_window_get_display(window),
                                                               "_NET_WM_STRUT_PARTIAL");
    const Atom whole =
        gdk_x11_get_xatom_by_name_for_display(gdk_window_get_display(window), "_NET_WM_STRUT");
    if (!reserve) {
        XDeleteProperty(display, xid, partial);
        XDeleteProperty(display, xid, whole);
        return;
    }
    // left, right, top, bottom, then the start and end of each edge's strip
    // in the same order, the end included.
    const int side = [&] {
        switch (edge) {
            case ui::Edge::left:
                return 0;
            case ui::Edge::right:
                return 1;
            case ui::Edge::top:
                return 2;
            case ui::Edge::bottom:
                break;
        }
        return 3;
    }();
    long struts[12] = {};
    struts[side] = reserve->thickness;
    struts[4 + 2 * side] = reserve->start;
    struts[5 + 2 * side] = reserve->end - 1;
    XChangeProperty(display, xid, partial, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(struts), 12);
    XChangeProperty(display, xid, whole, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(struts), 4);
}

// A barrier on the window's edge where the settings ask the pointer to be
// stopped, letting it through only coming onto the dock's monitor; 0 for
// none.
PointerBarrier stop_pointer(GdkWindow* window, const WindowSettings& settings) {
    if (!settings.pointer_stop) return 0;
    const ui::PixelRect& r = settings.rect;
    const auto [start, end] = *settings.pointer_stop;
    int x1 = start;
    int x2 = end;
    int y1 = r.y + r.height;
    int y2 = y1;
    int allowed = BarrierNegativeY;
    switch (settings.edge) {
        case ui::Edge::top:
            y1 = y2 = r.y;
            allowed = BarrierPositiveY;
            break;
        case ui::Edge::left:
        case ui::Edge::right:
            y1 = start;
            y2 = end;
            x1 = x2 = settings.edge == ui::Edge::left ? r.x : r.x + r.width;
            allowed = settings.edge == ui::Edge::left ? BarrierPositiveX : BarrierNegativeX;
            break;
        case ui::Edge::bottom:
            break;
    }
    Display* display = GDK_WINDOW_XDISPLAY(window);
    return XFixesCreatePointerBarrier(display, DefaultRootWindow(display), x1, y1, x2, y2, allowed,
                                      0, nullptr);
}

// A window of the dock at rect, see-through where the screen can be, that
// takes the dock's input. With motion hints the X server tells of a
// movement once, until the dock asks where the pointer is (once a frame),
// instead of at the mouse's report rate; the toolkit only imitates hints on
// its side.
GdkWindow* new_window(const ui::PixelRect& rect, GdkWindowType type, GdkWindowTypeHint hint,
                      const char* title) {
    GdkScreen* screen = gdk_screen_get_default();
    GdkWindowAttr attributes{};
    attributes.title = const_cast<gchar*>(title);
    attributes.event_mask = GDK_EXPOSURE_MASK | kInputEvents;
    attributes.x = rect.x;
    attributes.y = rect.y;
    attributes.width = rect.width;
    attributes.height = rect.height;
    attributes.wclass = GDK_INPUT_OUTPUT;
    attributes.visual = gdk_screen_get_rgba_visual(screen);
    if (!attributes.visual) attributes.visual = gdk_screen_get_system_visual(screen);
    attributes.window_type = type;
    attributes.type_hint = hint;
    GdkWindow* window = gdk_window_new(
        nullptr, &attributes,
        (title ? GDK_WA_TITLE : 0) | GDK_WA_X | GDK_WA_Y | GDK_WA_VISUAL | GDK_WA_TYPE_HINT);
    Display* display = GDK_WINDOW_XDISPLAY(window);
    XWindowAttributes selected{};
    XGetWindowAttributes(display, GDK_WINDOW_XID(window), &selected);
    XSelectInput(display, GDK_WINDOW_XID(window), selected.your_event_mask | PointerMotionHintMask);
    return window;
}

// A plain GDK window: no toolkit widget, so the toolkit never loads its
// theme, which costs more of the start-up than everything else the dock
// does before its first frame.
GdkWindow* new_dock_window(const WindowSettings& settings) {
    GdkWindow* window = new_window(settings.rect, GDK_WINDOW_TOPLEVEL, GDK_WINDOW_TYPE_HINT_DOCK,
                                   settings.title.c_str());
    gdk_window_set_decorations(window, GdkWMDecoration(0));
    set_fixed_size(window, settings.rect.width, settings.rect.height);
    gdk_window_set_keep_above(window, TRUE);
    // What a dock is expected to be: out of task bars and pagers, on every
    // workspace, never taking the keyboard focus.
    gdk_window_set_skip_taskbar_hint(window, TRUE);
    gdk_window_set_skip_pager_hint(window, TRUE);
    gdk_window_stick(window);
    gdk_window_set_accept_focus(window, FALSE);
    gdk_window_set_focus_on_map(window, FALSE);
    set_struts(window, settings.edge, settings.reserve);
    Display* display = GDK_WINDOW_XDISPLAY(window);
    // Resized, the window keeps what it shows at the centre of its edge,
    // which stays where it is on the screen as the dock grows or shrinks:
    // until the picture of the new size is put, the old one shows in its
    // place.
    XSetWindowAttributes gravity{};
    gravity.bit_gravity = [&] {
        switch (settings.edge) {
            case ui::Edge::top:
                return NorthGravity;
            case ui::Edge::left:
                return WestGravity;
            case ui::Edge::right:
                return EastGravity;
            case ui::Edge::bottom:
                break;
        }
        return SouthGravity;
    }();
    XChangeWindowAttributes(display, GDK_WINDOW_XID(window), CWBitGravity, &gravity);
    return window;
}

// A menu's window: one the window manager leaves alone (override-redirect),
// at rect on the screen.
GdkWindow* new_popup_window(const ui::PixelRect& rect) {
    return new_window(rect, GDK_WINDOW_TEMP, GDK_WINDOW_TYPE_HINT_POPUP_MENU, nullptr);
}

class X11Surface : public Surface {
  public:
    // A dock window for settings, or with popup a menu's window at its rect.
    X11Surface(Shell& shell, const WindowSettings& settings, EventRoutes& routes, bool popup)
        : shell_(shell),
          routes_(routes),
          window_(popup ? new_popup_window(settings.rect) : new_dock_window(settings)),
          upload_(std::make_unique<Upload>(window_, settings.rect.width, settings.rect.height)),
          asked_{settings.rect.width, settings.rect.height},
          taken_(asked_),
          popup_(popup),
          popup_origin_{static_cast<float>(settings.rect.x), static_cast<float>(settings.rect.y)} {
        routes_.add(window_, [this](GdkEvent* event) { on_event(event); });
        if (!popup) set_pointer_stop(settings);
    }
    ~X11Surface() override {
        if (grabbed_) gdk_seat_ungrab(seat());
        if (barrier_) XFixesDestroyPointerBarrier(GDK_WINDOW_XDISPLAY(window_), barrier_);
        if (sizing_timeout_) g_source_remove(sizing_timeout_);
        routes_.remove(window_);
        gdk_window_destroy(window_);
    }
    X11Surface(const X11Surface&) = delete;
    X11Surface& operator=(const X11Surface&) = delete;

    GdkWindow* window() const override { return window_; }
    unsigned char* pixels() const override { return upload_->pixels(); }
    void wait_until_read() override { upload_->wait_until_read(); }

    void set_shapes(const paint::PixelRegion* bounding, const paint::PixelRegion* input) override {
        Display* display = GDK_WINDOW_XDISPLAY(window_);
        // A shape removed stays removed: asking again every frame would
        // have the server, and the window manager that follows the shape,
        // take the window's shape anew each time.
        if (bounding || bounding_shaped_) {
            set_shape(display, GDK_WINDOW_XID(window_), ShapeBounding, bounding);
            bounding_shaped_ = bounding != nullptr;
        }
        if (input || input_shaped_) {
            set_shape(display, GDK_WINDOW_XID(window_), ShapeInput, input);
            input_shaped_ = input != nullptr;
        }
    }

    void prepare_size(int width, int height) override {
        upload_ = std::make_unique<Upload>(window_, width, height);
        // The picture of the new size waits for the window to have it.
        sizing_ = true;
    }

    void place(const WindowSettings& settings) override {
        asked_ = {settings.rect.width, settings.rect.height};
        if (!sizing_) {
            set_fixed_size(window_, asked_.width, asked_.height);
        } else {
            // In one request, place and size together, fixed again once
            // taken. A window manager that never gives the window that size
            // is not waited for long.
            set_any_size(window_);
            if (!sizing_timeout_) {
                sizing_timeout_ = g_timeout_add(
                    kSizingWaitMs,
                    [](gpointer data) -> gboolean {
                        auto& self = *static_cast<X11Surface*>(data);
                        self.sizing_timeout_ = 0;
                        self.take_size();
                        return G_SOURCE_REMOVE;
                    },
                    this);
            }
        }
        gdk_window_move_resize(window_, settings.rect.x, settings.rect.y, asked_.width,
                               asked_.height);
        set_struts(window_, settings.edge, settings.reserve);
        set_pointer_stop(settings);
        // Back to the size it has: no new size to wait for.
        if (sizing_ && taken_ == asked_) take_size();
    }

    void show() override {
        gdk_window_show(window_);
        hidden_ = false;
        if (popup_) return hold_input();
        make_barrier();
    }
    // A hidden window's barrier would stop the pointer where no dock shows.
    void hide() override {
        gdk_window_hide(window_);
        hidden_ = true;
        make_barrier();
    }

    bool motion_hinted() const override { return true; }

    ui::PointerMoved pointer() const override {
        GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(window_));
        double x = 0.0;
        double y = 0.0;
        gdk_window_get_device_position_double(window_, gdk_seat_get_pointer(seat), &x, &y, nullptr);
        return ui::PointerMoved{static_cast<float>(x), static_cast<float>(y)};
    }

  private:
    GdkSeat* seat() const { return gdk_display_get_default_seat(gdk_window_get_display(window_)); }

    // A menu holds the pointer and the keyboard: every press, wherever it
    // is, and every key come to it. Where another program holds them, the
    // menu could not be worked or closed: it is dismissed.
    void hold_input() {
        grabbed_ = gdk_seat_grab(seat(), window_, GDK_SEAT_CAPABILITY_ALL, FALSE, nullptr, nullptr,
                                 nullptr, nullptr) == GDK_GRAB_SUCCESS;
        if (!grabbed_) shell_.app.dismissed();
    }

    // The barrier follows the settings: made anew where they move it.
    void set_pointer_stop(const WindowSettings& settings) {
        const WindowSettings* was = stop_settings_ ? &*stop_settings_ : nullptr;
        if (was && was->pointer_stop == settings.pointer_stop && was->edge == settings.edge &&
            was->rect == settings.rect) {
            return;
        }
        stop_settings_ = settings;
        make_barrier();
    }

    void make_barrier() {
        if (barrier_) XFixesDestroyPointerBarrier(GDK_WINDOW_XDISPLAY(window_), barrier_);
        barrier_ = hidden_ || !stop_settings_ ? 0 : stop_pointer(window_, *stop_settings_);
    }

    // The size the window was asked to take and the one it has. The
    // window manager moves it in the same turn as it resizes it (and may put
    // it elsewhere than asked): its size is what is waited for.
    struct Size {
        int width = 0;
        int height = 0;
        friend bool operator==(const Size&, const Size&) = default;
    };
    static constexpr guint kSizingWaitMs = 250;

    // The window has the size asked for, or will not get it soon: the new
    // picture is put whole at once.
    void take_size() {
        if (sizing_timeout_) g_source_remove(sizing_timeout_);
        sizing_timeout_ = 0;
        sizing_ = false;
        set_fixed_size(window_, asked_.width, asked_.height);
        const cairo_rectangle_int_t whole{0, 0, asked_.width, asked_.height};
        cairo_region_t* region = cairo_region_create_rectangle(&whole);
        upload_->put(region);
        cairo_region_destroy(region);
        XFlush(GDK_WINDOW_XDISPLAY(window_));
    }

    void on_event(GdkEvent* event) {
        switch (event->type) {
            case GDK_EXPOSE:
                // The picture is of the size still to come.
                if (!sizing_) upload_->put(event->expose.region);
                return;
            case GDK_CONFIGURE:
                taken_ = {event->configure.width, event->configure.height};
                if (sizing_ && taken_ == asked_) take_size();
                return;
            // Another grab took the menu's input.
            case GDK_GRAB_BROKEN:
                if (popup_) {
                    grabbed_ = false;
                    shell_.app.dismissed();
                }
                return;
            // Closed by the window manager or the user.
            case GDK_DELETE:
            case GDK_DESTROY:
                if (popup_) return shell_.app.dismissed();
                shell_.loop.quit();
                return;
            default:
                if (popup_) return deliver_to_popup(event);
                shell_.deliver(event);
        }
    }

    // A press or release the server sent another window of the dock before
    // the menu's grab began comes here under the grab still measured from
    // that window (a quick click's release over the dock): the menu takes
    // the position from the screen's.
    void deliver_to_popup(GdkEvent* event) {
        if (event->type != GDK_BUTTON_PRESS && event->type != GDK_BUTTON_RELEASE) {
            shell_.deliver(event);
            return;
        }
        GdkEvent* own = gdk_event_copy(event);
        own->button.x = event->button.x_root - popup_origin_.x;
        own->button.y = event->button.y_root - popup_origin_.y;
        shell_.deliver(own);
        gdk_event_free(own);
    }

    Shell& shell_;
    EventRoutes& routes_;
    GdkWindow* window_;
    std::unique_ptr<Upload> upload_;
    Size asked_;
    Size taken_;
    // A new size was asked for and is not yet taken.
    bool sizing_ = false;
    // Whether the window has a shape of each kind.
    bool bounding_shaped_ = false;
    bool input_shaped_ = false;
    guint sizing_timeout_ = 0;
    PointerBarrier barrier_ = 0;
    // The latest settings, which say where the barrier goes; whether the
    // window was hidden.
    std::optional<WindowSettings> stop_settings_;
    bool hidden_ = false;
    // A menu's window, where it is on the screen (a window the window
    // manager leaves alone is where it was put), and whether it holds the
    // input.
    bool popup_;
    ui::Point popup_origin_;
    bool grabbed_ = false;
};

}  // namespace

std::unique_ptr<Surface> open_window(Shell& shell, const WindowSettings& settings,
                                     EventRoutes& routes) {
    return std::make_unique<X11Surface>(shell, settings, routes, false);
}

std::unique_ptr<Surface> open_popup(Shell& shell, Surface& parent, const ui::PixelRect& rect,
                                    EventRoutes& routes) {
    int x = 0;
    int y = 0;
    gdk_window_get_origin(parent.window(), &x, &y);
    WindowSettings settings;
    settings.rect = {x + rect.x, y + rect.y, rect.width, rect.height};
    return std::make_unique<X11Surface>(shell, settings, routes, true);
}

}  // namespace platform::x11

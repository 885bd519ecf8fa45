#include "platform/wayland/window.hpp"

#include <gtk-layer-shell/gtk-layer-shell.h>
#include <gtk/gtk.h>

namespace platform::wayland {

namespace {

// The monitor asked for, or nothing to let the compositor choose.
GdkMonitor* monitor_of(GtkWindow* window, std::optional<size_t> monitor) {
    if (!monitor) return nullptr;
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    return gdk_display_get_monitor(display, static_cast<int>(*monitor));
}

GtkLayerShellEdge layer_edge(ui::Edge edge) {
    switch (edge) {
        case ui::Edge::top:
            return GTK_LAYER_SHELL_EDGE_TOP;
        case ui::Edge::left:
            return GTK_LAYER_SHELL_EDGE_LEFT;
        case ui::Edge::right:
            return GTK_LAYER_SHELL_EDGE_RIGHT;
        case ui::Edge::bottom:
            break;
    }
    return GTK_LAYER_SHELL_EDGE_BOTTOM;
}

// The surface is anchored to its edge alone, so that the compositor centres
// it along that edge.
void anchor(GtkWindow* window, ui::Edge edge) {
    for (const ui::Edge each : {ui::Edge::bottom, ui::Edge::top, ui::Edge::left, ui::Edge::right}) {
        gtk_layer_set_anchor(window, layer_edge(each), each == edge);
    }
}

// On Wayland clients cannot place their own windows; a compositor that
// offers layer-shell gives the dock a real dock surface, anchored to its
// edge. Elsewhere it stays a plain window.
void use_layer_shell(GtkWindow* window, const WindowSettings& settings) {
    gtk_layer_init_for_window(window);
    gtk_layer_set_monitor(window, monitor_of(window, settings.monitor));
    gtk_layer_set_layer(window, GTK_LAYER_SHELL_LAYER_TOP);
    anchor(window, settings.edge);
    gtk_layer_set_exclusive_zone(window, 0);
    gtk_layer_set_keyboard_mode(window, GTK_LAYER_SHELL_KEYBOARD_MODE_NONE);
    gtk_layer_set_namespace(window, "quorvel");
}

gboolean on_draw(GtkWidget*, cairo_t* cr, gpointer data) {
    static_cast<Shell*>(data)->draw(cr);
    return TRUE;
}

gboolean on_event(GtkWidget*, GdkEvent* event, gpointer data) {
    return static_cast<Shell*>(data)->deliver(event);
}

// Closed by the user or the window manager.
void on_destroy(GtkWidget*, gpointer data) {
    static_cast<Shell*>(data)->loop.quit();
}

gboolean on_map(GtkWidget*, GdkEvent*, gpointer data) {
    static_cast<Shell*>(data)->look_for_monitor();
    return FALSE;
}

class ToolkitSurface : public Surface {
  public:
    ToolkitSurface(Shell& shell, const WindowSettings& settings, bool layer_shell)
        : shell_(shell), widget_(gtk_window_new(GTK_WINDOW_TOPLEVEL)) {
        GtkWindow* window = GTK_WINDOW(widget_);
        gtk_window_set_title(window, settings.title.c_str());
        if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(widget_))) {
            gtk_widget_set_visual(widget_, rgba);
        }
        gtk_widget_set_app_paintable(widget_, TRUE);
        gtk_window_set_decorated(window, FALSE);
        gtk_widget_set_size_request(widget_, settings.rect.width, settings.rect.height);
        gtk_window_set_resizable(window, FALSE);
        gtk_window_set_keep_above(window, TRUE);
        gtk_window_set_skip_taskbar_hint(window, TRUE);
        gtk_window_set_skip_pager_hint(window, TRUE);
        gtk_window_stick(window);
        gtk_window_set_accept_focus(window, FALSE);
        gtk_window_set_focus_on_map(window, FALSE);
        if (layer_shell) {
            use_layer_shell(window, settings);
            reserve(settings);
        } else {
            gtk_window_move(window, settings.rect.x, settings.rect.y);
        }
        gtk_widget_add_events(widget_, kInputEvents);
        g_signal_connect(widget_, "draw", G_CALLBACK(on_draw), &shell);
        g_signal_connect(widget_, "event", G_CALLBACK(on_event), &shell);
        g_signal_connect(widget_, "destroy", G_CALLBACK(on_destroy), &shell);
        g_signal_connect(widget_, "map-event", G_CALLBACK(on_map), &shell);
        g_signal_connect(widget_, "delete-event", G_CALLBACK(&ToolkitSurface::on_delete), this);
        // A window the compositor or the user closed is gone before this.
        g_object_add_weak_pointer(G_OBJECT(widget_), reinterpret_cast<gpointer*>(&widget_));
        gtk_widget_realize(widget_);
    }
    // The dock closing one of its windows is no close by the user.
    ~ToolkitSurface() override {
        if (!widget_) return;
        GtkWidget* widget = widget_;
        g_object_remove_weak_pointer(G_OBJECT(widget), reinterpret_cast<gpointer*>(&widget_));
        g_signal_handlers_disconnect_by_data(widget, &shell_);
        g_signal_handlers_disconnect_by_data(widget, this);
        if (reopening_) g_source_remove(reopening_);
        gtk_widget_destroy(widget);
    }
    ToolkitSurface(const ToolkitSurface&) = delete;
    ToolkitSurface& operator=(const ToolkitSurface&) = delete;

    GdkWindow* window() const override { return gtk_widget_get_window(widget_); }

    void set_shapes(const paint::PixelRegion* bounding, const paint::PixelRegion* input) override {
        GdkWindow* gdk = window();
        gdk_window_shape_combine_region(
            gdk, bounding ? paint::cairo_region_of(*bounding).get() : nullptr, 0, 0);
        gdk_window_input_shape_combine_region(
            gdk, input ? paint::cairo_region_of(*input).get() : nullptr, 0, 0);
    }

    void place(const WindowSettings& settings) override {
        GtkWindow* window = GTK_WINDOW(widget_);
        gtk_widget_set_size_request(widget_, settings.rect.width, settings.rect.height);
        gtk_window_resize(window, settings.rect.width, settings.rect.height);
        if (!gtk_layer_is_layer_window(window)) {
            gtk_window_move(window, settings.rect.x, settings.rect.y);
            return;
        }
        anchor(window, settings.edge);
        reserve(settings);
        // A monitor asked for that came back, or the compositor's choice
        // once the one asked for is gone: a window already shown moves
        // there.
        GdkMonitor* monitor = monitor_of(window, settings.monitor);
        if (gtk_layer_get_monitor(window) != monitor) gtk_layer_set_monitor(window, monitor);
        const bool some_monitor = gdk_display_get_n_monitors(gtk_widget_get_display(widget_)) > 0;
        if (closed_ && may_reopen_ && some_monitor) {
            closed_ = false;
            may_reopen_ = false;
            gtk_widget_show(widget_);
        }
    }

    void show() override {
        closed_ = false;
        gtk_widget_show(widget_);
    }
    void hide() override { gtk_widget_hide(widget_); }

    bool placed_by_compositor() const override {
        return gtk_layer_is_layer_window(GTK_WINDOW(widget_));
    }

    void monitors_changed() override { may_reopen_ = true; }

  private:
    // The compositor closes a layer surface whose output went away; no user
    // can close one. The window is hidden, not destroyed, and shows again
    // once placed anew: at once where monitors are left, else when one
    // comes. Closed again before the monitors changed, it waits for them
    // to.
    static gboolean on_delete(GtkWidget* widget, GdkEvent*, gpointer data) {
        if (!gtk_layer_is_layer_window(GTK_WINDOW(widget))) return FALSE;
        auto& surface = *static_cast<ToolkitSurface*>(data);
        gtk_widget_hide(widget);
        surface.closed_ = true;
        if (!surface.reopening_) {
            surface.reopening_ = g_idle_add(
                [](gpointer closed) -> gboolean {
                    auto& self = *static_cast<ToolkitSurface*>(closed);
                    self.reopening_ = 0;
                    self.shell_.place_anew();
                    return G_SOURCE_REMOVE;
                },
                &surface);
        }
        return TRUE;
    }

    // Windows of the compositor keep clear of the reserved depth.
    void reserve(const WindowSettings& settings) {
        gtk_layer_set_exclusive_zone(GTK_WINDOW(widget_),
                                     settings.reserve ? settings.reserve->thickness : 0);
    }

    Shell& shell_;
    GtkWidget* widget_;
    // Hidden since the compositor closed it.
    bool closed_ = false;
    // It may be shown again without the monitors changing first.
    bool may_reopen_ = true;
    guint reopening_ = 0;
};

// A menu of a dock window: a popup of its surface (an xdg_popup, of the
// layer surface where the dock is one), placed relative to it. The
// compositor keeps it on the monitor, and dismisses it on a press outside
// the dock's surfaces.
class PopupSurface : public Surface {
  public:
    PopupSurface(Shell& shell, Surface& parent, const ui::PixelRect& rect)
        : shell_(shell), widget_(gtk_window_new(GTK_WINDOW_POPUP)), at_(rect) {
        gpointer owner = nullptr;
        gdk_window_get_user_data(parent.window(), &owner);
        parent_ = GTK_WINDOW(owner);
        GtkWindow* window = GTK_WINDOW(widget_);
        gtk_window_set_transient_for(window, parent_);
        gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_POPUP_MENU);
        if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(widget_))) {
            gtk_widget_set_visual(widget_, rgba);
        }
        gtk_widget_set_app_paintable(widget_, TRUE);
        gtk_widget_set_size_request(widget_, rect.width, rect.height);
        gtk_window_set_resizable(window, FALSE);
        gtk_widget_add_events(widget_, kInputEvents);
        g_signal_connect(widget_, "draw", G_CALLBACK(on_draw), &shell);
        g_signal_connect(widget_, "event", G_CALLBACK(&PopupSurface::on_own_event), this);
        g_signal_connect(widget_, "grab-broken-event", G_CALLBACK(&PopupSurface::on_gone), this);
        g_signal_connect(widget_, "unmap-event", G_CALLBACK(&PopupSurface::on_gone), this);
        gtk_widget_realize(widget_);
        const GdkRectangle anchor{rect.x, rect.y, 1, 1};
        gdk_window_move_to_rect(gtk_widget_get_window(widget_), &anchor, GDK_GRAVITY_NORTH_WEST,
                                GDK_GRAVITY_NORTH_WEST,
                                GdkAnchorHints(GDK_ANCHOR_FLIP | GDK_ANCHOR_SLIDE), 0, 0);
        if (GdkEvent* opening = gtk_get_current_event()) {
            if (opening->type == GDK_BUTTON_PRESS) held_ = opening->button.button;
            gdk_event_free(opening);
        }
        forwarding_ = g_signal_add_emission_hook(event_signal(), 0, &PopupSurface::on_parent_event,
                                                 this, nullptr);
    }
    ~PopupSurface() override {
        g_signal_remove_emission_hook(event_signal(), forwarding_);
        if (waiting_) g_signal_handler_disconnect(parent_clock(), waiting_);
        g_signal_handlers_disconnect_by_data(widget_, &shell_);
        g_signal_handlers_disconnect_by_data(widget_, this);
        if (grabbed_) gdk_seat_ungrab(seat());
        if (gtk_layer_is_layer_window(parent_)) {
            gtk_layer_set_keyboard_mode(parent_, GTK_LAYER_SHELL_KEYBOARD_MODE_NONE);
        }
        gtk_widget_destroy(widget_);
    }
    PopupSurface(const PopupSurface&) = delete;
    PopupSurface& operator=(const PopupSurface&) = delete;

    GdkWindow* window() const override { return gtk_widget_get_window(widget_); }

    void set_shapes(const paint::PixelRegion* bounding, const paint::PixelRegion* input) override {
        gdk_window_shape_combine_region(
            window(), bounding ? paint::cairo_region_of(*bounding).get() : nullptr, 0, 0);
        gdk_window_input_shape_combine_region(
            window(), input ? paint::cairo_region_of(*input).get() : nullptr, 0, 0);
    }
    void place(const WindowSettings&) override {}

    // The popup has the keyboard through its parent: a layer surface gets
    // it at once only in exclusive mode (sway gives one in on-demand mode
    // the keyboard on a click alone), and must have it before the popup's
    // grab starts, which keeps the keyboard where it is. So the popup is
    // mapped once the parent's surface has been committed in that mode.
    void show() override {
        if (!gtk_layer_is_layer_window(parent_)) return map();
        gtk_layer_set_keyboard_mode(parent_, GTK_LAYER_SHELL_KEYBOARD_MODE_EXCLUSIVE);
        waiting_ = g_signal_connect(parent_clock(), "after-paint",
                                    G_CALLBACK(&PopupSurface::on_parent_painted), this);
    }
    void hide() override { gtk_widget_hide(widget_); }

  private:
    static guint event_signal() { return g_signal_lookup("event", GTK_TYPE_WIDGET); }
    GdkFrameClock* parent_clock() const {
        return gdk_window_get_frame_clock(gtk_widget_get_window(GTK_WIDGET(parent_)));
    }
    GdkSeat* seat() const { return gdk_display_get_default_seat(gtk_widget_get_display(widget_)); }

    // Shown with the pointer and the keyboard held, so that the compositor
    // makes it a popup that takes them.
    void map() {
        grabbed_ =
            gdk_seat_grab(
                seat(), window(), GDK_SEAT_CAPABILITY_ALL, TRUE, nullptr, nullptr,
                [](GdkSeat*, GdkWindow*, gpointer widget) { gtk_widget_show(GTK_WIDGET(widget)); },
                widget_) == GDK_GRAB_SUCCESS;
        if (!grabbed_) gtk_widget_show(widget_);
    }

    static void on_parent_painted(GdkFrameClock* clock, gpointer data) {
        auto& self = *static_cast<PopupSurface*>(data);
        g_signal_handler_disconnect(clock, self.waiting_);
        self.waiting_ = 0;
        self.map();
    }

    // The popup's input, with the pointer's position in its own frame. From
    // the press that opened it to that button's release the compositor
    // reports the pointer on the parent's surface, in the parent's frame,
    // and the toolkit hands on to the popup what lies beyond the parent's
    // window. The popup stands where it was asked to (its place was chosen
    // on the monitor, so the compositor has no reason to move it).
    bool deliver(const GdkEvent* event, bool in_parent_frame) {
        GdkEvent* copy = gdk_event_copy(event);
        if (in_parent_frame) {
            const auto shift = [&](gdouble& x, gdouble& y) {
                x -= at_.x;
                y -= at_.y;
            };
            if (copy->type == GDK_MOTION_NOTIFY) shift(copy->motion.x, copy->motion.y);
            if (copy->type == GDK_BUTTON_PRESS || copy->type == GDK_BUTTON_RELEASE) {
                shift(copy->button.x, copy->button.y);
            }
            if (copy->type == GDK_ENTER_NOTIFY || copy->type == GDK_LEAVE_NOTIFY) {
                shift(copy->crossing.x, copy->crossing.y);
            }
        }
        const bool delivered = shell_.deliver(copy);
        gdk_event_free(copy);
        if (event->type == GDK_BUTTON_RELEASE && event->button.button == held_) held_ = 0;
        return delivered;
    }

    static gboolean on_own_event(GtkWidget*, GdkEvent* event, gpointer data) {
        auto& self = *static_cast<PopupSurface*>(data);
        return self.deliver(event, self.held_ != 0);
    }

    // What the parent's window gets while the popup is open is the popup's
    // input too, as a grab gives it on X11: the pointer where it is over
    // the parent's surface, and the keyboard, which the parent's surface
    // has. The parent's window still gets it.
    static gboolean on_parent_event(GSignalInvocationHint*, guint count, const GValue* values,
                                    gpointer data) {
        auto& self = *static_cast<PopupSurface*>(data);
        if (count < 2 || g_value_get_object(&values[0]) != self.parent_) return TRUE;
        const auto* event = static_cast<const GdkEvent*>(g_value_get_boxed(&values[1]));
        if (event && (event->type == GDK_MOTION_NOTIFY || event->type == GDK_BUTTON_PRESS ||
                      event->type == GDK_BUTTON_RELEASE || event->type == GDK_KEY_PRESS)) {
            self.deliver(event, true);
        }
        return TRUE;
    }

    static gboolean on_gone(GtkWidget*, GdkEvent*, gpointer data) {
        auto& self = *static_cast<PopupSurface*>(data);
        self.grabbed_ = false;
        self.shell_.app.dismissed();
        return FALSE;
    }

    Shell& shell_;
    GtkWidget* widget_;
    // Where the popup is, relative to the parent's window.
    ui::PixelRect at_;
    GtkWindow* parent_ = nullptr;
    bool grabbed_ = false;
    // The button of the press that opened the popup while it is held.
    guint held_ = 0;
    gulong forwarding_ = 0;
    // Waiting for the parent's surface to be committed before mapping.
    gulong waiting_ = 0;
};

}  // namespace

std::unique_ptr<Surface> open_popup(Shell& shell, Surface& parent, const ui::PixelRect& rect) {
    return std::make_unique<PopupSurface>(shell, parent, rect);
}

std::unique_ptr<Surface> open_window(Shell& shell, const WindowSettings& settings,
                                     bool layer_shell) {
    return std::make_unique<ToolkitSurface>(shell, settings, layer_shell);
}

}  // namespace platform::wayland

#include "platform/wayland/window.hpp"

#include <gtk-layer-shell/gtk-layer-shell.h>
#include <gtk/gtk.h>

namespace platform::wayland {

namespace {

// On Wayland clients cannot place their own windows; a compositor that
// offers layer-shell gives the dock a real dock surface, anchored to the
// bottom edge only so that it is centred. Elsewhere it stays a plain window.
void use_layer_shell(GtkWindow* window, std::optional<size_t> monitor) {
    gtk_layer_init_for_window(window);
    if (monitor) {
        GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
        if (GdkMonitor* chosen = gdk_display_get_monitor(display, static_cast<int>(*monitor))) {
            gtk_layer_set_monitor(window, chosen);
        }
    }
    gtk_layer_set_layer(window, GTK_LAYER_SHELL_LAYER_TOP);
    gtk_layer_set_anchor(window, GTK_LAYER_SHELL_EDGE_BOTTOM, TRUE);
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

// Closed by the compositor or the user.
void on_destroy(GtkWidget*, gpointer data) {
    static_cast<Shell*>(data)->loop.quit();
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
            use_layer_shell(window, settings.monitor);
            reserve(settings);
        } else {
            gtk_window_move(window, settings.rect.x, settings.rect.y);
        }
        gtk_widget_add_events(widget_, kInputEvents);
        g_signal_connect(widget_, "draw", G_CALLBACK(on_draw), &shell);
        g_signal_connect(widget_, "event", G_CALLBACK(on_event), &shell);
        g_signal_connect(widget_, "destroy", G_CALLBACK(on_destroy), &shell);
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
        if (gtk_layer_is_layer_window(window)) {
            reserve(settings);
        } else {
            gtk_window_move(window, settings.rect.x, settings.rect.y);
        }
    }

    void show() override { gtk_widget_show(widget_); }

  private:
    // Windows of the compositor keep clear of the reserved height.
    void reserve(const WindowSettings& settings) {
        gtk_layer_set_exclusive_zone(GTK_WINDOW(widget_),
                                     settings.reserve ? settings.reserve->thickness : 0);
    }

    Shell& shell_;
    GtkWidget* widget_;
};

}  // namespace

std::unique_ptr<Surface> open_window(Shell& shell, const WindowSettings& settings,
                                     bool layer_shell) {
    return std::make_unique<ToolkitSurface>(shell, settings, layer_shell);
}

}  // namespace platform::wayland

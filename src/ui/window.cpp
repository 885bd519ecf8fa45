#include "ui/window.hpp"

#include <gdk/gdk.h>
#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif
#include <glib-unix.h>
#include <gtk-layer-shell/gtk-layer-shell.h>

#include <csignal>
#include <cstdlib>
#include <optional>

namespace ui {

namespace {

// Sets environment variables for the toolkit's start only, then puts back
// what was there, so started applications see the environment the dock got.
class TemporaryEnvironment {
  public:
    TemporaryEnvironment(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        setenv(name, value, 1);
    }
    ~TemporaryEnvironment() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    TemporaryEnvironment(const TemporaryEnvironment&) = delete;
    TemporaryEnvironment& operator=(const TemporaryEnvironment&) = delete;

  private:
    const char* name_;
    std::optional<std::string> old_;
};

struct Shell {
    const App& app;
    int width;
    int height;
    GtkWidget* window = nullptr;
    // Without a compositing manager an X11 window cannot be see-through: each
    // frame is then painted here first and the window shaped to what it
    // shows, before the window system is asked to draw it.
    cairo_surface_t* frame = nullptr;
    cairo_region_t* shape = nullptr;

    ~Shell() {
        if (frame) cairo_surface_destroy(frame);
        if (shape) cairo_region_destroy(shape);
    }

    bool shaped() const { return !gdk_screen_is_composited(gtk_widget_get_screen(window)); }

    void paint_and_shape() {
        if (!frame) frame = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        cairo_t* cr = cairo_create(frame);
        app.draw(cr, width, height);
        cairo_destroy(cr);
        cairo_surface_flush(frame);

        cairo_region_t* visible = gdk_cairo_region_create_from_surface(frame);
        if (shape && cairo_region_equal(shape, visible)) {
            cairo_region_destroy(visible);
            return;
        }
        if (shape) cairo_region_destroy(shape);
        shape = visible;
        gtk_widget_shape_combine_region(window, shape);
    }

    void unshape() {
        if (!shape) return;
        cairo_region_destroy(shape);
        shape = nullptr;
        gtk_widget_shape_combine_region(window, nullptr);
    }

    // A new frame is due: shape the window to it first, so that nothing it
    // shows is clipped by the previous frame's shape.
    void refresh() {
        if (shaped()) paint_and_shape();
        gtk_widget_queue_draw(window);
    }

    void deliver(const Event& event) {
        app.update(event);
        refresh();
    }
};

gboolean on_draw(GtkWidget*, cairo_t* cr, gpointer data) {
    Shell& shell = *static_cast<Shell*>(data);
    if (shell.shaped()) {
        if (!shell.frame) shell.paint_and_shape();
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(cr, shell.frame, 0, 0);
        cairo_paint(cr);
    } else {
        shell.app.draw(cr, shell.width, shell.height);
    }
    return TRUE;
}

// Shapes the window before it first appears, so no unshaped frame shows.
void on_realize(GtkWidget*, gpointer data) {
    Shell& shell = *static_cast<Shell*>(data);
    if (shell.shaped()) shell.paint_and_shape();
}

void on_composited_changed(GdkScreen*, gpointer data) {
    Shell& shell = *static_cast<Shell*>(data);
    if (!shell.shaped()) shell.unshape();
    shell.refresh();
}

gboolean on_motion(GtkWidget*, GdkEventMotion* event, gpointer data) {
    static_cast<Shell*>(data)->deliver(
        PointerMoved{static_cast<float>(event->x), static_cast<float>(event->y)});
    return TRUE;
}

gboolean on_leave(GtkWidget*, GdkEventCrossing*, gpointer data) {
    static_cast<Shell*>(data)->deliver(PointerLeft{});
    return TRUE;
}

Button button_of(guint number) {
    switch (number) {
        case GDK_BUTTON_PRIMARY:
            return Button::primary;
        case GDK_BUTTON_MIDDLE:
            return Button::middle;
        case GDK_BUTTON_SECONDARY:
            return Button::secondary;
        default:
            return Button::other;
    }
}

gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
    // A double or triple click also reports each single press; the extra
    // event is not a press of its own.
    if (event->type == GDK_BUTTON_PRESS) {
        static_cast<Shell*>(data)->deliver(ButtonPressed{button_of(event->button)});
    } else {
        static_cast<Shell*>(data)->deliver(OtherEvent{});
    }
    return TRUE;
}

gboolean on_other(GtkWidget*, GdkEvent*, gpointer data) {
    static_cast<Shell*>(data)->deliver(OtherEvent{});
    return TRUE;
}

bool on_x11(GtkWidget* window) {
#ifdef GDK_WINDOWING_X11
    return GDK_IS_X11_DISPLAY(gtk_widget_get_display(window));
#else
    (void)window;
    return false;
#endif
}

// On Wayland clients cannot place their own windows; a compositor that
// offers layer-shell gives the dock a real dock surface, anchored to the
// bottom edge only so that it is centred. Elsewhere it stays a plain window.
void use_layer_shell(GtkWindow* window) {
    gtk_layer_init_for_window(window);
    gtk_layer_set_layer(window, GTK_LAYER_SHELL_LAYER_TOP);
    gtk_layer_set_anchor(window, GTK_LAYER_SHELL_EDGE_BOTTOM, TRUE);
    gtk_layer_set_exclusive_zone(window, 0);
    gtk_layer_set_keyboard_mode(window, GTK_LAYER_SHELL_KEYBOARD_MODE_NONE);
    gtk_layer_set_namespace(window, "quorvel");
}

gboolean on_quit_signal(gpointer) {
    if (gtk_main_level() > 0) gtk_main_quit();
    return G_SOURCE_CONTINUE;
}

}  // namespace

void quit_on_signals() {
    for (int signal : {SIGTERM, SIGINT}) g_unix_signal_add(signal, on_quit_signal, nullptr);
}

bool start_toolkit() {
    {
        // Opening an X display makes GDK probe OpenGL, which loads a software
        // renderer costing about 100 ms and 50 MB; the dock draws with cairo
        // only. It has no accessible widgets either.
        TemporaryEnvironment no_gl("GDK_GL", "disable");
        TemporaryEnvironment no_accessibility("NO_AT_BRIDGE", "1");
        // The dock reads only local files, but the toolkit's theme is loaded
        // through GIO, whose default file system wakes a D-Bus service
        // (gvfsd). GIO picks its file system once, on first use: made here,
        // the local one stays for the life of the dock.
        TemporaryEnvironment local_files("GIO_USE_VFS", "local");
        g_vfs_get_default();
        g_set_prgname("quorvel");
        if (!gtk_init_check(nullptr, nullptr)) return false;
    }
#ifdef GDK_WINDOWING_X11
    // One logical pixel is one screen pixel, so the geometry computed from
    // the screen size lands unscaled. Set on the display rather than through
    // an environment variable that every started application would inherit.
    GdkDisplay* display = gdk_display_get_default();
    if (GDK_IS_X11_DISPLAY(display)) gdk_x11_display_set_window_scale(display, 1);
#endif
    return true;
}

void run(const WindowSettings& settings, const App& app) {
    GdkDisplay* display = gdk_display_get_default();
    bool layer_surface = false;
#ifdef GDK_WINDOWING_WAYLAND
    layer_surface = GDK_IS_WAYLAND_DISPLAY(display) && gtk_layer_is_supported();
#endif

    Shell shell{app, settings.width, settings.height};
    shell.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* window = GTK_WINDOW(shell.window);
    GdkScreen* screen = gtk_widget_get_screen(shell.window);

    gtk_window_set_title(window, settings.title.c_str());
    if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen)) {
        gtk_widget_set_visual(shell.window, rgba);
    }
    gtk_widget_set_app_paintable(shell.window, TRUE);
    gtk_window_set_decorated(window, FALSE);
    gtk_widget_set_size_request(shell.window, settings.width, settings.height);
    gtk_window_set_resizable(window, FALSE);
    gtk_window_set_keep_above(window, TRUE);
    // What a dock is expected to be: out of task bars and pagers, on every
    // workspace, never taking the keyboard focus.
    gtk_window_set_skip_taskbar_hint(window, TRUE);
    gtk_window_set_skip_pager_hint(window, TRUE);
    gtk_window_stick(window);
    gtk_window_set_accept_focus(window, FALSE);
    gtk_window_set_focus_on_map(window, FALSE);
    if (on_x11(shell.window)) gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_DOCK);
    if (layer_surface) {
        use_layer_shell(window);
    } else {
        gtk_window_move(window, settings.x, settings.y);
    }

    gtk_widget_add_events(shell.window, GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK |
                                            GDK_BUTTON_RELEASE_MASK | GDK_ENTER_NOTIFY_MASK |
                                            GDK_LEAVE_NOTIFY_MASK | GDK_SCROLL_MASK);
    g_signal_connect(shell.window, "realize", G_CALLBACK(on_realize), &shell);
    g_signal_connect(shell.window, "draw", G_CALLBACK(on_draw), &shell);
    g_signal_connect(shell.window, "motion-notify-event", G_CALLBACK(on_motion), &shell);
    g_signal_connect(shell.window, "leave-notify-event", G_CALLBACK(on_leave), &shell);
    g_signal_connect(shell.window, "button-press-event", G_CALLBACK(on_button_press), &shell);
    g_signal_connect(shell.window, "button-release-event", G_CALLBACK(on_other), &shell);
    g_signal_connect(shell.window, "enter-notify-event", G_CALLBACK(on_other), &shell);
    g_signal_connect(shell.window, "scroll-event", G_CALLBACK(on_other), &shell);
    g_signal_connect(shell.window, "key-press-event", G_CALLBACK(on_other), &shell);
    g_signal_connect(shell.window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    const gulong composited_handler =
        g_signal_connect(screen, "composited-changed", G_CALLBACK(on_composited_changed), &shell);

    gtk_widget_show(shell.window);
    gtk_main();
    g_signal_handler_disconnect(screen, composited_handler);
}

}  // namespace ui

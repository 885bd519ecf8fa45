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

// The dock's event loop; a signal or a close ends it.
GMainLoop* main_loop() {
    static GMainLoop* const loop = g_main_loop_new(nullptr, FALSE);
    return loop;
}

gboolean quit_main_loop(gpointer = nullptr) {
    g_main_loop_quit(main_loop());
    return G_SOURCE_CONTINUE;
}

struct Shell {
    const App& app;
    int width;
    int height;
    // The dock window's own window of the window system, however it was made.
    GdkWindow* window = nullptr;
    // Without a compositing manager an X11 window cannot be see-through: each
    // frame is then painted here first and the window shaped to what it
    // shows, before the window system is asked to draw it.
    cairo_surface_t* frame = nullptr;
    cairo_region_t* shape = nullptr;

    ~Shell() {
        if (frame) cairo_surface_destroy(frame);
        if (shape) cairo_region_destroy(shape);
    }

    bool shaped() const { return !gdk_screen_is_composited(gdk_window_get_screen(window)); }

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
        gdk_window_shape_combine_region(window, shape, 0, 0);
    }

    void unshape() {
        if (!shape) return;
        cairo_region_destroy(shape);
        shape = nullptr;
        gdk_window_shape_combine_region(window, nullptr, 0, 0);
    }

    // A new frame is due: shape the window to it first, so that nothing it
    // shows is clipped by the previous frame's shape.
    void refresh() {
        if (shaped()) paint_and_shape();
        gdk_window_invalidate_rect(window, nullptr, FALSE);
    }

    void deliver(const Event& event) {
        app.update(event);
        refresh();
    }

    void draw(cairo_t* cr) {
        if (shaped()) {
            if (!frame) paint_and_shape();
            cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
            cairo_set_source_surface(cr, frame, 0, 0);
            cairo_paint(cr);
        } else {
            app.draw(cr, width, height);
        }
    }
};

void on_composited_changed(GdkScreen*, gpointer data) {
    Shell& shell = *static_cast<Shell*>(data);
    if (!shell.shaped()) shell.unshape();
    shell.refresh();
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

// The dock's input events; nothing for the window's other events.
std::optional<Event> input_event(const GdkEvent* event) {
    switch (event->type) {
        case GDK_MOTION_NOTIFY:
            return PointerMoved{static_cast<float>(event->motion.x),
                                static_cast<float>(event->motion.y)};
        case GDK_LEAVE_NOTIFY:
            return PointerLeft{};
        case GDK_BUTTON_PRESS:
            return ButtonPressed{button_of(event->button.button)};
        // A double or triple click also reports each single press; the
        // extra event is not a press of its own.
        case GDK_2BUTTON_PRESS:
        case GDK_3BUTTON_PRESS:
        case GDK_BUTTON_RELEASE:
        case GDK_ENTER_NOTIFY:
        case GDK_SCROLL:
        case GDK_KEY_PRESS:
            return OtherEvent{};
        default:
            return std::nullopt;
    }
}

constexpr int kInputEvents = GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK |
                             GDK_BUTTON_RELEASE_MASK | GDK_ENTER_NOTIFY_MASK |
                             GDK_LEAVE_NOTIFY_MASK | GDK_SCROLL_MASK | GDK_KEY_PRESS_MASK;

// On X11 the dock window is a plain GDK window: no toolkit widget, so the
// toolkit never loads its theme, which costs more of the start-up than
// everything else the dock does before its first frame.
void open_x11_window(Shell& shell, const WindowSettings& settings) {
    GdkScreen* screen = gdk_screen_get_default();
    GdkWindowAttr attributes{};
    attributes.title = const_cast<gchar*>(settings.title.c_str());
    attributes.event_mask = GDK_EXPOSURE_MASK | kInputEvents;
    attributes.x = settings.x;
    attributes.y = settings.y;
    attributes.width = settings.width;
    attributes.height = settings.height;
    attributes.wclass = GDK_INPUT_OUTPUT;
    attributes.visual = gdk_screen_get_rgba_visual(screen);
    if (!attributes.visual) attributes.visual = gdk_screen_get_system_visual(screen);
    attributes.window_type = GDK_WINDOW_TOPLEVEL;
    attributes.type_hint = GDK_WINDOW_TYPE_HINT_DOCK;
    GdkWindow* window = gdk_window_new(
        nullptr, &attributes, GDK_WA_TITLE | GDK_WA_X | GDK_WA_Y | GDK_WA_VISUAL | GDK_WA_TYPE_HINT);
    gdk_window_set_decorations(window, GdkWMDecoration(0));
    // Not resizable, and placed where asked.
    GdkGeometry size{};
    size.min_width = size.max_width = settings.width;
    size.min_height = size.max_height = settings.height;
    gdk_window_set_geometry_hints(
        window, &size, GdkWindowHints(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE | GDK_HINT_USER_POS));
    gdk_window_set_keep_above(window, TRUE);
    // What a dock is expected to be: out of task bars and pagers, on every
    // workspace, never taking the keyboard focus.
    gdk_window_set_skip_taskbar_hint(window, TRUE);
    gdk_window_set_skip_pager_hint(window, TRUE);
    gdk_window_stick(window);
    gdk_window_set_accept_focus(window, FALSE);
    gdk_window_set_focus_on_map(window, FALSE);
    shell.window = window;
}

void on_x11_event(GdkEvent* event, gpointer data) {
    Shell& shell = *static_cast<Shell*>(data);
    if (event->any.window != shell.window) return;
    switch (event->type) {
        case GDK_EXPOSE: {
            GdkDrawingContext* context =
                gdk_window_begin_draw_frame(shell.window, event->expose.region);
            shell.draw(gdk_drawing_context_get_cairo_context(context));
            gdk_window_end_draw_frame(shell.window, context);
            return;
        }
        // Closed by the window manager or the user.
        case GDK_DELETE:
        case GDK_DESTROY:
            quit_main_loop();
            return;
        default:
            if (const auto input = input_event(event)) shell.deliver(*input);
    }
}

gboolean on_draw(GtkWidget*, cairo_t* cr, gpointer data) {
    static_cast<Shell*>(data)->draw(cr);
    return TRUE;
}

gboolean on_widget_event(GtkWidget*, GdkEvent* event, gpointer data) {
    const auto input = input_event(event);
    if (input) static_cast<Shell*>(data)->deliver(*input);
    return input.has_value();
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

// Elsewhere (Wayland) the dock window is a toolkit window, which layer-shell
// needs.
GtkWidget* open_toolkit_window(Shell& shell, const WindowSettings& settings) {
    GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* window = GTK_WINDOW(widget);
    gtk_window_set_title(window, settings.title.c_str());
    if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(widget))) {
        gtk_widget_set_visual(widget, rgba);
    }
    gtk_widget_set_app_paintable(widget, TRUE);
    gtk_window_set_decorated(window, FALSE);
    gtk_widget_set_size_request(widget, settings.width, settings.height);
    gtk_window_set_resizable(window, FALSE);
    gtk_window_set_keep_above(window, TRUE);
    gtk_window_set_skip_taskbar_hint(window, TRUE);
    gtk_window_set_skip_pager_hint(window, TRUE);
    gtk_window_stick(window);
    gtk_window_set_accept_focus(window, FALSE);
    gtk_window_set_focus_on_map(window, FALSE);
#ifdef GDK_WINDOWING_WAYLAND
    if (GDK_IS_WAYLAND_DISPLAY(gtk_widget_get_display(widget)) && gtk_layer_is_supported()) {
        use_layer_shell(window);
    } else {
        gtk_window_move(window, settings.x, settings.y);
    }
#else
    gtk_window_move(window, settings.x, settings.y);
#endif
    gtk_widget_add_events(widget, kInputEvents);
    g_signal_connect(widget, "draw", G_CALLBACK(on_draw), &shell);
    g_signal_connect(widget, "event", G_CALLBACK(on_widget_event), &shell);
    g_signal_connect_swapped(widget, "destroy", G_CALLBACK(quit_main_loop), nullptr);
    gtk_widget_realize(widget);
    shell.window = gtk_widget_get_window(widget);
    return widget;
}

}  // namespace

void quit_on_signals() {
    // A signal is handled inside the loop only, so one that comes early still
    // finds the loop running.
    for (int signal : {SIGTERM, SIGINT}) g_unix_signal_add(signal, quit_main_loop, nullptr);
}

bool start_toolkit() {
    // Opening an X display makes GDK probe OpenGL, which loads a software
    // renderer costing about 100 ms and 50 MB; the dock draws with cairo
    // only. It has no accessible widgets either.
    TemporaryEnvironment no_gl("GDK_GL", "disable");
    TemporaryEnvironment no_accessibility("NO_AT_BRIDGE", "1");
    // The dock reads only local files, but the toolkit loads its resources
    // through GIO, whose default file system wakes a D-Bus service (gvfsd).
    // GIO picks its file system once, on first use: made here, the local one
    // stays for the life of the dock.
    TemporaryEnvironment local_files("GIO_USE_VFS", "local");
    g_vfs_get_default();
    g_set_prgname("quorvel");
    if (!gdk_init_check(nullptr, nullptr)) return false;
#ifdef GDK_WINDOWING_X11
    GdkDisplay* display = gdk_display_get_default();
    if (GDK_IS_X11_DISPLAY(display)) {
        // One logical pixel is one screen pixel, so the geometry computed
        // from the screen size lands unscaled. Set on the display rather than
        // through an environment variable that every started application
        // would inherit.
        gdk_x11_display_set_window_scale(display, 1);
        // The X11 window needs nothing of the toolkit's widgets.
        return true;
    }
#endif
    // Elsewhere the window is a toolkit window: the toolkit starts on the
    // display just opened.
    return gtk_init_check(nullptr, nullptr);
}

void run(const WindowSettings& settings, const App& app) {
    Shell shell{app, settings.width, settings.height};
    GdkDisplay* display = gdk_display_get_default();
    bool x11 = false;
#ifdef GDK_WINDOWING_X11
    x11 = GDK_IS_X11_DISPLAY(display);
#endif
    GtkWidget* widget = nullptr;
    if (x11) {
        open_x11_window(shell, settings);
        gdk_event_handler_set(on_x11_event, &shell, nullptr);
    } else {
        widget = open_toolkit_window(shell, settings);
    }
    GdkScreen* screen = gdk_display_get_default_screen(display);
    const gulong composited_handler =
        g_signal_connect(screen, "composited-changed", G_CALLBACK(on_composited_changed), &shell);
    // Shaped before it first appears, so that no unshaped frame shows.
    if (shell.shaped()) shell.paint_and_shape();
    if (widget) {
        gtk_widget_show(widget);
    } else {
        gdk_window_show(shell.window);
    }
    g_main_loop_run(main_loop());
    g_signal_handler_disconnect(screen, composited_handler);
}

}  // namespace ui

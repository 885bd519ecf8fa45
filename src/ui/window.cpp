#include "ui/window.hpp"

#include <gdk/gdk.h>
#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
// After Xlib, which gdkx.h includes.
#include <X11/extensions/XShm.h>
#include <X11/extensions/shape.h>
#include <sys/shm.h>
#endif
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#include <wayland-client.h>
#endif
#include <glib-unix.h>
#include <gtk-layer-shell/gtk-layer-shell.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "ui/render.hpp"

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

#ifdef GDK_WINDOWING_X11
// Puts pixels of the window's picture into an X11 window, rectangle by
// rectangle, so the X server only copies pixels and rasterises nothing.
// The picture lives in memory shared with the X server where it offers
// that (a local server does), so the pixels do not travel through the
// connection either.
class X11Upload {
  public:
    X11Upload(GdkWindow* window, int width, int height)
        : display_(GDK_WINDOW_XDISPLAY(window)),
          window_(GDK_WINDOW_XID(window)),
          gc_(XCreateGC(display_, window_, 0, nullptr)) {
        GdkVisual* gdk_visual = gdk_window_get_visual(window);
        Visual* visual = gdk_x11_visual_get_xvisual(gdk_visual);
        const int depth = gdk_visual_get_depth(gdk_visual);
        const auto columns = static_cast<unsigned>(width);
        const auto rows = static_cast<unsigned>(height);
        const size_t bytes = static_cast<size_t>(Frame::stride(width, 1)) * rows;
        if (XShmQueryExtension(display_) && bytes > 0) {
            image_ = XShmCreateImage(display_, visual, static_cast<unsigned>(depth), ZPixmap,
                                     nullptr, &shm_, columns, rows);
        }
        if (image_ && attach_shared(bytes)) {
            image_->data = shm_.shmaddr;
        } else {
            if (image_) XDestroyImage(image_);
            own_pixels_.assign(bytes, 0);
            image_ = XCreateImage(display_, visual, static_cast<unsigned>(depth), ZPixmap, 0,
                                  reinterpret_cast<char*>(own_pixels_.data()), columns, rows, 32,
                                  Frame::stride(width, 1));
        }
        // Cairo keeps pixels in this machine's byte order.
        image_->byte_order = G_BYTE_ORDER == G_LITTLE_ENDIAN ? LSBFirst : MSBFirst;
    }

    ~X11Upload() {
        if (shared_) {
            XShmDetach(display_, &shm_);
            XSync(display_, False);
            shmdt(shm_.shmaddr);
        }
        image_->data = nullptr;  // not Xlib's to free
        XDestroyImage(image_);
        XFreeGC(display_, gc_);
    }
    X11Upload(const X11Upload&) = delete;
    X11Upload& operator=(const X11Upload&) = delete;

    // Where the picture is to be painted.
    unsigned char* pixels() const { return reinterpret_cast<unsigned char*>(image_->data); }

    // The X server reads shared pixels some time after it was asked to;
    // the picture must not change before it has.
    void wait_until_read() {
        if (!in_flight_) return;
        XSync(display_, False);
        in_flight_ = false;
    }

    // kind is ShapeBounding or ShapeInput; no region removes the shape.
    void shape(int kind, const PixelRegion* region) {
        if (!region) {
            XShapeCombineMask(display_, window_, kind, 0, 0, None, ShapeSet);
            return;
        }
        std::vector<XRectangle> rects;
        rects.reserve(region->size());
        for (const PixelRect& r : *region) {
            rects.push_back({static_cast<short>(r.x), static_cast<short>(r.y),
                             static_cast<unsigned short>(r.width),
                             static_cast<unsigned short>(r.height)});
        }
        // Rows of rectangles of one height each, top to bottom, each row
        // left to right, as regions are built.
        XShapeCombineRectangles(display_, window_, kind, 0, 0, rects.data(),
                                static_cast<int>(rects.size()), ShapeSet, YXBanded);
    }

    void put(const cairo_region_t* area) {
        // An area asked for before the window took a new size may reach
        // beyond the picture.
        const cairo_rectangle_int_t picture{0, 0, image_->width, image_->height};
        const RegionPtr inside(cairo_region_copy(area));
        cairo_region_intersect_rectangle(inside.get(), &picture);
        for (int i = 0; i < cairo_region_num_rectangles(inside.get()); ++i) {
            cairo_rectangle_int_t r;
            cairo_region_get_rectangle(inside.get(), i, &r);
            const auto w = static_cast<unsigned>(r.width), h = static_cast<unsigned>(r.height);
            if (shared_) {
                XShmPutImage(display_, window_, gc_, image_, r.x, r.y, r.x, r.y, w, h, False);
            } else {
                XPutImage(display_, window_, gc_, image_, r.x, r.y, r.x, r.y, w, h);
            }
        }
        in_flight_ = shared_;
        XFlush(display_);
    }

  private:
    // A segment of zeroed memory attached by both sides, removed by the
    // system once both have detached; false when the server cannot attach.
    bool attach_shared(size_t bytes) {
        shm_.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (shm_.shmid < 0) return false;
        void* address = shmat(shm_.shmid, nullptr, 0);
        if (address == reinterpret_cast<void*>(-1)) {
            shmctl(shm_.shmid, IPC_RMID, nullptr);
            return false;
        }
        shm_.shmaddr = static_cast<char*>(address);
        shm_.readOnly = True;
        GdkDisplay* display = gdk_x11_lookup_xdisplay(display_);
        gdk_x11_display_error_trap_push(display);
        XShmAttach(display_, &shm_);
        XSync(display_, False);
        shared_ = gdk_x11_display_error_trap_pop(display) == 0;
        shmctl(shm_.shmid, IPC_RMID, nullptr);
        if (!shared_) shmdt(address);
        return shared_;
    }

    Display* display_;
    Window window_;
    GC gc_;
    XImage* image_ = nullptr;
    XShmSegmentInfo shm_{};
    bool shared_ = false;
    bool in_flight_ = false;
    std::vector<unsigned char> own_pixels_;
};
#endif

struct Shell {
    const App& app;
    int width;
    int height;
    // The dock window's own window of the window system, however it was made.
    GdkWindow* window = nullptr;
    // The toolkit window around it, where the toolkit made one (Wayland).
    GtkWidget* widget = nullptr;
    // The window's picture, painted in memory; the window system gets the
    // pixels that changed.
    std::unique_ptr<Frame> frame;
#ifdef GDK_WINDOWING_X11
    std::unique_ptr<X11Upload> x11;
#endif
    // The state changed since the picture was painted.
    bool stale = true;
    // What the window shows of the picture and takes the pointer in.
    std::optional<PixelRegion> drawn;

    // Without a compositing manager an X11 window cannot be see-through:
    // it is then cut to what it shows.
    bool shaped() const {
        return !gdk_screen_is_composited(gdk_window_get_screen(window));
    }

    // The window takes the pointer only over what it shows and, when it
    // cannot be see-through, shows only that; a window cut to a shape takes
    // the pointer within it anyway. On X11 the shapes go to the X server
    // directly: through GDK every new shape would have the whole window
    // drawn again.
    void apply_shapes() {
        const PixelRegion* shape = shaped() ? &*drawn : nullptr;
        const PixelRegion* input = shaped() ? nullptr : &*drawn;
#ifdef GDK_WINDOWING_X11
        if (x11) {
            x11->shape(ShapeBounding, shape);
            x11->shape(ShapeInput, input);
            return;
        }
#endif
        gdk_window_shape_combine_region(window, shape ? cairo_region_of(*shape).get() : nullptr, 0,
                                        0);
        gdk_window_input_shape_combine_region(
            window, input ? cairo_region_of(*input).get() : nullptr, 0, 0);
    }

    // Brings the picture up to date with the state, cuts the window to it
    // before anything of it shows, and has the changed pixels drawn.
    void update_frame() {
        const int scale = gdk_window_get_scale_factor(window);
        if (!frame || frame->scale() != scale) {
            unsigned char* pixels = nullptr;
#ifdef GDK_WINDOWING_X11
            if (x11) pixels = x11->pixels();
#endif
            frame = std::make_unique<Frame>(width, height, scale, pixels);
            stale = true;
        }
        if (!stale) return;
        stale = false;
#ifdef GDK_WINDOWING_X11
        if (x11) x11->wait_until_read();
#endif
        const PixelRegion changed = frame->paint(app.view(), app.background);
        if (changed.empty()) return;

        PixelRegion opaque = frame->opaque_region();
        if (opaque != drawn) {
            drawn = std::move(opaque);
            apply_shapes();
        }
        gdk_window_invalidate_region(window, cairo_region_of(changed).get(), FALSE);
    }

    void reshape(const WindowSettings& settings);

    // The view may have changed: the picture is brought up to date in the
    // next frame.
    void request_frame() {
        stale = true;
        gdk_frame_clock_request_phase(gdk_window_get_frame_clock(window),
                                      GDK_FRAME_CLOCK_PHASE_LAYOUT);
    }

    void deliver(const Event& event) {
        app.update(event);
        request_frame();
    }

    // Copies the picture into cr, whose clip is what the window system
    // asked for.
    void draw(cairo_t* cr) {
        if (!frame) return;
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(cr, frame->surface(), 0, 0);
        cairo_paint(cr);
    }
};

void on_composited_changed(GdkScreen*, gpointer data) {
    Shell& shell = *static_cast<Shell*>(data);
    if (shell.drawn) shell.apply_shapes();
}

void on_layout(GdkFrameClock*, gpointer data) {
    static_cast<Shell*>(data)->update_frame();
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

// Not resizable by the window manager.
void set_fixed_size(GdkWindow* window, int width, int height) {
    GdkGeometry size{};
    size.min_width = size.max_width = width;
    size.min_height = size.max_height = height;
    gdk_window_set_geometry_hints(
        window, &size, GdkWindowHints(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE | GDK_HINT_USER_POS));
}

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
    GdkWindow* window =
        gdk_window_new(nullptr, &attributes,
                       GDK_WA_TITLE | GDK_WA_X | GDK_WA_Y | GDK_WA_VISUAL | GDK_WA_TYPE_HINT);
    gdk_window_set_decorations(window, GdkWMDecoration(0));
    // Not resizable, and placed where asked.
    set_fixed_size(window, settings.width, settings.height);
    gdk_window_set_keep_above(window, TRUE);
    // What a dock is expected to be: out of task bars and pagers, on every
    // workspace, never taking the keyboard focus.
    gdk_window_set_skip_taskbar_hint(window, TRUE);
    gdk_window_set_skip_pager_hint(window, TRUE);
    gdk_window_stick(window);
    gdk_window_set_accept_focus(window, FALSE);
    gdk_window_set_focus_on_map(window, FALSE);
    shell.window = window;
    shell.x11 = std::make_unique<X11Upload>(window, settings.width, settings.height);
}

void on_x11_event(GdkEvent* event, gpointer data) {
    Shell& shell = *static_cast<Shell*>(data);
    if (event->any.window != shell.window) return;
    switch (event->type) {
#ifdef GDK_WINDOWING_X11
        case GDK_EXPOSE:
            shell.x11->put(event->expose.region);
            return;
#endif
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
void use_layer_shell(GtkWindow* window, const std::optional<std::string>& output) {
    gtk_layer_init_for_window(window);
    if (output) {
        const std::vector<Monitor> known = monitors();
        for (size_t i = 0; i < known.size(); ++i) {
            if (known[i].name != *output) continue;
            gtk_layer_set_monitor(
                window, gdk_display_get_monitor(gdk_display_get_default(), static_cast<int>(i)));
        }
    }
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
        use_layer_shell(window, settings.output);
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
    shell.widget = widget;
    return widget;
}

void Shell::reshape(const WindowSettings& settings) {
    const bool resized = settings.width != width || settings.height != height;
    if (resized) {
        width = settings.width;
        height = settings.height;
        // The new picture is painted, and the window cut to it, before the
        // window takes its new size, so no frame of the old size shows in it.
        frame.reset();
#ifdef GDK_WINDOWING_X11
        if (x11) x11 = std::make_unique<X11Upload>(window, width, height);
#endif
        drawn.reset();
        stale = true;
        update_frame();
    }
    if (widget) {
        gtk_widget_set_size_request(widget, width, height);
        gtk_window_resize(GTK_WINDOW(widget), width, height);
        if (!gtk_layer_is_layer_window(GTK_WINDOW(widget))) {
            gtk_window_move(GTK_WINDOW(widget), settings.x, settings.y);
        }
    } else {
        set_fixed_size(window, width, height);
        gdk_window_move_resize(window, settings.x, settings.y, width, height);
    }
    if (resized) {
        gdk_window_invalidate_rect(window, nullptr, FALSE);
    } else {
        request_frame();
    }
}

Shell* running_shell = nullptr;

void on_monitors_changed(GdkScreen*, gpointer data) {
    static_cast<Shell*>(data)->app.monitors_changed();
}

#ifdef GDK_WINDOWING_WAYLAND
// Wayland outputs say their connector names (from version 4 of wl_output);
// GDK 3 keeps only their models. The dock asks the compositor itself, on a
// queue of its own so nothing of GDK's is dispatched meanwhile. The outputs
// come in the order the compositor announces them, the order GDK lists its
// monitors in too.
struct OutputNames {
    std::vector<std::string> names;
    std::vector<wl_output*> outputs;
};

const wl_output_listener kOutputNames = {
    [](void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*, const char*,
       int32_t) {},
    [](void*, wl_output*, uint32_t, int32_t, int32_t, int32_t) {},
    [](void*, wl_output*) {},
    [](void*, wl_output*, int32_t) {},
    [](void* data, wl_output*, const char* name) { static_cast<std::string*>(data)->assign(name); },
    [](void*, wl_output*, const char*) {},
};

const wl_registry_listener kOutputs = {
    [](void* data, wl_registry* registry, uint32_t id, const char* interface, uint32_t version) {
        if (std::string_view(interface) != wl_output_interface.name || version < 4) return;
        auto& found = *static_cast<OutputNames*>(data);
        auto* output =
            static_cast<wl_output*>(wl_registry_bind(registry, id, &wl_output_interface, 4));
        found.outputs.push_back(output);
        found.names.emplace_back();
    },
    [](void*, wl_registry*, uint32_t) {},
};
#endif

// The monitors' connector names in GDK's order where the window system tells
// them apart from the models; empty when GDK's models are the names (X11).
std::vector<std::string> connector_names(GdkDisplay* display) {
#ifdef GDK_WINDOWING_WAYLAND
    if (!GDK_IS_WAYLAND_DISPLAY(display)) return {};
    wl_display* wayland = gdk_wayland_display_get_wl_display(display);
    wl_event_queue* queue = wl_display_create_queue(wayland);
    auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(wayland));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), queue);
    wl_registry* registry = wl_display_get_registry(wrapper);
    OutputNames found;
    wl_registry_add_listener(registry, &kOutputs, &found);
    wl_display_roundtrip_queue(wayland, queue);
    for (size_t i = 0; i < found.outputs.size(); ++i) {
        wl_output_add_listener(found.outputs[i], &kOutputNames, &found.names[i]);
    }
    wl_display_roundtrip_queue(wayland, queue);
    for (wl_output* output : found.outputs) wl_output_release(output);
    wl_registry_destroy(registry);
    wl_proxy_wrapper_destroy(wrapper);
    wl_event_queue_destroy(queue);
    if (found.names.size() != static_cast<size_t>(gdk_display_get_n_monitors(display))) return {};
    return found.names;
#else
    (void)display;
    return {};
#endif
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

std::vector<Monitor> monitors() {
    std::vector<Monitor> result;
    GdkDisplay* display = gdk_display_get_default();
    const std::vector<std::string> names = connector_names(display);
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
        GdkMonitor* monitor = gdk_display_get_monitor(display, i);
        GdkRectangle area;
        gdk_monitor_get_geometry(monitor, &area);
        const char* model = gdk_monitor_get_model(monitor);
        const auto index = static_cast<size_t>(i);
        result.push_back({index < names.size() ? names[index]
                          : model              ? model
                                               : "",
                          area.x, area.y, area.width, area.height,
                          gdk_monitor_is_primary(monitor) != FALSE});
    }
    return result;
}

void reshape(const WindowSettings& settings) {
    if (running_shell) running_shell->reshape(settings);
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
    const gulong monitors_handler =
        g_signal_connect(screen, "monitors-changed", G_CALLBACK(on_monitors_changed), &shell);
    g_signal_connect(gdk_window_get_frame_clock(shell.window), "layout", G_CALLBACK(on_layout),
                     &shell);
    // Without a compositing manager the window is painted and cut to its
    // shape before it first appears, so that no unshaped frame shows. With
    // one the first frame is painted once the window is on its way to the
    // screen: the icons' decoding then does not hold the window up.
    if (shell.shaped()) shell.update_frame();
    if (widget) {
        gtk_widget_show(widget);
    } else {
        gdk_window_show(shell.window);
    }
    shell.request_frame();
    running_shell = &shell;
    g_main_loop_run(main_loop());
    running_shell = nullptr;
    g_signal_handler_disconnect(screen, composited_handler);
    g_signal_handler_disconnect(screen, monitors_handler);
}

}  // namespace ui

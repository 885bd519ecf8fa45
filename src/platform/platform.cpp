// The toolkit, the event loop and the choice of backend.

#include "platform/platform.hpp"

#include <gio/gio.h>
#include <glib-unix.h>
#include <gtk/gtk.h>

#include <unistd.h>
#include <algorithm>

#include <csignal>
#include <cstdlib>
#include <string_view>

#include "base/diag.hpp"
#include "base/text.hpp"
#include "platform/display_lost.hpp"
#include "platform/monitors.hpp"
#include "platform/shell.hpp"
#include "platform/wayland/backend.hpp"
#include "platform/wayland/layer_shell_probe.hpp"
#include "platform/x11/backend.hpp"

namespace platform {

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

// The backends GDK_BACKEND names, in its order; empty when it is unset.
std::vector<std::string_view> named_backends() {
    std::vector<std::string_view> names;
    const char* variable = std::getenv("GDK_BACKEND");
    if (!variable) return names;
    std::string_view list = variable;
    while (true) {
        const size_t comma = list.find(',');
        names.push_back(list.substr(0, comma));
        if (comma == std::string_view::npos) return names;
        list.remove_prefix(comma + 1);
    }
}

// Whether GDK tries Wayland before anything else: it does unless
// GDK_BACKEND names another backend first ("*" is its own order, Wayland
// first).
bool wayland_first() {
    const auto names = named_backends();
    return names.empty() || names.front() == "wayland" || names.front() == "*";
}

// The environment variables naming the displays GDK tries, in its order.
std::vector<const char*> display_variables() {
    auto names = named_backends();
    if (names.empty()) names = {"*"};
    std::vector<const char*> variables;
    for (std::string_view name : names) {
        if (name == "wayland" || name == "*") variables.push_back("WAYLAND_DISPLAY");
        if (name == "x11" || name == "*") variables.push_back("DISPLAY");
    }
    return variables;
}

// Whether an X server can be tried: DISPLAY names one and GDK_BACKEND, when
// set, lets GDK use X11.
bool x11_reachable() {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) return false;
    const auto names = named_backends();
    return names.empty() || std::find_if(names.begin(), names.end(), [](std::string_view name) {
                                return name == "x11" || name == "*";
                            }) != names.end();
}

gboolean quit_on_signal(gpointer data) {
    static_cast<EventLoop*>(data)->quit();
    return G_SOURCE_CONTINUE;
}

void on_composited_changed(GdkScreen*, gpointer data) {
    Shell& shell = *static_cast<Shell*>(data);
    if (shell.drawn) shell.apply_shapes();
    shell.app.composited(!shell.shaped());
    shell.request_frame();
}

void on_monitors_changed(GdkScreen*, gpointer data) {
    static_cast<Shell*>(data)->monitors_changed();
}

void on_layout(GdkFrameClock*, gpointer data) {
    static_cast<Shell*>(data)->update_frame();
}

void on_update(GdkFrameClock*, gpointer data) {
    static_cast<Shell*>(data)->animate();
}

// Signal handlers, each with the object it is connected to, held until
// they are disconnected: a window closed by the user takes its frame clock
// with it.
using Handlers = std::vector<std::pair<gpointer, gulong>>;

// The shell follows its frame clock and whether a compositor shows it;
// with monitors, also the display's monitors.
Handlers follow(Shell& shell, bool monitors) {
    GdkScreen* screen = gdk_window_get_screen(shell.surface->window());
    GdkFrameClock* clock = gdk_window_get_frame_clock(shell.surface->window());
    Handlers handlers = {
        {g_object_ref(screen),
         g_signal_connect(screen, "composited-changed", G_CALLBACK(on_composited_changed), &shell)},
        {g_object_ref(clock), g_signal_connect(clock, "layout", G_CALLBACK(on_layout), &shell)},
        {g_object_ref(clock), g_signal_connect(clock, "update", G_CALLBACK(on_update), &shell)},
    };
    if (monitors) {
        handlers.emplace_back(
            g_object_ref(screen),
            g_signal_connect(screen, "monitors-changed", G_CALLBACK(on_monitors_changed), &shell));
    }
    return handlers;
}

void disconnect(const Handlers& handlers) {
    for (const auto& [instance, handler] : handlers) {
        g_signal_handler_disconnect(instance, handler);
        g_object_unref(instance);
    }
}

// Shows the shell's window for the first time. Without a compositing
// manager the window is painted and cut to its shape before it first
// appears, so that no unshaped frame shows. With one the first frame is
// painted once the window is on its way to the screen: the icons' decoding
// then does not hold the window up.
void first_show(Shell& shell) {
    shell.app.composited(!shell.shaped());
    if (shell.shaped()) shell.update_frame();
    shell.surface->show();
    shell.request_frame();
}

class ShownPopup : public Popup {
  public:
    ShownPopup(Backend& backend, Surface& parent, const ui::PixelRect& rect, const App& app,
               EventLoop& loop)
        : shell_{app, loop, rect.width, rect.height} {
        shell_.surface = backend.open_popup(shell_, parent, rect);
        if (!shell_.surface) return;
        handlers_ = follow(shell_, false);
        first_show(shell_);
    }
    ~ShownPopup() override { disconnect(handlers_); }
    ShownPopup(const ShownPopup&) = delete;
    ShownPopup& operator=(const ShownPopup&) = delete;

    bool open() const { return shell_.surface != nullptr; }

  private:
    Shell shell_;
    Handlers handlers_;
};

}  // namespace

void display_lost() {
    base::diag("lost the connection to the display");
    _exit(1);
}

EventLoop::EventLoop() : loop_(g_main_loop_new(nullptr, FALSE)) {
    // A signal is handled inside the loop only, so one that comes early still
    // finds the loop running.
    for (int signal : {SIGTERM, SIGINT}) {
        signal_sources_.push_back(g_unix_signal_add(signal, quit_on_signal, this));
    }
}

EventLoop::~EventLoop() {
    for (guint source : signal_sources_) g_source_remove(source);
    g_main_loop_unref(loop_);
}

void EventLoop::run() {
    g_main_loop_run(loop_);
}

void EventLoop::quit() {
    g_main_loop_quit(loop_);
}

std::optional<std::string> display_named() {
    for (const char* variable : display_variables()) {
        const char* value = std::getenv(variable);
        if (value && *value) return std::string(value);
    }
    return std::nullopt;
}

Toolkit start_toolkit() {
    // A compositor without layer-shell puts the dock's window wherever it
    // puts any other window. Through Xwayland, the dock is an X11 dock window
    // that it does place at the screen's edge. Only this process is held to
    // X11: a variable such as GDK_BACKEND would pass to every application the
    // dock starts.
    ToolkitStart success = ToolkitStart::started;
    if (wayland_first() && wayland::probe_layer_shell() == wayland::LayerShell::missing) {
        if (!x11_reachable()) return {ToolkitStart::cannot_place, nullptr};
        gdk_set_allowed_backends("x11");
        success = ToolkitStart::through_xwayland;
    }
    const ToolkitStart failure = success == ToolkitStart::through_xwayland
                                     ? ToolkitStart::no_xwayland
                                     : ToolkitStart::no_display;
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
    // Core input rather than XInput 2, which has no motion hints: the dock
    // needs neither several pointers nor smooth scrolling.
    gdk_disable_multidevice();
    if (!gdk_init_check(nullptr, nullptr)) return {failure, nullptr};
    GdkDisplay* display = gdk_display_get_default();
    // The X11 window needs nothing of the toolkit's widgets.
    if (x11::is_display(display)) {
        return {success, x11::make_backend(display, success == ToolkitStart::through_xwayland),
                true};
    }
    // Elsewhere the window is a toolkit window: the toolkit starts on the
    // display just opened.
    if (!gtk_init_check(nullptr, nullptr)) return {failure, nullptr};
    return {success, wayland::make_backend(display)};
}

std::vector<ui::Monitor> monitors_of(GdkDisplay* display, const std::vector<std::string>& names) {
    std::vector<ui::Monitor> result;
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

std::unique_ptr<Surface> Backend::open_surface(Shell&, const WindowSettings&) {
    return nullptr;
}

std::string shown_title(std::string_view given) {
    given = given.substr(0, kMaxTitleBytes);
    gchar* valid = g_utf8_make_valid(given.data(), static_cast<gssize>(given.size()));
    std::string shown(base::utf8_prefix(valid, kMaxTitleBytes));
    g_free(valid);
    return shown;
}

std::unique_ptr<Surface> Backend::open_popup(Shell&, Surface&, const ui::PixelRect&) {
    return nullptr;
}

Window::Window(Backend& backend, const WindowSettings& settings, const App& app, EventLoop& loop)
    : backend_(backend), shell_(new Shell{app, loop, settings.rect.width, settings.rect.height}) {
    shell_->surface = backend.open_surface(*shell_, settings);
}

std::unique_ptr<Surface> ForwardingBackend::open_surface(Shell& shell,
                                                         const WindowSettings& settings) {
    return to_.open_surface(shell, settings);
}

std::unique_ptr<Surface> ForwardingBackend::open_popup(Shell& shell, Surface& parent,
                                                       const ui::PixelRect& rect) {
    return to_.open_popup(shell, parent, rect);
}

MonitorWatch::MonitorWatch(std::function<void()> changed)
    : changed_(std::move(changed)), screen_(g_object_ref(gdk_screen_get_default())) {
    handler_ =
        g_signal_connect(screen_, "monitors-changed", G_CALLBACK(+[](GdkScreen*, gpointer data) {
                             (*static_cast<std::function<void()>*>(data))();
                         }),
                         &changed_);
}

MonitorWatch::~MonitorWatch() {
    g_signal_handler_disconnect(screen_, handler_);
    g_object_unref(screen_);
}

Window::~Window() {
    disconnect(handlers_);
}

void Window::reshape(const WindowSettings& settings) {
    shell_->reshape(settings);
}

void Window::refresh() {
    shell_->request_frame();
}

std::unique_ptr<Popup> Window::open_popup(const ui::PixelRect& rect, const App& app) {
    auto popup = std::make_unique<ShownPopup>(backend_, *shell_->surface, rect, app, shell_->loop);
    if (!popup->open()) return nullptr;
    return popup;
}

void Window::hide() {
    shell_->surface->hide();
}

void Window::show() {
    Shell& shell = *shell_;
    if (!handlers_.empty()) {
        shell.surface->show();
        shell.request_frame();
        return;
    }
    handlers_ = follow(shell, true);
    first_show(shell);
}

}  // namespace platform

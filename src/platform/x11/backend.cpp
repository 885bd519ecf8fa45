// The X11 backend: plain GDK dock windows, the EWMH window tracker, struts.

#include "platform/x11/backend.hpp"

#include <gdk/gdkx.h>
// After Xlib, which gdkx.h includes.
#include <X11/extensions/Xfixes.h>

#include "platform/display_lost.hpp"
#include "platform/monitors.hpp"
#include "platform/x11/window.hpp"
#include "platform/x11/windows.hpp"

namespace platform::x11 {

namespace {

class X11Backend : public Backend {
  public:
    X11Backend(GdkDisplay* display, bool through_xwayland)
        : display_(display),
          through_xwayland_(through_xwayland),
          // Xwayland's barriers would stop only its own idea of the
          // pointer, not the compositor's.
          pointer_stops_(!through_xwayland && has_barriers(GDK_DISPLAY_XDISPLAY(display))) {
        // One logical pixel is one screen pixel, so the geometry computed
        // from the screen size lands unscaled. Set on the display rather
        // than through an environment variable that every started
        // application would inherit.
        gdk_x11_display_set_window_scale(display, 1);
        // In place of the toolkit's own, which it set on opening the display.
        XSetIOErrorHandler([](Display*) -> int { display_lost(); });
    }

    Capabilities capabilities() const override {
        return {.window_list = !through_xwayland_,
                .window_areas = true,
                .struts = true,
                .pointer_stops = pointer_stops_};
    }

    // GDK's monitor models are the connector names on X11.
    std::vector<ui::Monitor> monitors() const override { return monitors_of(display_, {}); }

    std::optional<ui::PixelRect> screen_area() const override {
        Screen* screen = DefaultScreenOfDisplay(GDK_DISPLAY_XDISPLAY(display_));
        return ui::PixelRect{0, 0, WidthOfScreen(screen), HeightOfScreen(screen)};
    }

    std::unique_ptr<WindowTracker> track_windows(WindowsChanged changed) override {
        return x11::track_windows(display_, std::move(changed), routes_);
    }

    std::optional<Startup> begin_startup(const std::string& name, const std::string& command_line,
                                         uint32_t time) override {
        return platform::begin_startup(name, command_line, time, false);
    }

    void end_startup(const std::string& id) override { platform::end_startup(id); }

    std::unique_ptr<Surface> open_surface(Shell& shell, const WindowSettings& settings) override {
        return open_window(shell, settings, routes_);
    }
    std::unique_ptr<Surface> open_popup(Shell& shell, Surface& parent,
                                        const ui::PixelRect& rect) override {
        return x11::open_popup(shell, parent, rect, routes_);
    }

  private:
    static bool has_barriers(Display* display) {
        int event_base = 0;
        int error_base = 0;
        int major = 5;
        int minor = 0;
        return XFixesQueryExtension(display, &event_base, &error_base) &&
               XFixesQueryVersion(display, &major, &minor) && major >= 5;
    }

    GdkDisplay* display_;
    bool through_xwayland_;
    bool pointer_stops_;
    EventRoutes routes_;
};

}  // namespace

bool is_display(GdkDisplay* display) {
    return GDK_IS_X11_DISPLAY(display);
}

std::unique_ptr<Backend> make_backend(GdkDisplay* display, bool through_xwayland) {
    return std::make_unique<X11Backend>(display, through_xwayland);
}

}  // namespace platform::x11

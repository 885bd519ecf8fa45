#pragma once

#include <gdk/gdk.h>

#include <memory>
#include <optional>

#include "paint/render.hpp"
#include "platform/platform.hpp"

namespace platform {

// What a backend makes of the dock window: the window itself and the way
// the picture and the shapes reach the window system.
class Surface {
  public:
    virtual ~Surface() = default;

    virtual GdkWindow* window() const = 0;
    // Memory the picture is to be painted in, shared with the window
    // system; nullptr lets the picture keep its own.
    virtual unsigned char* pixels() const { return nullptr; }
    // The window system reads shared pixels some time after it was asked
    // to; the picture must not change before it has.
    virtual void wait_until_read() {}
    // Cuts the window to bounding and lets it take the pointer only within
    // input; no region removes that shape.
    virtual void set_shapes(const paint::PixelRegion* bounding,
                            const paint::PixelRegion* input) = 0;
    // The window is about to take a new size: the shared memory, if any,
    // takes it now, so that the picture of that size can be painted first.
    virtual void prepare_size(int /*width*/, int /*height*/) {}
    // Moves the window and gives it its size.
    virtual void place(const WindowSettings& settings) = 0;
    // Whether a motion event only says that the pointer moved (X11's motion
    // hints), and where to is asked with pointer(), which also has the next
    // movement told; a round trip.
    virtual bool motion_hinted() const { return false; }
    virtual ui::PointerMoved pointer() const { return {}; }
    virtual void show() = 0;
    virtual void hide() = 0;
    // Whether the compositor chooses the monitor the window shows on, and
    // says which one it entered (Wayland's layer surfaces).
    virtual bool placed_by_compositor() const { return false; }
    // The display's monitors changed; told before the window is placed anew.
    virtual void monitors_changed() {}
};

// The window-system-independent half of the dock window: input goes to the
// app, the app's view becomes a picture painted in memory, and the window
// gets the pixels that changed and the shapes that follow them.
struct Shell {
    ~Shell();

    const App& app;
    EventLoop& loop;
    int width;
    int height;
    std::unique_ptr<Surface> surface;
    // The window's picture; the window system gets the pixels that changed.
    std::unique_ptr<paint::Frame> frame;
    // The state changed since the picture was painted.
    bool stale = true;
    // What the window shows of the picture and takes the pointer in.
    std::optional<paint::PixelRegion> drawn;
    // The frame clock runs every frame for a view that moves by itself.
    bool animating = false;
    // The pointer moved over the window since it was last asked where it is.
    bool pointer_moved = false;
    // Monitors are held, so that one taken away is never mistaken for a new
    // one made in its memory.
    struct Unref {
        void operator()(gpointer object) const { g_object_unref(object); }
    };
    // The monitor the compositor last said the window is on, where it
    // places the window.
    std::unique_ptr<GdkMonitor, Unref> shown_on;
    // While the compositor is waited for: the toolkit's guess before it
    // said, when the wait ends (monotonic, microseconds), the timer.
    std::unique_ptr<GdkMonitor, Unref> monitor_guess;
    int64_t monitor_wait_ends = 0;
    guint monitor_poll = 0;

    // Without a compositing manager an X11 window cannot be see-through:
    // it is then cut to what it shows.
    bool shaped() const;
    // The window takes the pointer only over what it shows and, when it
    // cannot be see-through, shows only that.
    void apply_shapes();
    // Brings the picture up to date with the state, cuts the window to it
    // before anything of it shows, and has the changed pixels drawn.
    void update_frame();
    // The view may have changed: the picture is brought up to date in the
    // next frame.
    void request_frame();
    // At the start of a frame of the display: a view that moves by itself
    // is told the time and painted; once it rests, frames stop.
    void animate();
    // An event of the window: input goes to the app; false for any other.
    // Where the window system only hints that the pointer moved (X11's
    // motion hints), where it went is asked once, at the next frame: the
    // dock wakes once per frame of the display however fast the mouse
    // reports.
    bool deliver(const GdkEvent* event);
    // Copies the picture into cr, whose clip is what the window system
    // asked for.
    void draw(cairo_t* cr) const;
    void reshape(const WindowSettings& settings);
    // The monitors changed: the surface is told, and the app places the
    // window anew.
    void monitors_changed();
    // The app places the window on its monitor anew.
    void place_anew();
    // Where the compositor places the window, it says which monitor it
    // showed it on soon after the window is mapped: the window is then
    // placed anew if that is another one than before.
    void look_for_monitor();
    // Whether the compositor is still waited for.
    bool find_monitor();
};

// The input events the window asks for.
inline constexpr int kInputEvents = GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK |
                                    GDK_BUTTON_RELEASE_MASK | GDK_ENTER_NOTIFY_MASK |
                                    GDK_LEAVE_NOTIFY_MASK | GDK_SCROLL_MASK | GDK_KEY_PRESS_MASK;

}  // namespace platform

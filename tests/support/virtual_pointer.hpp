#pragma once

// A pointer the tests drive on a wlroots compositor (sway) through its
// virtual pointer protocol: the compositor moves its cursor and sends the
// surfaces under it enter, motion, button and leave events as it does for a
// mouse.

#include <cstdint>
#include <string>

struct wl_display;
struct wl_registry;
struct zwlr_virtual_pointer_manager_v1;
struct zwlr_virtual_pointer_v1;

namespace test {

class VirtualPointer {
  public:
    // Linux input event codes.
    enum class Button : uint32_t { left = 0x110, right = 0x111, middle = 0x112 };

    // Connects to the compositor at display (a socket path, or a name in
    // XDG_RUNTIME_DIR) whose outputs together cover layout_width ×
    // layout_height from the layout's origin, in the layout's units
    // (logical pixels). Throws when it cannot connect or the compositor has
    // no virtual pointers.
    VirtualPointer(const std::string& display, int layout_width, int layout_height);
    ~VirtualPointer();
    VirtualPointer(const VirtualPointer&) = delete;
    VirtualPointer& operator=(const VirtualPointer&) = delete;

    // Each returns once the compositor has handled the request, so that
    // the events it sends the surfaces are on their way. Throws when the
    // connection broke.
    // To x, y of the layout in one move.
    void move_to(int x, int y);
    void press(Button button);
    void release(Button button);
    void click(Button button);

  private:
    void disconnect();
    void button(Button button, bool pressed);
    // Ends a group of requests and waits until the compositor handled it.
    void frame();

    int width_;
    int height_;
    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    zwlr_virtual_pointer_manager_v1* manager_ = nullptr;
    zwlr_virtual_pointer_v1* pointer_ = nullptr;
};

}  // namespace test

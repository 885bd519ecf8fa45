#pragma once

// A keyboard the tests drive on a wlroots compositor (sway) through its
// virtual keyboard protocol: the compositor sends the surface with the
// keyboard focus key events as it does for a real keyboard, read with a US
// keymap.

#include <cstdint>
#include <string>

struct wl_display;
struct wl_registry;
struct wl_seat;
struct zwp_virtual_keyboard_manager_v1;
struct zwp_virtual_keyboard_v1;

namespace test {

class VirtualKeyboard {
  public:
    // Linux input event codes.
    enum class Key : uint32_t { escape = 1, enter = 28, up = 103, down = 108 };

    // Connects to the compositor at display (a socket path, or a name in
    // XDG_RUNTIME_DIR) and makes a keyboard on its first seat. Throws when
    // it cannot connect, the compositor has no virtual keyboards or the
    // keymap cannot be made.
    explicit VirtualKeyboard(const std::string& display);
    ~VirtualKeyboard();
    VirtualKeyboard(const VirtualKeyboard&) = delete;
    VirtualKeyboard& operator=(const VirtualKeyboard&) = delete;

    // A press and a release of the key; returns once the compositor has
    // handled both. Throws when the connection broke.
    void tap(Key key);

  private:
    void disconnect();

    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    wl_seat* seat_ = nullptr;
    zwp_virtual_keyboard_manager_v1* manager_ = nullptr;
    zwp_virtual_keyboard_v1* keyboard_ = nullptr;
};

}  // namespace test

/*
 * Moves and clicks a virtual pointer on a Wayland compositor. The constructor connects, lets the
 * registry listener fill in the manager and creates the pointer from it, confirming each step with
 * a roundtrip. Each move or button change afterwards ends in frame, which closes the group and
 * waits for the compositor, so actions are handled one after another in call order.
 */
#include "virtual_pointer.hpp"

#include <wayland-client.h>

#include <chrono>
#include <cstring>
#include <stdexcept>

#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

namespace test {

namespace {

// data is the address of the object's manager_, so a bind here shows up directly in the member. A
// second manager is ignored, so the first is not overwritten and lost.
void on_global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
    if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) != 0) return;
    auto** manager = static_cast<zwlr_virtual_pointer_manager_v1**>(data);
    if (*manager) return;
    *manager = static_cast<zwlr_virtual_pointer_manager_v1*>(
        wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
}

void on_global_remove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener kRegistryListener = {on_global, on_global_remove};

// Event times in milliseconds, as the compositor's clients see them.
uint32_t now_ms() {
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

}  // namespace

VirtualPointer::VirtualPointer(const std::string& display, int layout_width, int layout_height)
    : width_(layout_width), height_(layout_height), display_(wl_display_connect(display.c_str())) {
    if (!display_) throw std::runtime_error("cannot connect to the compositor at " + display);
    registry_ = wl_display_get_registry(display_);
    wl_registry_add_listener(registry_, &kRegistryListener, &manager_);
    // The roundtrip comes first in the condition because manager_ is set only by the events it
    // dispatches.
    if (wl_display_roundtrip(display_) < 0 || !manager_) {
        disconnect();
        throw std::runtime_error("the compositor at " + display + " has no virtual pointers");
    }
    // On the compositor's default seat.
    pointer_ = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(manager_, nullptr);
    if (wl_display_roundtrip(display_) < 0) {
        disconnect();
        throw std::runtime_error("the compositor at " + display + " refused a virtual pointer");
    }
}

VirtualPointer::~VirtualPointer() {
    disconnect();
}

// Releases the proxies before their connection. A null pointer marks what was never made, so this
// works from each failure point of the constructor.
void VirtualPointer::disconnect() {
    if (pointer_) zwlr_virtual_pointer_v1_destroy(pointer_);
    if (manager_) zwlr_virtual_pointer_manager_v1_destroy(manager_);
    if (registry_) wl_registry_destroy(registry_);
    if (display_) wl_display_disconnect(display_);
    pointer_ = nullptr;
    manager_ = nullptr;
    registry_ = nullptr;
    display_ = nullptr;
}

// The position is relative to the extent: x 960 of a width of 1920 is the middle. x and y must not
// be negative, as the cast turns -1 into 4294967295.
void VirtualPointer::move_to(int x, int y) {
    // The extent is the layout's own size, so that x and y are its pixels.
    zwlr_virtual_pointer_v1_motion_absolute(pointer_, now_ms(), static_cast<uint32_t>(x),
                                            static_cast<uint32_t>(y), static_cast<uint32_t>(width_),
                                            static_cast<uint32_t>(height_));
    frame();
}

void VirtualPointer::press(Button which) {
    button(which, true);
}
void VirtualPointer::release(Button which) {
    button(which, false);
}
// Makes two frames and two roundtrips, so the compositor has handled the press before the release
// is sent.
void VirtualPointer::click(Button which) {
    press(which);
    release(which);
}

void VirtualPointer::button(Button which, bool pressed) {
    zwlr_virtual_pointer_v1_button(
        pointer_, now_ms(), static_cast<uint32_t>(which),
        pressed ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED);
    frame();
}

void VirtualPointer::frame() {
    zwlr_virtual_pointer_v1_frame(pointer_);
    if (wl_display_roundtrip(display_) < 0) {
        throw std::runtime_error("the connection to the compositor broke");
    }
}

}  // namespace test

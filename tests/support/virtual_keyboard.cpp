/*
 * Types on a virtual keyboard that it creates as an ordinary Wayland client. The constructor does
 * all the setup in a fixed order: it collects the seat and the manager from the registry, compiles
 * a US keymap, hands it over in a memory file and confirms with a roundtrip. tap then only sends
 * key requests. The constructor's failure paths and the destructor share disconnect, which copes
 * with a half-made state.
 */
#include "virtual_keyboard.hpp"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "virtual-keyboard-unstable-v1-client-protocol.h"

namespace test {

namespace {

struct Globals {
    wl_seat* seat = nullptr;
    zwp_virtual_keyboard_manager_v1* manager = nullptr;
};

// data is the constructor's Globals, filled while its first roundtrip waits. Only the first seat
// and the first manager are bound. Version 1 can be bound whatever higher version is offered.
void on_global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
    auto& globals = *static_cast<Globals*>(data);
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && !globals.seat) {
        globals.seat =
            static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    } else if (std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0 &&
               !globals.manager) {
        globals.manager = static_cast<zwp_virtual_keyboard_manager_v1*>(
            wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
    }
}

void on_global_remove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener kRegistryListener = {on_global, on_global_remove};

// The cast keeps the low 32 bits, so the value wraps to 0 after about 49.7 days of the clock.
uint32_t now_ms() {
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

// The US keymap as text, named in full so that no XKB_DEFAULT_* variable
// of the test's environment changes it; empty when it cannot be made.
std::string us_keymap() {
    const std::unique_ptr<xkb_context, decltype(&xkb_context_unref)> context(
        xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES), xkb_context_unref);
    if (!context) return {};
    const xkb_rule_names names{"evdev", "pc105", "us", "", ""};
    const std::unique_ptr<xkb_keymap, decltype(&xkb_keymap_unref)> keymap(
        xkb_keymap_new_from_names(context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS),
        xkb_keymap_unref);
    if (!keymap) return {};
    const std::unique_ptr<char, decltype(&free)> text(
        xkb_keymap_get_as_string(keymap.get(), XKB_KEYMAP_FORMAT_TEXT_V1), free);
    return text ? std::string(text.get()) : std::string();
}

// A file holding text and its ending null byte, for the compositor to map;
// -1 when it cannot be made.
int file_of(const std::string& text) {
    const int fd = memfd_create("quorvel-test-keymap", MFD_CLOEXEC);
    if (fd < 0) return -1;
    // One more than the text, for its null byte: "abc" is written as 4 bytes. A short write counts
    // as a failure.
    const size_t size = text.size() + 1;
    if (::write(fd, text.c_str(), size) != static_cast<ssize_t>(size)) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

VirtualKeyboard::VirtualKeyboard(const std::string& display)
    : display_(wl_display_connect(display.c_str())) {
    if (!display_) throw std::runtime_error("cannot connect to the compositor at " + display);
    Globals globals;
    registry_ = wl_display_get_registry(display_);
    wl_registry_add_listener(registry_, &kRegistryListener, &globals);
    const bool listed = wl_display_roundtrip(display_) >= 0;
    // Stored before the check, so that disconnect can release whichever of the two was bound.
    seat_ = globals.seat;
    manager_ = globals.manager;
    if (!listed || !seat_ || !manager_) {
        // The destructor does not run when a constructor throws, so each failure after connecting
        // has to clean up first.
        disconnect();
        throw std::runtime_error("the compositor at " + display + " has no virtual keyboards");
    }
    const std::string keymap = us_keymap();
    const int fd = keymap.empty() ? -1 : file_of(keymap);
    if (fd < 0) {
        disconnect();
        throw std::runtime_error("no US keymap for the virtual keyboard");
    }
    // The keymap must go out before the first key request, which the protocol rejects on a
    // keyboard without one.
    keyboard_ = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(manager_, seat_);
    // The request takes its own copy of the descriptor.
    zwp_virtual_keyboard_v1_keymap(keyboard_, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                                   static_cast<uint32_t>(keymap.size() + 1));
    close(fd);
    if (wl_display_roundtrip(display_) < 0) {
        disconnect();
        throw std::runtime_error("the compositor at " + display + " refused a virtual keyboard");
    }
}

VirtualKeyboard::~VirtualKeyboard() {
    disconnect();
}

// Destroys the proxies before the connection they belong to and skips those never made. Clearing
// the pointers makes a second call do nothing.
void VirtualKeyboard::disconnect() {
    if (keyboard_) zwp_virtual_keyboard_v1_destroy(keyboard_);
    if (manager_) zwp_virtual_keyboard_manager_v1_destroy(manager_);
    if (seat_) wl_seat_destroy(seat_);
    if (registry_) wl_registry_destroy(registry_);
    if (display_) wl_display_disconnect(display_);
    keyboard_ = nullptr;
    manager_ = nullptr;
    seat_ = nullptr;
    registry_ = nullptr;
    display_ = nullptr;
}

// One roundtrip covers both requests, which arrive in order: Key::enter sends 28 pressed, then 28
// released.
void VirtualKeyboard::tap(Key key) {
    for (const auto state : {WL_KEYBOARD_KEY_STATE_PRESSED, WL_KEYBOARD_KEY_STATE_RELEASED}) {
        zwp_virtual_keyboard_v1_key(keyboard_, now_ms(), static_cast<uint32_t>(key), state);
    }
    if (wl_display_roundtrip(display_) < 0) {
        throw std::runtime_error("the connection to the compositor broke");
    }
}

}  // namespace test

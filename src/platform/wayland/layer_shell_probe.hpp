#pragma once

namespace platform::wayland {

// What the Wayland compositor of the environment offers a dock.
enum class LayerShell {
    // No compositor to ask: XDG_RUNTIME_DIR is not set, WAYLAND_DISPLAY (or
    // "wayland-0") in it cannot be connected to, or the environment hands
    // the connection over as WAYLAND_SOCKET, which only one connection can
    // take.
    no_compositor,
    // zwlr_layer_shell_v1 is among its globals: a window can be a dock.
    offered,
    // It has no layer-shell (GNOME's Mutter, weston): it places a window
    // where it likes.
    missing,
};

// Connects to the compositor the toolkit would connect to, reads its globals
// in one round trip and disconnects.
LayerShell probe_layer_shell();

}  // namespace platform::wayland

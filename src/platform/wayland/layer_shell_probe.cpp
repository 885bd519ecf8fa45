#include "platform/wayland/layer_shell_probe.hpp"

#include <wayland-client.h>

#include <cstdlib>
#include <string_view>

namespace platform::wayland {

namespace {

const wl_registry_listener kLayerShell = {
    [](void* data, wl_registry*, uint32_t, const char* interface, uint32_t) {
        if (std::string_view(interface) == "zwlr_layer_shell_v1") *static_cast<bool*>(data) = true;
    },
    [](void*, wl_registry*, uint32_t) {},
};

}  // namespace

LayerShell probe_layer_shell() {
    // libwayland takes a socket handed over in WAYLAND_SOCKET and removes the
    // variable: the toolkit would then find nothing to connect to.
    if (std::getenv("WAYLAND_SOCKET")) return LayerShell::no_compositor;
    // GDK does not try Wayland without XDG_RUNTIME_DIR; libwayland would
    // print an error where the socket's name needs one that is absolute.
    const char* runtime_dir = std::getenv("XDG_RUNTIME_DIR");
    const char* name = std::getenv("WAYLAND_DISPLAY");
    if (!runtime_dir || (*runtime_dir != '/' && !(name && *name == '/'))) {
        return LayerShell::no_compositor;
    }
    wl_display* display = wl_display_connect(nullptr);
    if (!display) return LayerShell::no_compositor;
    bool offered = false;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kLayerShell, &offered);
    const bool answered = wl_display_roundtrip(display) >= 0;
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    if (!answered) return LayerShell::no_compositor;
    return offered ? LayerShell::offered : LayerShell::missing;
}

}  // namespace platform::wayland

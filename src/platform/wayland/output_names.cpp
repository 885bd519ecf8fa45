#include "platform/wayland/output_names.hpp"

#include <gdk/gdkwayland.h>
#include <wayland-client.h>

#include <string_view>

namespace platform::wayland {

namespace {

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

}  // namespace

std::vector<std::string> connector_names(GdkDisplay* display) {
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
}

}  // namespace platform::wayland

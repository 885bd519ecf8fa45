// Startup notification through the toolkit's launch context, which speaks
// the display's own protocol: X11 startup sequences, Wayland activation.

#include "platform/startup.hpp"

#include <gdk/gdk.h>
#include <gio/gio.h>

namespace platform {

namespace {

// The display's launch context, made once.
GAppLaunchContext* launch_context() {
    static GdkAppLaunchContext* context =
        gdk_display_get_app_launch_context(gdk_display_get_default());
    return G_APP_LAUNCH_CONTEXT(context);
}

}  // namespace

std::optional<Startup> begin_startup(const std::string& name, const std::string& command_line,
                                     uint32_t time, bool activation_token) {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return std::nullopt;
    GAppInfo* info = g_app_info_create_from_commandline(
        command_line.c_str(), name.c_str(), G_APP_INFO_CREATE_SUPPORTS_STARTUP_NOTIFICATION,
        nullptr);
    if (!info) return std::nullopt;
    GAppLaunchContext* context = launch_context();
    gdk_app_launch_context_set_timestamp(GDK_APP_LAUNCH_CONTEXT(context), time);
    char* id = g_app_launch_context_get_startup_notify_id(context, info, nullptr);
    g_object_unref(info);
    if (!id) return std::nullopt;
    Startup startup{id, {std::string("DESKTOP_STARTUP_ID=") + id}};
    // GTK 3 applications read the token from DESKTOP_STARTUP_ID only, newer
    // toolkits from XDG_ACTIVATION_TOKEN.
    if (activation_token) {
        startup.environment.push_back(std::string("XDG_ACTIVATION_TOKEN=") + id);
    }
    g_free(id);
    return startup;
}

void end_startup(const std::string& id) {
    // GDK's way to end a sequence it began: on X11 it announces "remove:"
    // and forgets the sequence; on Wayland a token needs no ending.
    g_app_launch_context_launch_failed(launch_context(), id.c_str());
}

}  // namespace platform

// The Wayland backend, and the toolkit's plain windows on other displays.

#include "platform/wayland/backend.hpp"

#include <gdk/gdkwayland.h>
#include <gtk-layer-shell/gtk-layer-shell.h>

#include <mutex>
#include <string_view>

#include "platform/display_lost.hpp"
#include "platform/monitors.hpp"
#include "platform/wayland/output_names.hpp"
#include "platform/wayland/sway_windows.hpp"
#include "platform/wayland/toplevels.hpp"
#include "platform/wayland/window.hpp"

namespace platform::wayland {

namespace {

// The toolkit's messages on losing the compositor, each followed by its
// ending the process.
bool says_display_lost(std::string_view message) {
    for (std::string_view lost : {"Error reading events from display", "Error flushing display",
                                  "Lost connection to Wayland compositor",
                                  "dispatching to Wayland display"}) {
        if (message.find(lost) != std::string_view::npos) return true;
    }
    return false;
}

// Every message of the process passes here; the toolkit's logs structured.
GLogWriterOutput write_log(GLogLevelFlags level, const GLogField* fields, gsize count,
                           gpointer data) {
    std::string_view domain;
    std::string_view message;
    for (gsize i = 0; i < count; ++i) {
        const std::string_view key = fields[i].key;
        if (fields[i].length >= 0) continue;  // not text
        const auto* value = static_cast<const char*>(fields[i].value);
        if (key == "GLIB_DOMAIN") domain = value;
        if (key == "MESSAGE") message = value;
    }
    if (domain == "Gdk" && says_display_lost(message)) display_lost();
    return g_log_writer_default(level, fields, count, data);
}

class ToolkitBackend : public Backend {
  public:
    explicit ToolkitBackend(GdkDisplay* display)
        : display_(display), wayland_(GDK_IS_WAYLAND_DISPLAY(display)) {
        capabilities_.layer_shell = wayland_ && gtk_layer_is_supported();
        capabilities_.window_list = wayland_;
        capabilities_.activation = wayland_;
        // A writer can be set once in the life of a process, which opens
        // one display.
        static std::once_flag listening;
        if (wayland_) {
            std::call_once(listening, [] { g_log_set_writer_func(write_log, nullptr, nullptr); });
        }
    }

    Capabilities capabilities() const override { return capabilities_; }

    // GDK's monitor models are not the connector names on Wayland.
    std::vector<ui::Monitor> monitors() const override {
        return monitors_of(display_,
                           wayland_ ? connector_names(display_) : std::vector<std::string>{});
    }

    std::unique_ptr<WindowTracker> track_windows(WindowsChanged changed) override {
        if (!wayland_) return nullptr;
        return track_toplevels(display_, std::move(changed));
    }

    // Foreign toplevels tell no window's place; of the compositors offering
    // them, sway says it through its IPC.
    std::unique_ptr<AreaTracker> track_window_areas(WindowsChanged changed) override {
        if (!wayland_) return nullptr;
        return track_sway_windows(std::move(changed));
    }

    std::optional<Startup> begin_startup(const std::string& name, const std::string& command_line,
                                         uint32_t time) override {
        return platform::begin_startup(name, command_line, time, capabilities_.activation);
    }

    void end_startup(const std::string& id) override { platform::end_startup(id); }

    std::unique_ptr<Surface> open_surface(Shell& shell, const WindowSettings& settings) override {
        return open_window(shell, settings, capabilities_.layer_shell);
    }
    std::unique_ptr<Surface> open_popup(Shell& shell, Surface& parent,
                                        const ui::PixelRect& rect) override {
        return wayland::open_popup(shell, parent, rect);
    }

  private:
    GdkDisplay* display_;
    bool wayland_;
    Capabilities capabilities_;
};

}  // namespace

std::unique_ptr<Backend> make_backend(GdkDisplay* display) {
    return std::make_unique<ToolkitBackend>(display);
}

}  // namespace platform::wayland

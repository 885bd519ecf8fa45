// Other clients' toplevels on Wayland, as wlroots' foreign toplevel
// management announces them.

#include "platform/wayland/toplevels.hpp"

#include <gdk/gdkwayland.h>
#include <wayland-client.h>

#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/idle.hpp"
#include "base/text.hpp"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

namespace platform::wayland {

namespace {

// The newest version the dock knows; it needs nothing past version 1.
constexpr uint32_t kManagerVersion = 3;
// App ids come from other programs, of any length the wire carries; no real
// one is this long.
constexpr size_t kMaxAppId = 256;

std::string bounded_app_id(const char* text) {
    return std::string(base::utf8_prefix(text, kMaxAppId));
}

class ToplevelTracker;

// One toplevel as the compositor last described it. Its events come in
// batches closed by done; the dock shows only whole batches.
struct Toplevel {
    ToplevelTracker* tracker;
    zwlr_foreign_toplevel_handle_v1* handle;
    uint64_t id;
    // The latest of each event, shown from the next done on.
    std::string next_app_id;
    bool next_active = false;
    bool next_minimised = false;
    // What the last done left; nothing is shown before the first.
    bool described = false;
    std::string app_id;
    bool active = false;
    bool minimised = false;
    uint32_t recency = 0;
};

class ToplevelTracker : public WindowTracker {
  public:
    ToplevelTracker(GdkDisplay* display, zwlr_foreign_toplevel_manager_v1* manager,
                    WindowsChanged changed)
        : display_(display),
          wayland_(gdk_wayland_display_get_wl_display(display)),
          manager_(manager),
          changed_(std::move(changed)) {
        zwlr_foreign_toplevel_manager_v1_add_listener(manager_, &kManagerListener, this);
        // The compositor describes the toplevels open now right after the
        // bind; the answer to this sync follows them, and with it the first
        // report, whole.
        announced_ = wl_display_sync(wayland_);
        wl_callback_add_listener(announced_, &kAnnouncedListener, this);
        wl_display_flush(wayland_);
    }

    ~ToplevelTracker() override {
        if (announced_) wl_callback_destroy(announced_);
        for (auto& [id, toplevel] : toplevels_) {
            zwlr_foreign_toplevel_handle_v1_destroy(toplevel.handle);
        }
        if (manager_) {
            zwlr_foreign_toplevel_manager_v1_stop(manager_);
            zwlr_foreign_toplevel_manager_v1_destroy(manager_);
        }
        wl_display_flush(wayland_);
    }

    ToplevelTracker(const ToplevelTracker&) = delete;
    ToplevelTracker& operator=(const ToplevelTracker&) = delete;

    void activate(uint64_t id, uint32_t) override {
        const auto found = toplevels_.find(id);
        if (found == toplevels_.end()) return;
        GdkSeat* seat = gdk_display_get_default_seat(display_);
        if (!seat) return;
        const Toplevel& toplevel = found->second;
        // Activating alone leaves a minimised toplevel minimised on some
        // compositors.
        if (toplevel.minimised) zwlr_foreign_toplevel_handle_v1_unset_minimized(toplevel.handle);
        zwlr_foreign_toplevel_handle_v1_activate(toplevel.handle,
                                                 gdk_wayland_seat_get_wl_seat(seat));
        wl_display_flush(wayland_);
    }

    void minimise(uint64_t id) override {
        const auto found = toplevels_.find(id);
        if (found == toplevels_.end()) return;
        zwlr_foreign_toplevel_handle_v1_set_minimized(found->second.handle);
        wl_display_flush(wayland_);
    }

  private:
    static const zwlr_foreign_toplevel_manager_v1_listener kManagerListener;
    static const zwlr_foreign_toplevel_handle_v1_listener kToplevelListener;
    static const wl_callback_listener kAnnouncedListener;

    void add(zwlr_foreign_toplevel_handle_v1* handle) {
        const uint64_t id = next_id_++;
        Toplevel& toplevel = toplevels_.emplace(id, Toplevel{this, handle, id}).first->second;
        zwlr_foreign_toplevel_handle_v1_add_listener(handle, &kToplevelListener, &toplevel);
    }

    void apply(Toplevel& toplevel) {
        // The most recently activated toplevel has the highest recency.
        if (toplevel.next_active && !toplevel.active) toplevel.recency = ++recency_;
        const bool changed = !toplevel.described || toplevel.app_id != toplevel.next_app_id ||
                             toplevel.active != toplevel.next_active ||
                             toplevel.minimised != toplevel.next_minimised;
        toplevel.described = true;
        toplevel.app_id = toplevel.next_app_id;
        toplevel.active = toplevel.next_active;
        toplevel.minimised = toplevel.next_minimised;
        if (changed) schedule();
    }

    void remove(Toplevel& toplevel) {
        const bool shown = toplevel.described;
        zwlr_foreign_toplevel_handle_v1_destroy(toplevel.handle);
        toplevels_.erase(toplevel.id);
        if (shown) schedule();
    }

    void finish() {
        zwlr_foreign_toplevel_manager_v1_destroy(manager_);
        manager_ = nullptr;
    }

    // Reports when the main loop is next idle, after GDK's event source
    // has handled every event ready: a burst of them makes one report. The
    // toplevels open at the start make the first, once all are described.
    void schedule() {
        if (!announced_) report_.schedule();
    }

    void report() {
        std::vector<running::Window> windows;
        windows.reserve(toplevels_.size());
        for (const auto& [id, toplevel] : toplevels_) {
            // Where the compositor offers no layer-shell the dock is a
            // toplevel of its own, under the program's name.
            if (!toplevel.described || toplevel.app_id == g_get_prgname()) continue;
            windows.push_back({
                .id = id,
                .app_id = toplevel.app_id,
                .active = toplevel.active,
                .minimised = toplevel.minimised,
                .recency = toplevel.recency,
            });
        }
        // Last: the callback may end the tracker.
        changed_(std::move(windows));
    }

    GdkDisplay* display_;
    wl_display* wayland_;
    // Until the compositor finishes.
    zwlr_foreign_toplevel_manager_v1* manager_;
    // Until the toplevels open at the start are described.
    wl_callback* announced_ = nullptr;
    WindowsChanged changed_;
    // By id, which is the order of announcement.
    std::map<uint64_t, Toplevel> toplevels_;
    uint64_t next_id_ = 1;
    uint32_t recency_ = 0;
    base::IdleOnce report_{[this] { report(); }};
};

const zwlr_foreign_toplevel_manager_v1_listener ToplevelTracker::kManagerListener = {
    .toplevel =
        [](void* data, zwlr_foreign_toplevel_manager_v1*, zwlr_foreign_toplevel_handle_v1* handle) {
            static_cast<ToplevelTracker*>(data)->add(handle);
        },
    .finished =
        [](void* data, zwlr_foreign_toplevel_manager_v1*) {
            static_cast<ToplevelTracker*>(data)->finish();
        },
};

// Titles, outputs and parents are not shown.
const zwlr_foreign_toplevel_handle_v1_listener ToplevelTracker::kToplevelListener = {
    .title = [](void*, zwlr_foreign_toplevel_handle_v1*, const char*) {},
    .app_id =
        [](void* data, zwlr_foreign_toplevel_handle_v1*, const char* app_id) {
            static_cast<Toplevel*>(data)->next_app_id = bounded_app_id(app_id);
        },
    .output_enter = [](void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {},
    .output_leave = [](void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {},
    .state =
        [](void* data, zwlr_foreign_toplevel_handle_v1*, wl_array* state) {
            auto& toplevel = *static_cast<Toplevel*>(data);
            // The states that hold, each a 32-bit value; none when empty.
            const auto* values = static_cast<const uint32_t*>(state->data);
            const auto end = values + state->size / sizeof(uint32_t);
            toplevel.next_active =
                std::find(values, end, ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED) != end;
            toplevel.next_minimised =
                std::find(values, end, ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_MINIMIZED) != end;
        },
    .done =
        [](void* data, zwlr_foreign_toplevel_handle_v1*) {
            auto& toplevel = *static_cast<Toplevel*>(data);
            toplevel.tracker->apply(toplevel);
        },
    // Comes without a done; the handle is of no more use.
    .closed =
        [](void* data, zwlr_foreign_toplevel_handle_v1*) {
            auto& toplevel = *static_cast<Toplevel*>(data);
            toplevel.tracker->remove(toplevel);
        },
    .parent = [](void*, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1*) {},
};

const wl_callback_listener ToplevelTracker::kAnnouncedListener = {
    .done =
        [](void* data, wl_callback* callback, uint32_t) {
            auto& tracker = *static_cast<ToplevelTracker*>(data);
            wl_callback_destroy(callback);
            tracker.announced_ = nullptr;
            tracker.schedule();
        },
};

// The manager's global, from the registry.
struct Global {
    uint32_t name = 0;
    uint32_t version = 0;
};

const wl_registry_listener kGlobals = {
    [](void* data, wl_registry*, uint32_t name, const char* interface, uint32_t version) {
        if (std::string_view(interface) != zwlr_foreign_toplevel_manager_v1_interface.name) return;
        *static_cast<Global*>(data) = {name, version};
    },
    [](void*, wl_registry*, uint32_t) {},
};

}  // namespace

std::unique_ptr<WindowTracker> track_toplevels(GdkDisplay* display, WindowsChanged changed) {
    // The globals are listed on a queue of the dock's own, so that nothing
    // of GDK's is dispatched while waiting for them.
    wl_display* wayland = gdk_wayland_display_get_wl_display(display);
    wl_event_queue* queue = wl_display_create_queue(wayland);
    auto* listing = static_cast<wl_display*>(wl_proxy_create_wrapper(wayland));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(listing), queue);
    wl_registry* registry = wl_display_get_registry(listing);
    wl_proxy_wrapper_destroy(listing);
    Global global;
    wl_registry_add_listener(registry, &kGlobals, &global);
    zwlr_foreign_toplevel_manager_v1* manager = nullptr;
    if (wl_display_roundtrip_queue(wayland, queue) >= 0 && global.name != 0) {
        // The manager itself lives on the default queue, which GDK's event
        // source dispatches: its events then come in the main loop like
        // GDK's own, with no thread and no polling.
        auto* binding = static_cast<wl_registry*>(wl_proxy_create_wrapper(registry));
        wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(binding), nullptr);
        manager = static_cast<zwlr_foreign_toplevel_manager_v1*>(
            wl_registry_bind(binding, global.name, &zwlr_foreign_toplevel_manager_v1_interface,
                             std::min(global.version, kManagerVersion)));
        wl_proxy_wrapper_destroy(binding);
    }
    wl_registry_destroy(registry);
    wl_event_queue_destroy(queue);
    if (!manager) return nullptr;
    return std::make_unique<ToplevelTracker>(display, manager, std::move(changed));
}

}  // namespace platform::wayland

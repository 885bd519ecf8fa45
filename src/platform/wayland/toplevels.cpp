// Other clients' toplevels on Wayland, as wlroots' foreign toplevel
// management announces them.

#include "platform/wayland/toplevels.hpp"

#include <gdk/gdkwayland.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/diag.hpp"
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
// The wait before connecting again after the connection closed, doubled
// each time the next one does not last, up to the longest: a window the
// compositor cannot describe closes every connection while it is open.
constexpr guint kFirstWait = 1000;
constexpr guint kLongestWait = 60000;
// A connection that followed the windows this long (in microseconds)
// starts the waits over.
constexpr gint64 kLasting = gint64{kLongestWait} * 1000;

std::string bounded_app_id(const char* text) {
    return std::string(base::utf8_prefix(text, kMaxAppId));
}

// Where GDK's connection goes. The tracker connects to the same socket,
// whatever named it (WAYLAND_DISPLAY, a display name, an absolute path).
struct Address {
    sockaddr_un address{};
    socklen_t length = 0;
};

std::optional<Address> peer_of(wl_display* display) {
    Address peer;
    peer.length = sizeof peer.address;
    if (getpeername(wl_display_get_fd(display), reinterpret_cast<sockaddr*>(&peer.address),
                    &peer.length) != 0 ||
        peer.address.sun_family != AF_UNIX || peer.length <= offsetof(sockaddr_un, sun_path)) {
        return std::nullopt;
    }
    return peer;
}

// Does not wait for the compositor to take the connection: one too busy
// now is tried again later.
wl_display* connect_to(const std::optional<Address>& peer) {
    // A socket without a name (the compositor gave GDK one through
    // WAYLAND_SOCKET) leaves the usual look-up, through WAYLAND_DISPLAY.
    if (!peer) return wl_display_connect(nullptr);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return nullptr;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&peer->address), peer->length) != 0) {
        close(fd);
        return nullptr;
    }
    // Closes the socket when it fails.
    return wl_display_connect_to_fd(fd);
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
    // Kept for a menu that lists the window; a change of it alone is not
    // reported.
    std::string title;
};

// The connection's events in the main loop: read when its socket is
// readable, dispatched, and the requests made meanwhile flushed before the
// loop waits again.
struct EventSource {
    GSource source;
    ToplevelTracker* tracker;
    wl_display* wayland;
    gpointer fd;
    // Between a prepared read and its reading or cancelling.
    bool reading;
    // Whether requests wait for room in the socket.
    bool full;
};

class ToplevelTracker : public WindowTracker {
  public:
    ToplevelTracker(std::optional<Address> peer, WindowsChanged changed)
        : peer_(peer), changed_(std::move(changed)) {}

    ~ToplevelTracker() override {
        disconnect();
        if (retry_) g_source_remove(retry_);
    }

    ToplevelTracker(const ToplevelTracker&) = delete;
    ToplevelTracker& operator=(const ToplevelTracker&) = delete;

    // Connects and waits for the compositor to list its globals; whether it
    // follows toplevels. The rest comes in the main loop.
    bool start() {
        if (!open() || wl_display_roundtrip(wayland_) < 0 || !manager_) {
            disconnect();
            return false;
        }
        watch();
        return true;
    }

    void activate(uint64_t id, uint32_t) override {
        const auto found = toplevels_.find(id);
        if (found == toplevels_.end() || !seat_) return;
        const Toplevel& toplevel = found->second;
        // Activating alone leaves a minimised toplevel minimised on some
        // compositors.
        if (toplevel.minimised) zwlr_foreign_toplevel_handle_v1_unset_minimized(toplevel.handle);
        zwlr_foreign_toplevel_handle_v1_activate(toplevel.handle, seat_);
        wl_display_flush(wayland_);
    }

    void minimise(uint64_t id) override {
        const auto found = toplevels_.find(id);
        if (found == toplevels_.end()) return;
        zwlr_foreign_toplevel_handle_v1_set_minimized(found->second.handle);
        wl_display_flush(wayland_);
    }

    void report_now() override {
        if (!report_.pending()) return;
        report_.cancel();
        report();
    }

    std::optional<std::string> title(uint64_t id) override {
        const auto found = toplevels_.find(id);
        if (found == toplevels_.end()) return std::nullopt;
        return found->second.title;
    }

    void close(uint64_t id, uint32_t) override {
        const auto found = toplevels_.find(id);
        if (found == toplevels_.end()) return;
        zwlr_foreign_toplevel_handle_v1_close(found->second.handle);
        wl_display_flush(wayland_);
    }

  private:
    static const wl_registry_listener kGlobalsListener;
    static const wl_callback_listener kListedListener;
    static const wl_callback_listener kAnnouncedListener;
    static const wl_callback_listener kCheckListener;
    static const zwlr_foreign_toplevel_manager_v1_listener kManagerListener;
    static const zwlr_foreign_toplevel_handle_v1_listener kToplevelListener;
    static GSourceFuncs kSourceFuncs;

    // Connects and asks for the globals, which the answer to a sync
    // follows.
    bool open() {
        broken_ = false;
        heard_ = false;
        manager_global_ = {};
        seat_global_ = {};
        wayland_ = connect_to(peer_);
        if (!wayland_) return false;
        registry_ = wl_display_get_registry(wayland_);
        wl_registry_add_listener(registry_, &kGlobalsListener, this);
        listed_ = wl_display_sync(wayland_);
        wl_callback_add_listener(listed_, &kListedListener, this);
        return wl_display_flush(wayland_) >= 0 || errno == EAGAIN;
    }

    void listed() {
        wl_registry* registry = registry_;
        registry_ = nullptr;
        if (manager_global_.name == 0) {
            // Not offered, or no longer.
            broken_ = true;
        } else {
            manager_ = static_cast<zwlr_foreign_toplevel_manager_v1*>(wl_registry_bind(
                registry, manager_global_.name, &zwlr_foreign_toplevel_manager_v1_interface,
                std::min(manager_global_.version, kManagerVersion)));
            zwlr_foreign_toplevel_manager_v1_add_listener(manager_, &kManagerListener, this);
            // Only named in requests: it needs no events.
            if (seat_global_.name != 0) {
                seat_ = static_cast<wl_seat*>(
                    wl_registry_bind(registry, seat_global_.name, &wl_seat_interface, 1));
            }
            // The compositor describes the toplevels open now right after
            // the bind; the answer to this sync follows them, and with it
            // the first report, whole.
            announced_ = wl_display_sync(wayland_);
            wl_callback_add_listener(announced_, &kAnnouncedListener, this);
        }
        wl_registry_destroy(registry);
    }

    void announced() {
        announced_ = nullptr;
        following_ = g_get_monotonic_time();
        schedule();
    }

    void watch() {
        GSource* source = g_source_new(&kSourceFuncs, sizeof(EventSource));
        auto* events = reinterpret_cast<EventSource*>(source);
        events->tracker = this;
        events->wayland = wayland_;
        events->fd = g_source_add_unix_fd(source, wl_display_get_fd(wayland_), G_IO_IN);
        events->reading = false;
        events->full = false;
        g_source_set_name(source, "quorvel toplevels");
        g_source_attach(source, nullptr);
        source_ = source;
    }

    // In the event source's dispatch, with the events read.
    void dispatch() {
        if (wl_display_dispatch_pending(wayland_) < 0 || broken_) {
            closed();
            return;
        }
        // A compositor that fails to send an event (one longer than the
        // wire carries) sends nothing more and closes the connection only
        // when the client next asks something; the rest of the event's
        // batch never comes. Asking after the compositor's toplevel events
        // (not after its answer, which would ask again and again) makes it
        // close the connection then. One question at a time.
        if (heard_ && !check_) {
            heard_ = false;
            check_ = wl_display_sync(wayland_);
            wl_callback_add_listener(check_, &kCheckListener, this);
        }
        wl_display_flush(wayland_);
    }

    // A toplevel's event came.
    static Toplevel& heard(void* data) {
        auto& toplevel = *static_cast<Toplevel*>(data);
        toplevel.tracker->heard_ = true;
        return toplevel;
    }

    // The connection is of no more use: the compositor closed it or no
    // longer follows toplevels. The windows are no longer reported: the
    // marks of running apps would stay on however the apps change, and
    // their numbers no longer reach any window (the next connection numbers
    // them anew).
    void closed() {
        const bool followed = following_ != 0;
        // Reported once for each time the windows stopped being followed,
        // not for each connection that fails until they are again.
        if (followed || !outage_) {
            base::diag(
                "the compositor closed the connection that follows other windows; trying again");
        }
        outage_ = true;
        if (followed && g_get_monotonic_time() - following_ >= kLasting) wait_ = kFirstWait;
        disconnect();
        if (followed) schedule();
        retry_ = g_timeout_add(wait_, on_retry, this);
        wait_ = std::min(wait_ * 2, kLongestWait);
    }

    static gboolean on_retry(gpointer data) {
        auto& tracker = *static_cast<ToplevelTracker*>(data);
        tracker.retry_ = 0;
        if (tracker.open()) {
            tracker.watch();
        } else {
            tracker.closed();
        }
        return G_SOURCE_REMOVE;
    }

    void disconnect() {
        if (source_) {
            auto* events = reinterpret_cast<EventSource*>(source_);
            if (events->reading) wl_display_cancel_read(wayland_);
            g_source_destroy(source_);
            g_source_unref(source_);
            source_ = nullptr;
        }
        for (auto& [id, toplevel] : toplevels_) {
            zwlr_foreign_toplevel_handle_v1_destroy(toplevel.handle);
        }
        toplevels_.clear();
        if (announced_) wl_callback_destroy(announced_);
        if (listed_) wl_callback_destroy(listed_);
        if (check_) wl_callback_destroy(check_);
        if (registry_) wl_registry_destroy(registry_);
        if (seat_) wl_seat_destroy(seat_);
        if (manager_) zwlr_foreign_toplevel_manager_v1_destroy(manager_);
        announced_ = nullptr;
        listed_ = nullptr;
        check_ = nullptr;
        registry_ = nullptr;
        seat_ = nullptr;
        manager_ = nullptr;
        if (wayland_) wl_display_disconnect(wayland_);
        wayland_ = nullptr;
        following_ = 0;
    }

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

    // The compositor sends no more; the toplevels described stay.
    void finish() {
        zwlr_foreign_toplevel_manager_v1_destroy(manager_);
        manager_ = nullptr;
    }

    // Reports when the main loop is next idle, after the event source has
    // handled every event ready: a burst of them makes one report. The
    // toplevels open when a connection starts make the first, once all are
    // described.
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

    // A global the registry listed.
    struct Global {
        uint32_t name = 0;
        uint32_t version = 0;
    };

    std::optional<Address> peer_;
    WindowsChanged changed_;

    // The connection and what it bound, none between connections.
    wl_display* wayland_ = nullptr;
    GSource* source_ = nullptr;
    // Until the globals are listed.
    wl_registry* registry_ = nullptr;
    wl_callback* listed_ = nullptr;
    Global manager_global_;
    Global seat_global_;
    // Until the compositor finishes.
    zwlr_foreign_toplevel_manager_v1* manager_ = nullptr;
    wl_seat* seat_ = nullptr;
    // Until the toplevels open at the connection's start are described.
    wl_callback* announced_ = nullptr;
    // Whether toplevel events came since the last question was asked.
    bool heard_ = false;
    // The question after the compositor's last events, until answered.
    wl_callback* check_ = nullptr;
    // Found in a listener, acted on once the events are dispatched.
    bool broken_ = false;
    // When the connection's first report was made (monotonic time), 0
    // before.
    gint64 following_ = 0;

    // Between connections.
    guint retry_ = 0;
    guint wait_ = kFirstWait;
    // Whether the windows have not been followed since a connection closed.
    bool outage_ = false;

    // By id, which is the order of announcement; ids are never given twice,
    // across connections too.
    std::map<uint64_t, Toplevel> toplevels_;
    uint64_t next_id_ = 1;
    uint32_t recency_ = 0;
    base::IdleOnce report_{[this] { report(); }};
};

const wl_registry_listener ToplevelTracker::kGlobalsListener = {
    .global =
        [](void* data, wl_registry*, uint32_t name, const char* interface, uint32_t version) {
            auto& tracker = *static_cast<ToplevelTracker*>(data);
            const std::string_view named(interface);
            if (named == zwlr_foreign_toplevel_manager_v1_interface.name) {
                tracker.manager_global_ = {name, version};
            } else if (named == wl_seat_interface.name && tracker.seat_global_.name == 0) {
                tracker.seat_global_ = {name, version};
            }
        },
    .global_remove = [](void*, wl_registry*, uint32_t) {},
};

const wl_callback_listener ToplevelTracker::kListedListener = {
    .done =
        [](void* data, wl_callback* callback, uint32_t) {
            auto& tracker = *static_cast<ToplevelTracker*>(data);
            wl_callback_destroy(callback);
            tracker.listed_ = nullptr;
            tracker.listed();
        },
};

const wl_callback_listener ToplevelTracker::kAnnouncedListener = {
    .done =
        [](void* data, wl_callback* callback, uint32_t) {
            wl_callback_destroy(callback);
            static_cast<ToplevelTracker*>(data)->announced();
        },
};

const wl_callback_listener ToplevelTracker::kCheckListener = {
    .done =
        [](void* data, wl_callback* callback, uint32_t) {
            auto& tracker = *static_cast<ToplevelTracker*>(data);
            wl_callback_destroy(callback);
            tracker.check_ = nullptr;
        },
};

const zwlr_foreign_toplevel_manager_v1_listener ToplevelTracker::kManagerListener = {
    .toplevel =
        [](void* data, zwlr_foreign_toplevel_manager_v1*, zwlr_foreign_toplevel_handle_v1* handle) {
            auto& tracker = *static_cast<ToplevelTracker*>(data);
            tracker.heard_ = true;
            tracker.add(handle);
        },
    .finished =
        [](void* data, zwlr_foreign_toplevel_manager_v1*) {
            auto& tracker = *static_cast<ToplevelTracker*>(data);
            tracker.heard_ = true;
            tracker.finish();
        },
};

// Outputs and parents are not shown, nor titles but in a menu.
const zwlr_foreign_toplevel_handle_v1_listener ToplevelTracker::kToplevelListener = {
    .title = [](void* data, zwlr_foreign_toplevel_handle_v1*,
                const char* title) { heard(data).title = platform::shown_title(title); },
    .app_id = [](void* data, zwlr_foreign_toplevel_handle_v1*,
                 const char* app_id) { heard(data).next_app_id = bounded_app_id(app_id); },
    .output_enter = [](void* data, zwlr_foreign_toplevel_handle_v1*, wl_output*) { heard(data); },
    .output_leave = [](void* data, zwlr_foreign_toplevel_handle_v1*, wl_output*) { heard(data); },
    .state =
        [](void* data, zwlr_foreign_toplevel_handle_v1*, wl_array* state) {
            auto& toplevel = heard(data);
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
            auto& toplevel = heard(data);
            toplevel.tracker->apply(toplevel);
        },
    // Comes without a done; the handle is of no more use.
    .closed =
        [](void* data, zwlr_foreign_toplevel_handle_v1*) {
            auto& toplevel = heard(data);
            toplevel.tracker->remove(toplevel);
        },
    .parent = [](void* data, zwlr_foreign_toplevel_handle_v1*,
                 zwlr_foreign_toplevel_handle_v1*) { heard(data); },
};

// As GDK reads its own connection: the read is prepared before the loop
// waits, then made or cancelled once it has.
GSourceFuncs ToplevelTracker::kSourceFuncs = {
    .prepare = [](GSource* source, gint* timeout) -> gboolean {
        auto& events = *reinterpret_cast<EventSource*>(source);
        *timeout = -1;
        if (events.reading) return FALSE;
        // Events already queued are dispatched first.
        if (wl_display_prepare_read(events.wayland) != 0) return TRUE;
        events.reading = true;
        // A full socket is written again once it takes more.
        const bool full = wl_display_flush(events.wayland) < 0 && errno == EAGAIN;
        // Changing what is watched wakes the loop: only when it changes.
        if (full != events.full) {
            events.full = full;
            g_source_modify_unix_fd(source, events.fd,
                                    full ? GIOCondition(G_IO_IN | G_IO_OUT) : G_IO_IN);
        }
        return FALSE;
    },
    .check = [](GSource* source) -> gboolean {
        auto& events = *reinterpret_cast<EventSource*>(source);
        const GIOCondition ready = g_source_query_unix_fd(source, events.fd);
        if (!events.reading) return FALSE;
        events.reading = false;
        // A closed socket reads as an error, which the dispatch handles.
        if (ready & (G_IO_IN | G_IO_HUP | G_IO_ERR)) {
            wl_display_read_events(events.wayland);
            return TRUE;
        }
        wl_display_cancel_read(events.wayland);
        return FALSE;
    },
    .dispatch = [](GSource* source, GSourceFunc, gpointer) -> gboolean {
        // May end the source.
        reinterpret_cast<EventSource*>(source)->tracker->dispatch();
        return G_SOURCE_CONTINUE;
    },
    .finalize = nullptr,
    .closure_callback = nullptr,
    .closure_marshal = nullptr,
};

}  // namespace

std::unique_ptr<WindowTracker> track_toplevels(GdkDisplay* display, WindowsChanged changed) {
    auto tracker = std::make_unique<ToplevelTracker>(
        peer_of(gdk_wayland_display_get_wl_display(display)), std::move(changed));
    if (!tracker->start()) return nullptr;
    return tracker;
}

}  // namespace platform::wayland

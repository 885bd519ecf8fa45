// Where sway's windows are, from its IPC: a UNIX socket carrying messages of
// a 14-byte header ("i3-ipc", then the payload's length and the message
// type, each a native-endian uint32) and a JSON payload. The dock subscribes
// to window and workspace events, and on each that may move a window asks
// for the whole layout tree again, whose views give the areas.

#include "platform/wayland/sway_windows.hpp"

#include <gio/gio.h>
#include <gio/gunixsocketaddress.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/idle.hpp"
#include "running/sway_tree.hpp"

namespace platform::wayland {

namespace {

constexpr std::string_view kMagic = "i3-ipc";
constexpr size_t kHeaderSize = kMagic.size() + 2 * sizeof(uint32_t);
// The longest message taken. A tree of thousands of windows is a few
// megabytes; anything longer is not sway's.
constexpr uint32_t kMaxMessage = 16u << 20;
// At most this much is read in one dispatch, so that a compositor sending
// without pause cannot hold the main loop.
constexpr size_t kMaxReadPerDispatch = 1u << 20;
constexpr size_t kReadChunk = 64u << 10;

constexpr uint32_t kSubscribe = 2;
constexpr uint32_t kGetTree = 4;
// Events have the high bit set.
constexpr uint32_t kEvent = 0x80000000u;
constexpr uint32_t kWorkspaceEvent = kEvent | 0;
constexpr uint32_t kWindowEvent = kEvent | 3;

// The wait in milliseconds, as GLib's timers take it, rounded up so that
// it is never shorter.
guint milliseconds(std::chrono::microseconds wait) {
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(wait).count();
    return static_cast<guint>(std::clamp<int64_t>(ms, 0, G_MAXUINT));
}

class SwayWindows : public AreaTracker {
  public:
    SwayWindows(std::string path, SwayRetry retry, WindowsChanged changed)
        : path_(std::move(path)), backoff_(retry), changed_(std::move(changed)) {}

    ~SwayWindows() override {
        close();
        cancel(retry_);
    }

    SwayWindows(const SwayWindows&) = delete;
    SwayWindows& operator=(const SwayWindows&) = delete;

    // Connects, subscribes and asks for the tree; false when the socket
    // cannot be connected.
    bool open() {
        // GIO makes its sockets close-on-exec: launched applications do not
        // inherit the connection.
        GSocket* socket = g_socket_new(G_SOCKET_FAMILY_UNIX, G_SOCKET_TYPE_STREAM,
                                       G_SOCKET_PROTOCOL_DEFAULT, nullptr);
        if (!socket) return false;
        // Nothing the tracker does waits: not even the connection, which a
        // compositor slow to accept would otherwise hold up the dock.
        g_socket_set_blocking(socket, FALSE);
        GSocketAddress* address = g_unix_socket_address_new(path_.c_str());
        GError* error = nullptr;
        const bool connected = g_socket_connect(socket, address, nullptr, &error);
        g_object_unref(address);
        connecting_ = false;
        if (!connected) {
            connecting_ = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_PENDING);
            g_error_free(error);
            if (!connecting_) {
                g_object_unref(socket);
                return false;
            }
        }
        socket_ = socket;
        windows_read_ = false;
        reading_ = g_socket_create_source(
            socket_, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), nullptr);
        g_source_set_callback(reading_, G_SOURCE_FUNC(&SwayWindows::on_readable), this, nullptr);
        g_source_attach(reading_, nullptr);
        send(kSubscribe, R"(["window","workspace"])");
        ask_tree();
        return true;
    }

  private:
    bool stopped() const { return socket_ == nullptr; }

    static void cancel(guint& timer) {
        if (timer) g_source_remove(timer);
        timer = 0;
    }

    // Closes the connection and forgets its sources and what it was doing;
    // what was reported stays the last report. Safe to call from the
    // sources' own callbacks.
    void close() {
        for (GSource** source : {&reading_, &writing_}) {
            if (!*source) continue;
            g_source_destroy(*source);
            g_source_unref(*source);
            *source = nullptr;
        }
        if (socket_) {
            g_socket_close(socket_, nullptr);
            g_object_unref(socket_);
            socket_ = nullptr;
        }
        cancel(gap_);
        outgoing_.clear();
        incoming_.clear();
        tree_asked_ = false;
        tree_wanted_ = false;
        last_tree_.reset();
    }

    // The connection ended: closed, it is made again after a wait. (sway
    // ends a client's connection when its messages pile up unread; nothing
    // that went wrong once should end the dock's following windows for
    // good.)
    void end(bool broken) {
        const bool worked = windows_read_ && !broken;
        close();
        retry_after(backoff_.after(worked));
    }

    void retry_after(std::chrono::milliseconds wait) {
        cancel(retry_);
        retry_ = g_timeout_add(milliseconds(wait), &SwayWindows::on_retry, this);
    }

    static gboolean on_retry(gpointer data) {
        auto& tracker = *static_cast<SwayWindows*>(data);
        tracker.retry_ = 0;
        if (!tracker.open()) tracker.retry_after(tracker.backoff_.after(false));
        return G_SOURCE_REMOVE;
    }

    void send(uint32_t type, std::string_view payload) {
        if (stopped()) return;
        const auto length = static_cast<uint32_t>(payload.size());
        char header[kHeaderSize];
        std::memcpy(header, kMagic.data(), kMagic.size());
        std::memcpy(header + kMagic.size(), &length, sizeof length);
        std::memcpy(header + kMagic.size() + sizeof length, &type, sizeof type);
        outgoing_.append(header, sizeof header);
        outgoing_.append(payload);
        flush();
    }

    // Writes what is waiting as far as the socket takes it, and watches for
    // room while some is left (or for the connection to be made).
    void flush() {
        if (stopped()) return;
        while (!connecting_ && !outgoing_.empty()) {
            GError* error = nullptr;
            const gssize sent =
                g_socket_send(socket_, outgoing_.data(), outgoing_.size(), nullptr, &error);
            if (sent < 0) {
                const bool full = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK);
                g_error_free(error);
                if (full) break;
                end(false);
                return;
            }
            outgoing_.erase(0, static_cast<size_t>(sent));
        }
        if (!outgoing_.empty() && !writing_) {
            writing_ = g_socket_create_source(socket_, G_IO_OUT, nullptr);
            g_source_set_callback(writing_, G_SOURCE_FUNC(&SwayWindows::on_writable), this,
                                  nullptr);
            g_source_attach(writing_, nullptr);
        }
    }

    static gboolean on_writable(GSocket*, GIOCondition, gpointer data) {
        auto& tracker = *static_cast<SwayWindows*>(data);
        if (tracker.connecting_) {
            tracker.connecting_ = false;
            if (!g_socket_check_connect_result(tracker.socket_, nullptr)) {
                tracker.end(false);
                return G_SOURCE_REMOVE;
            }
        }
        tracker.flush();
        if (tracker.stopped()) return G_SOURCE_REMOVE;
        if (!tracker.outgoing_.empty()) return G_SOURCE_CONTINUE;
        g_source_unref(tracker.writing_);
        tracker.writing_ = nullptr;
        return G_SOURCE_REMOVE;
    }

    static gboolean on_readable(GSocket*, GIOCondition, gpointer data) {
        auto& tracker = *static_cast<SwayWindows*>(data);
        tracker.read();
        return tracker.stopped() ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
    }

    // Reads what has come, and handles each whole message. The end of the
    // connection, an error or anything that is not sway's protocol ends
    // the connection.
    void read() {
        for (size_t taken = 0; taken < kMaxReadPerDispatch && !stopped(); taken += kReadChunk) {
            const size_t before = incoming_.size();
            incoming_.resize(before + kReadChunk);
            GError* error = nullptr;
            const gssize got =
                g_socket_receive(socket_, incoming_.data() + before, kReadChunk, nullptr, &error);
            incoming_.resize(before + static_cast<size_t>(std::max<gssize>(got, 0)));
            if (got < 0) {
                const bool empty = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK);
                g_error_free(error);
                if (!empty) end(false);
                return;
            }
            if (got == 0) {
                end(false);
                return;
            }
            if (!take_messages()) {
                end(true);
                return;
            }
        }
    }

    // Handles the whole messages at the start of what was read; false on
    // anything that breaks the protocol.
    bool take_messages() {
        size_t start = 0;
        while (incoming_.size() - start >= kHeaderSize) {
            const char* header = incoming_.data() + start;
            if (std::string_view(header, kMagic.size()) != kMagic) return false;
            uint32_t length = 0;
            uint32_t type = 0;
            std::memcpy(&length, header + kMagic.size(), sizeof length);
            std::memcpy(&type, header + kMagic.size() + sizeof length, sizeof type);
            if (length > kMaxMessage) return false;
            if (incoming_.size() - start - kHeaderSize < length) break;
            if (!handle(type, std::string_view(header + kHeaderSize, length))) return false;
            // Ended while answering: what was read went with it.
            if (stopped()) return true;
            start += kHeaderSize + length;
        }
        incoming_.erase(0, start);
        return true;
    }

    bool handle(uint32_t type, std::string_view payload) {
        if (type == kWindowEvent) {
            // A new title moves no window: a client retitling itself a
            // thousand times a second would otherwise have the whole tree
            // read as often. An event whose change cannot be read asks for
            // the tree, as any other.
            if (running::sway_event_change(payload) != "title") want_tree();
            return true;
        }
        if (type == kWorkspaceEvent) {
            want_tree();
            return true;
        }
        // Other events are not subscribed to, but sway may send some
        // (shutdown) regardless; the subscription's reply says nothing the
        // dock needs.
        if ((type & kEvent) != 0 || type == kSubscribe) return true;
        if (type != kGetTree || !tree_asked_) return false;
        tree_asked_ = false;
        last_tree_ = g_get_monotonic_time();
        auto windows = running::parse_sway_tree(payload);
        if (!windows) return false;
        windows_read_ = true;
        // The dock's own window, where it is one of sway's views (without
        // layer-shell), covers nothing of the dock.
        std::erase_if(*windows, [](const running::Window& window) {
            return window.pid && *window.pid == getpid();
        });
        latest_ = std::move(*windows);
        // Reported when the main loop is next idle: at most once per turn.
        if (latest_ != reported_) report_.schedule();
        if (tree_wanted_) {
            tree_wanted_ = false;
            want_tree();
        }
        return true;
    }

    // Asks for the tree: now, or, while an answer is awaited, once more
    // after it; and never sooner than kSwayTreeGap after the last answer,
    // when a timer asks. Events that come together make one request.
    void want_tree() {
        if (tree_asked_) {
            tree_wanted_ = true;
            return;
        }
        if (gap_) return;
        const int64_t since = last_tree_ ? g_get_monotonic_time() - *last_tree_ : INT64_MAX;
        const int64_t gap = std::chrono::microseconds(kSwayTreeGap).count();
        if (since >= gap) {
            ask_tree();
            return;
        }
        gap_ = g_timeout_add(milliseconds(std::chrono::microseconds(gap - since)),
                             &SwayWindows::on_gap, this);
    }

    static gboolean on_gap(gpointer data) {
        auto& tracker = *static_cast<SwayWindows*>(data);
        tracker.gap_ = 0;
        tracker.ask_tree();
        return G_SOURCE_REMOVE;
    }

    void ask_tree() {
        if (stopped()) return;
        tree_asked_ = true;
        send(kGetTree, {});
    }

    void report() {
        if (latest_ == reported_) return;
        reported_ = latest_;
        std::vector<running::Window> windows = latest_;
        // Last: the callback may end the tracker.
        changed_(std::move(windows));
    }

    std::string path_;
    SwayBackoff backoff_;
    WindowsChanged changed_;
    // The connection; none while waiting to make it again.
    GSocket* socket_ = nullptr;
    // Until the connection is made: what is sent waits for it.
    bool connecting_ = false;
    GSource* reading_ = nullptr;
    // While something waits to be sent.
    GSource* writing_ = nullptr;
    std::string outgoing_;
    std::string incoming_;
    // The connection has read the windows.
    bool windows_read_ = false;
    // A tree is asked for and its answer not yet read.
    bool tree_asked_ = false;
    // Events came while it was asked for.
    bool tree_wanted_ = false;
    // When the last tree came on this connection (monotonic, microseconds).
    std::optional<int64_t> last_tree_;
    // Asks for the tree at the end of the gap.
    guint gap_ = 0;
    // Makes the connection again.
    guint retry_ = 0;
    std::vector<running::Window> latest_;
    // Nothing before the first report.
    std::optional<std::vector<running::Window>> reported_;
    base::IdleOnce report_{[this] { report(); }};
};

}  // namespace

std::chrono::milliseconds SwayBackoff::after(bool worked) {
    if (worked) next_ = retry_.first;
    const std::chrono::milliseconds wait = next_;
    next_ = std::min(next_ * 2, retry_.longest);
    return wait;
}

std::unique_ptr<AreaTracker> track_sway_windows(WindowsChanged changed, SwayRetry retry) {
    const char* path = g_getenv("SWAYSOCK");
    // A path too long for a socket address would be cut, and name another.
    if (!path || !*path || std::strlen(path) >= sizeof(sockaddr_un::sun_path)) return nullptr;
    auto tracker = std::make_unique<SwayWindows>(path, retry, std::move(changed));
    if (!tracker->open()) return nullptr;
    return tracker;
}

}  // namespace platform::wayland

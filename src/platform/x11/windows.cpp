// Other applications' windows on X11, from the window manager's client list
// and each client's properties, followed through property changes.

#include "platform/x11/windows.hpp"

#include <gdk/gdkx.h>
// After Xlib, which gdkx.h brings.
#include <X11/Xutil.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "base/idle.hpp"
#include "running/match.hpp"
#include "running/x11_properties.hpp"

namespace platform::x11 {

namespace {

// The most windows read from a client list, and the longest list of atoms
// read from a window; other programs' properties can be of any size.
constexpr long kMaxClients = 4096;
constexpr long kMaxAtoms = 64;
// The most of _NET_WM_ICON read: every size up to 256 pixels square, the
// largest most programs give.
constexpr long kMaxIconLongs = 2 * (256 * 256 + 2);
constexpr unsigned long kIconicState = 3;
// _NET_ACTIVE_WINDOW's source: a pager or task bar acting for the user.
constexpr long kSourcePager = 2;

// _NET_WM_DESKTOP of a window on every desktop.
constexpr unsigned long kAllDesktops = 0xFFFFFFFFUL;
// The most parents of a window's process looked for.
constexpr size_t kMaxAncestors = 32;

// The parents of a process, nearest first, up to the one the dock started
// (its own child) or init.
std::vector<int> ancestors_of(int pid) {
    std::vector<int> parents;
    const int dock = getpid();
    for (int at = pid; parents.size() < kMaxAncestors;) {
        std::ifstream in("/proc/" + std::to_string(at) + "/stat");
        std::string stat;
        std::getline(in, stat);
        const auto parent = running::parent_in_stat(stat);
        if (!parent || *parent <= 1 || *parent == dock || *parent == at) break;
        parents.push_back(*parent);
        at = *parent;
    }
    return parents;
}

// What the dock knows of one client window.
struct Client {
    running::WmClass wm_class;
    std::optional<int> pid;
    std::vector<int> ancestors;
    running::WindowState state;
    bool urgent = false;
    bool app = true;
    // A desktop or another dock: never one of the windows the dock follows.
    bool desktop_or_dock = false;
    bool iconic = false;
    std::optional<unsigned long> desktop;
    std::optional<ui::PixelRect> area;
};

class X11Tracker : public WindowTracker {
  public:
    X11Tracker(GdkDisplay* display, WindowsChanged changed, EventRoutes& routes)
        : routes_(routes),
          display_(display),
          xdisplay_(GDK_DISPLAY_XDISPLAY(display)),
          root_(DefaultRootWindow(xdisplay_)),
          changed_(std::move(changed)) {
        name_atoms();
        select_changes(root_, PropertyChangeMask);
        routes_.listen(this, [this](const XEvent& event) { on_xevent(event); });
        list_stale_ = true;
        schedule();
    }
    ~X11Tracker() override { routes_.stop_listening(this); }
    X11Tracker(const X11Tracker&) = delete;
    X11Tracker& operator=(const X11Tracker&) = delete;

    void activate(uint64_t id, uint32_t time) override {
        send_to_root(id, atom("_NET_ACTIVE_WINDOW"),
                     {kSourcePager, static_cast<long>(time), static_cast<long>(active_)});
    }

    void minimise(uint64_t id) override {
        send_to_root(id, atom("WM_CHANGE_STATE"), {static_cast<long>(kIconicState)});
    }

    std::optional<ui::Pixels> icon(uint64_t id, uint32_t size) override {
        const auto window = static_cast<Window>(id);
        if (const auto data = read_longs(window, atom("_NET_WM_ICON"), kMaxIconLongs)) {
            if (const auto best = running::best_icon(*data, size)) {
                return running::rgba_pixels(*best);
            }
        }
        return hints_icon(window);
    }

  private:
    Atom atom(const char* name) const {
        return gdk_x11_get_xatom_by_name_for_display(display_, name);
    }

    void name_atoms() {
        known_.hidden = atom("_NET_WM_STATE_HIDDEN");
        known_.demands_attention = atom("_NET_WM_STATE_DEMANDS_ATTENTION");
        known_.skip_taskbar = atom("_NET_WM_STATE_SKIP_TASKBAR");
        known_.fullscreen = atom("_NET_WM_STATE_FULLSCREEN");
        for (const char* type : {"_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_DIALOG"}) {
            known_.app_types.push_back(atom(type));
        }
        for (const char* type :
             {"_NET_WM_WINDOW_TYPE_DESKTOP", "_NET_WM_WINDOW_TYPE_DOCK",
              "_NET_WM_WINDOW_TYPE_TOOLBAR", "_NET_WM_WINDOW_TYPE_MENU",
              "_NET_WM_WINDOW_TYPE_UTILITY", "_NET_WM_WINDOW_TYPE_SPLASH",
              "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU", "_NET_WM_WINDOW_TYPE_POPUP_MENU",
              "_NET_WM_WINDOW_TYPE_TOOLTIP", "_NET_WM_WINDOW_TYPE_NOTIFICATION",
              "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_WINDOW_TYPE_DND"}) {
            known_.not_app_types.push_back(atom(type));
        }
        known_.desktop_or_dock = {atom("_NET_WM_WINDOW_TYPE_DESKTOP"),
                                  atom("_NET_WM_WINDOW_TYPE_DOCK")};
        for (const char* name :
             {"_NET_CLIENT_LIST", "_NET_CLIENT_LIST_STACKING", "_NET_ACTIVE_WINDOW",
              "_NET_SUPPORTING_WM_CHECK", "_NET_CURRENT_DESKTOP"}) {
            root_atoms_.push_back(atom(name));
        }
        for (const char* name :
             {"WM_CLASS", "WM_HINTS", "WM_STATE", "_NET_WM_STATE", "_NET_WM_WINDOW_TYPE",
              "_NET_WM_PID", "_NET_WM_DESKTOP", "_NET_FRAME_EXTENTS"}) {
            client_atoms_.push_back(atom(name));
        }
    }

    // Adds property changes (and on clients, moves and resizes) to what this
    // connection hears of a window, keeping what it already selected there
    // (GDK selects on the root and on the dock's own window).
    void select_changes(Window window, long changes) {
        gdk_x11_display_error_trap_push(display_);
        XWindowAttributes attributes{};
        long mask = 0;
        if (XGetWindowAttributes(xdisplay_, window, &attributes)) mask = attributes.your_event_mask;
        XSelectInput(xdisplay_, window, mask | changes);
        gdk_x11_display_error_trap_pop_ignored(display_);
    }

    // A property of the given format (8 or 32) of up to max_longs 32-bit
    // units, as Xlib gives it (format 32 as one unsigned long per item), or
    // nothing when the window lacks it, has it of another format or has gone.
    template <class Item>
    std::optional<std::vector<Item>> read(Window window, Atom property, int wanted_format,
                                          long max_longs) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        gdk_x11_display_error_trap_push(display_);
        const int status =
            XGetWindowProperty(xdisplay_, window, property, 0, max_longs, False, AnyPropertyType,
                               &type, &format, &count, &after, &data);
        const int error = gdk_x11_display_error_trap_pop(display_);
        std::optional<std::vector<Item>> result;
        if (status == Success && !error && data && format == wanted_format) {
            const auto* items = reinterpret_cast<const Item*>(data);
            result.emplace(items, items + count);
        }
        if (data) XFree(data);
        return result;
    }

    std::optional<std::vector<unsigned long>> read_longs(Window window, Atom property, long max) {
        return read<unsigned long>(window, property, 32, max);
    }

    std::optional<std::vector<char>> read_bytes(Window window, Atom property, long max_bytes) {
        return read<char>(window, property, 8, max_bytes / 4);
    }

    Client read_client(Window window) {
        Client client;
        if (const auto bytes = read_bytes(window, atom("WM_CLASS"), 2 * running::kMaxClassLength)) {
            client.wm_class = running::parse_wm_class(*bytes);
        }
        if (const auto pid = read_longs(window, atom("_NET_WM_PID"), 1); pid && !pid->empty()) {
            if ((*pid)[0] > 0 && (*pid)[0] <= 0x7fffffffUL)
                client.pid = static_cast<int>((*pid)[0]);
        }
        if (const auto state = read_longs(window, atom("_NET_WM_STATE"), kMaxAtoms)) {
            client.state = running::parse_state(*state, known_);
        }
        if (const auto hints = read_longs(window, atom("WM_HINTS"), running::kWmHintsLongs)) {
            client.urgent = running::parse_wm_hints(*hints).urgent;
        }
        if (const auto wm_state = read_longs(window, atom("WM_STATE"), 1);
            wm_state && !wm_state->empty()) {
            client.iconic = (*wm_state)[0] == kIconicState;
        }
        if (const auto types = read_longs(window, atom("_NET_WM_WINDOW_TYPE"), kMaxAtoms)) {
            client.app = running::is_app_window_type(*types, known_);
            client.desktop_or_dock = running::is_desktop_or_dock(*types, known_);
        }
        if (const auto desktop = read_longs(window, atom("_NET_WM_DESKTOP"), 1);
            desktop && !desktop->empty()) {
            client.desktop = (*desktop)[0];
        }
        client.area = read_area(window);
        return client;
    }

    // Where the window is on the screen with the frame the window manager
    // put around it (_NET_FRAME_EXTENTS: left, right, top, bottom).
    std::optional<ui::PixelRect> read_area(Window window) {
        gdk_x11_display_error_trap_push(display_);
        const auto size = geometry(window);
        int x = 0;
        int y = 0;
        ::Window child = 0;
        const bool known =
            size && XTranslateCoordinates(xdisplay_, window, root_, 0, 0, &x, &y, &child);
        if (gdk_x11_display_error_trap_pop(display_) || !known) return std::nullopt;
        ui::PixelRect area{x, y, static_cast<int>(size->width), static_cast<int>(size->height)};
        if (const auto frame = read_longs(window, atom("_NET_FRAME_EXTENTS"), 4);
            frame && frame->size() == 4) {
            // Frames are a few pixels wide; other values are not believed.
            constexpr unsigned long kMaxFrame = 1024;
            const auto side = [&](size_t i) {
                return (*frame)[i] <= kMaxFrame ? static_cast<int>((*frame)[i]) : 0;
            };
            area = {area.x - side(0), area.y - side(2), area.width + side(0) + side(1),
                    area.height + side(2) + side(3)};
        }
        return area;
    }

    // The icon pixmap of WM_HINTS and its mask, which Xt and Motif programs
    // give instead of _NET_WM_ICON.
    std::optional<ui::Pixels> hints_icon(Window window) {
        const auto data = read_longs(window, atom("WM_HINTS"), running::kWmHintsLongs);
        if (!data) return std::nullopt;
        const running::WmHints hints = running::parse_wm_hints(*data);
        if (hints.icon_pixmap == 0) return std::nullopt;
        // The pixmaps are another program's, which it may have freed, or
        // may free between one request and the next.
        gdk_x11_display_error_trap_push(display_);
        std::optional<running::PixmapImage> image;
        std::optional<running::PixmapImage> mask;
        const auto size = geometry(hints.icon_pixmap);
        if (size && size->width <= running::kMaxPixmapEdge &&
            size->height <= running::kMaxPixmapEdge) {
            image = read_pixmap(hints.icon_pixmap, *size);
            const auto mask_size = hints.icon_mask ? geometry(hints.icon_mask) : std::nullopt;
            if (mask_size) {
                // Only the part of the mask over the icon counts.
                mask = read_pixmap(hints.icon_mask,
                                   {std::min(mask_size->width, size->width),
                                    std::min(mask_size->height, size->height), mask_size->depth});
            }
        }
        const bool failed = gdk_x11_display_error_trap_pop(display_) != 0;
        if (failed || !image || (hints.icon_mask && !mask)) return std::nullopt;
        return running::pixmap_icon(*image, channel_masks(image->depth), mask);
    }

    struct Size {
        uint32_t width;
        uint32_t height;
        uint32_t depth;
    };

    // The size of a window or pixmap; nothing when the server does not say.
    std::optional<Size> geometry(Drawable drawable) {
        ::Window root = 0;
        int x = 0;
        int y = 0;
        unsigned width = 0;
        unsigned height = 0;
        unsigned border = 0;
        unsigned depth = 0;
        if (!XGetGeometry(xdisplay_, drawable, &root, &x, &y, &width, &height, &border, &depth)) {
            return std::nullopt;
        }
        return Size{width, height, depth};
    }

    // The top left width × height of a pixmap; nothing when it cannot be
    // read. Xlib takes the image's layout apart.
    std::optional<running::PixmapImage> read_pixmap(Pixmap pixmap, Size size) {
        XImage* image =
            XGetImage(xdisplay_, pixmap, 0, 0, size.width, size.height, AllPlanes, ZPixmap);
        if (!image) return std::nullopt;
        running::PixmapImage read{size.width, size.height, size.depth, {}};
        read.values.reserve(size_t{size.width} * size.height);
        for (uint32_t y = 0; y < size.height; ++y) {
            for (uint32_t x = 0; x < size.width; ++x) {
                read.values.push_back(XGetPixel(image, static_cast<int>(x), static_cast<int>(y)));
            }
        }
        XDestroyImage(image);
        return read;
    }

    // A pixmap has no visual of its own: its values are read as those of a
    // TrueColor visual of its depth, where the screen has one.
    running::ChannelMasks channel_masks(uint32_t depth) {
        XVisualInfo info{};
        if (depth == 1 || !XMatchVisualInfo(xdisplay_, DefaultScreen(xdisplay_),
                                            static_cast<int>(depth), TrueColor, &info)) {
            return {};
        }
        return {info.red_mask, info.green_mask, info.blue_mask};
    }

    // Reads again what changed: the client list and the active window, and
    // every client that is new or whose properties changed.
    void refresh() {
        if (list_stale_) {
            list_stale_ = false;
            const auto list = read_longs(root_, atom("_NET_CLIENT_LIST"), kMaxClients);
            order_.clear();
            if (list) order_.assign(list->begin(), list->end());
            const auto stacking = read_longs(root_, atom("_NET_CLIENT_LIST_STACKING"), kMaxClients);
            stacking_.clear();
            if (stacking) {
                for (size_t i = 0; i < stacking->size(); ++i) {
                    stacking_[(*stacking)[i]] = static_cast<uint32_t>(i + 1);
                }
            }
            const auto active = read_longs(root_, atom("_NET_ACTIVE_WINDOW"), 1);
            active_ = active && !active->empty() ? (*active)[0] : 0;
            const auto desktop = read_longs(root_, atom("_NET_CURRENT_DESKTOP"), 1);
            current_desktop_ =
                desktop && !desktop->empty() ? std::optional((*desktop)[0]) : std::nullopt;
            std::erase_if(clients_, [&](const auto& entry) {
                return std::find(order_.begin(), order_.end(), entry.first) == order_.end();
            });
            for (Window window : order_) {
                if (clients_.contains(window)) continue;
                select_changes(window, PropertyChangeMask | StructureNotifyMask);
                stale_clients_.insert(window);
            }
        }
        for (Window window : stale_clients_) {
            if (std::find(order_.begin(), order_.end(), window) != order_.end()) {
                Client fresh = read_client(window);
                // A process's parents stay its parents.
                const auto known = clients_.find(window);
                if (known != clients_.end() && known->second.pid == fresh.pid) {
                    fresh.ancestors = std::move(known->second.ancestors);
                } else if (fresh.pid) {
                    fresh.ancestors = ancestors_of(*fresh.pid);
                }
                clients_[window] = std::move(fresh);
            }
            moved_clients_.erase(window);
        }
        stale_clients_.clear();
        for (Window window : moved_clients_) {
            if (const auto found = clients_.find(window); found != clients_.end()) {
                found->second.area = read_area(window);
            }
        }
        moved_clients_.clear();

        std::vector<running::Window> windows;
        for (Window window : order_) {
            const auto found = clients_.find(window);
            if (found == clients_.end()) continue;
            const Client& client = found->second;
            if (client.desktop_or_dock) continue;
            const auto stacked = stacking_.find(window);
            windows.push_back({
                .id = window,
                .app_id = client.wm_class.class_name,
                .instance = client.wm_class.instance,
                .pid = client.pid,
                .ancestors = client.ancestors,
                .active = window == active_,
                .minimised = client.state.hidden || client.iconic,
                .attention = client.state.demands_attention || client.urgent,
                .recency = stacked == stacking_.end() ? 0 : stacked->second,
                .listed = client.app && !client.state.skip_taskbar,
                .area = client.area,
                .fullscreen = client.state.fullscreen,
                .on_current_desktop = !client.desktop || !current_desktop_ ||
                                      *client.desktop == kAllDesktops ||
                                      *client.desktop == *current_desktop_,
            });
        }
        if (sent_ && windows == *sent_) return;
        sent_ = windows;
        changed_(std::move(windows));
    }

    void schedule() { refresh_.schedule(); }

    void on_xevent(const XEvent& event) {
        // A client moved or took another size: read where it is once this
        // turn of the loop, however many moves came.
        if (event.type == ConfigureNotify) {
            if (clients_.contains(event.xconfigure.window)) {
                moved_clients_.insert(event.xconfigure.window);
                schedule();
            }
            return;
        }
        if (event.type != PropertyNotify) return;
        const XPropertyEvent& change = event.xproperty;
        const auto& watched = change.window == root_ ? root_atoms_ : client_atoms_;
        if (std::find(watched.begin(), watched.end(), change.atom) == watched.end()) return;
        if (change.window == root_) {
            list_stale_ = true;
        } else if (clients_.contains(change.window)) {
            stale_clients_.insert(change.window);
        }
        schedule();
    }

    void send_to_root(uint64_t id, Atom type, std::initializer_list<long> values) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = static_cast<Window>(id);
        event.xclient.message_type = type;
        event.xclient.format = 32;
        size_t i = 0;
        for (long value : values) event.xclient.data.l[i++] = value;
        gdk_x11_display_error_trap_push(display_);
        XSendEvent(xdisplay_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask,
                   &event);
        XFlush(xdisplay_);
        gdk_x11_display_error_trap_pop_ignored(display_);
    }

    EventRoutes& routes_;
    GdkDisplay* display_;
    Display* xdisplay_;
    Window root_;
    WindowsChanged changed_;
    running::KnownAtoms known_;
    std::vector<Atom> root_atoms_;
    std::vector<Atom> client_atoms_;

    std::vector<Window> order_;
    std::unordered_map<Window, uint32_t> stacking_;
    std::unordered_map<Window, Client> clients_;
    Window active_ = 0;
    std::optional<unsigned long> current_desktop_;
    bool list_stale_ = false;
    std::unordered_set<Window> stale_clients_;
    std::unordered_set<Window> moved_clients_;
    std::optional<std::vector<running::Window>> sent_;
    base::IdleOnce refresh_{[this] { refresh(); }};
};

}  // namespace

std::unique_ptr<WindowTracker> track_windows(GdkDisplay* display, WindowsChanged changed,
                                             EventRoutes& routes) {
    return std::make_unique<X11Tracker>(display, std::move(changed), routes);
}

}  // namespace platform::x11

// Other applications' windows on X11, from the window manager's client list
// and each client's properties, followed through property changes.

#include "platform/x11/windows.hpp"

#include <gdk/gdkx.h>
// After Xlib, which gdkx.h brings.
#include <X11/Xlib-xcb.h>
#include <X11/Xutil.h>
#include <xcb/xcb.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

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

// The client properties the dock follows, in the order of client_atoms_,
// each one bit of what is to be read again of a client.
enum ClientSlot : unsigned {
    kClass,
    kHints,
    kWmState,
    kNetState,
    kType,
    kPid,
    kDesktop,
    kFrame,
    kClientSlots
};
// Where the window is: its size and its place on the root, read again on
// moves and resizes.
constexpr unsigned kArea = 1u << kClientSlots;
constexpr unsigned kEverything = (kArea << 1) - 1;

// The format and the most 32-bit units read of each client property.
struct PropertyRead {
    uint8_t format;
    uint32_t max_longs;
};
constexpr std::array<PropertyRead, kClientSlots> kClientReads = {{
    {8, 2 * running::kMaxClassLength / 4},
    {32, running::kWmHintsLongs},
    {32, 1},
    {32, kMaxAtoms},
    {32, kMaxAtoms},
    {32, 1},
    {32, 1},
    {32, 4},
}};

// The root properties the dock follows, in the order of root_atoms_. A new
// window manager (another check window) has all of them read again.
enum RootSlot : unsigned { kList, kStacking, kActive, kWmCheck, kCurrentDesktop, kRootSlots };
constexpr unsigned kAllRoot = (1u << kRootSlots) - 1;

// What the dock knows of one client window.
struct Client {
    running::WmClass wm_class;
    std::optional<int> pid;
    running::WindowState state;
    bool urgent = false;
    bool app = true;
    // A desktop or another dock: never one of the windows the dock follows.
    bool desktop_or_dock = false;
    bool iconic = false;
    std::optional<unsigned long> desktop;
    // The window itself on the screen, without its frame.
    std::optional<ui::PixelRect> placed;
    // The frame the window manager put around it: left, right, top, bottom.
    std::array<int, 4> frame{};

    std::optional<ui::PixelRect> area() const {
        if (!placed) return std::nullopt;
        return ui::PixelRect{placed->x - frame[0], placed->y - frame[2],
                             placed->width + frame[0] + frame[1],
                             placed->height + frame[2] + frame[3]};
    }
};

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};

// A property as the server gave it; empty when the window lacks it or has
// gone. Format-32 items come widened to unsigned long, as the parsers take
// them.
class Property {
  public:
    Property(xcb_connection_t* connection, xcb_get_property_cookie_t cookie) {
        xcb_generic_error_t* error = nullptr;
        reply_.reset(xcb_get_property_reply(connection, cookie, &error));
        // A window that went away: its error is the reply's, never the
        // toolkit's.
        std::free(error);
    }

    std::optional<std::vector<unsigned long>> longs() const {
        const auto data = of_format(32);
        if (!data) return std::nullopt;
        std::vector<unsigned long> items(data->size() / 4);
        for (size_t i = 0; i < items.size(); ++i) {
            uint32_t item = 0;
            std::memcpy(&item, data->data() + 4 * i, 4);
            items[i] = item;
        }
        return items;
    }

    std::optional<std::span<const char>> bytes() const { return of_format(8); }

  private:
    std::optional<std::span<const char>> of_format(uint8_t format) const {
        if (!reply_ || reply_->format != format) return std::nullopt;
        // No more than the reply holds, whatever its count says.
        const size_t length = std::min<size_t>(xcb_get_property_value_length(reply_.get()),
                                               size_t{reply_->length} * 4);
        return std::span(static_cast<const char*>(xcb_get_property_value(reply_.get())), length);
    }

    std::unique_ptr<xcb_get_property_reply_t, FreeReply> reply_;
};

// The requests of one client sent together, whose replies are taken later.
struct ClientRequests {
    Window window = 0;
    unsigned slots = 0;
    std::optional<xcb_void_cookie_t> selected;
    std::array<xcb_get_property_cookie_t, kClientSlots> properties{};
    xcb_get_geometry_cookie_t geometry{};
    xcb_translate_coordinates_cookie_t position{};
};

class X11Tracker : public WindowTracker {
  public:
    X11Tracker(GdkDisplay* display, WindowsChanged changed, EventRoutes& routes)
        : routes_(routes),
          display_(display),
          xdisplay_(GDK_DISPLAY_XDISPLAY(display)),
          xcb_(XGetXCBConnection(xdisplay_)),
          root_(DefaultRootWindow(xdisplay_)),
          changed_(std::move(changed)) {
        name_atoms();
        select_own(root_, PropertyChangeMask);
        routes_.listen(this, [this](const XEvent& event) { on_xevent(event); });
        root_stale_ = kAllRoot;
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

    void close(uint64_t id, uint32_t time) override {
        send_to_root(id, atom("_NET_CLOSE_WINDOW"), {static_cast<long>(time), kSourcePager});
    }

    void report_now() override {
        if (!refresh_.pending()) return;
        refresh_.cancel();
        refresh();
    }

    // Asked for when a menu lists the window, not followed: titles change
    // far more often than anything else the dock follows.
    std::optional<std::string> title(uint64_t id) override {
        const auto window = static_cast<Window>(id);
        constexpr long kLongs = kMaxTitleBytes / 4;
        auto text = read<char>(window, atom("_NET_WM_NAME"), 8, kLongs);
        if (!text || text->empty()) text = read<char>(window, atom("WM_NAME"), 8, kLongs);
        if (!text) return std::nullopt;
        return shown_title(std::string_view(text->data(), text->size()));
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

    // Adds changes to what this connection hears of one of the toolkit's
    // own windows (GDK selects on the root and on the dock's window),
    // keeping what the toolkit selected there.
    void select_own(Window window, long changes) {
        gdk_x11_display_error_trap_push(display_);
        XWindowAttributes attributes{};
        long mask = 0;
        if (XGetWindowAttributes(xdisplay_, window, &attributes)) mask = attributes.your_event_mask;
        XSelectInput(xdisplay_, window, mask | changes);
        gdk_x11_display_error_trap_pop_ignored(display_);
    }

    // Hears property changes, moves and resizes of a client. Another
    // program's window has nothing selected by this connection, so the mask
    // is set without asking; its error, should the window be gone, is
    // checked with the replies. Nothing to check for the toolkit's own.
    std::optional<xcb_void_cookie_t> select_changes(Window window) {
        if (gdk_x11_window_lookup_for_display(display_, window)) {
            select_own(window, PropertyChangeMask | StructureNotifyMask);
            return std::nullopt;
        }
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        return xcb_change_window_attributes_checked(xcb_, window, XCB_CW_EVENT_MASK, &mask);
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

    xcb_get_property_cookie_t ask(Window window, Atom property, uint32_t max_longs) {
        return xcb_get_property(xcb_, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, max_longs);
    }

    // Sends the requests for what slots name of a client, without waiting.
    ClientRequests ask_client(Window window, unsigned slots,
                              std::optional<xcb_void_cookie_t> selected = std::nullopt) {
        ClientRequests asked{.window = window, .slots = slots, .selected = selected};
        for (unsigned slot = 0; slot < kClientSlots; ++slot) {
            if (slots & (1u << slot)) {
                asked.properties[slot] =
                    ask(window, client_atoms_[slot], kClientReads[slot].max_longs);
            }
        }
        if (slots & kArea) {
            asked.geometry = xcb_get_geometry(xcb_, window);
            asked.position = xcb_translate_coordinates(xcb_, window, root_, 0, 0);
        }
        return asked;
    }

    // Takes the replies of ask_client into what the dock knows of the
    // client; what the window lacks, or what could not be read of a window
    // that went away, is as for a window without it.
    void take_client(ClientRequests& asked, Client& client) {
        for (unsigned slot = 0; slot < kClientSlots; ++slot) {
            if (asked.slots & (1u << slot)) {
                take_property(static_cast<ClientSlot>(slot), Property(xcb_, asked.properties[slot]),
                              client);
            }
        }
        if (asked.slots & kArea) client.placed = take_placed(asked);
        if (asked.selected) std::free(xcb_request_check(xcb_, *asked.selected));
    }

    // Throws away the replies of a client that is no longer listed.
    void drop_client(const ClientRequests& asked) {
        for (unsigned slot = 0; slot < kClientSlots; ++slot) {
            if (asked.slots & (1u << slot)) {
                xcb_discard_reply(xcb_, asked.properties[slot].sequence);
            }
        }
        if (asked.slots & kArea) {
            xcb_discard_reply(xcb_, asked.geometry.sequence);
            xcb_discard_reply(xcb_, asked.position.sequence);
        }
        if (asked.selected) std::free(xcb_request_check(xcb_, *asked.selected));
    }

    void take_property(ClientSlot slot, const Property& property, Client& client) {
        if (slot == kClass) {
            const auto bytes = property.bytes();
            client.wm_class = bytes ? running::parse_wm_class(*bytes) : running::WmClass{};
            return;
        }
        const auto longs = property.longs();
        const bool one = longs && !longs->empty();
        switch (slot) {
            case kPid:
                client.pid.reset();
                if (one && (*longs)[0] > 0 && (*longs)[0] <= 0x7fffffffUL) {
                    client.pid = static_cast<int>((*longs)[0]);
                }
                break;
            case kNetState:
                client.state =
                    longs ? running::parse_state(*longs, known_) : running::WindowState{};
                break;
            case kHints:
                client.urgent = longs && running::parse_wm_hints(*longs).urgent;
                break;
            case kWmState:
                client.iconic = one && (*longs)[0] == kIconicState;
                break;
            case kType:
                client.app = !longs || running::is_app_window_type(*longs, known_);
                client.desktop_or_dock = longs && running::is_desktop_or_dock(*longs, known_);
                break;
            case kDesktop:
                client.desktop = one ? std::optional((*longs)[0]) : std::nullopt;
                break;
            case kFrame:
                client.frame = {};
                if (longs && longs->size() == 4) {
                    // Frames are a few pixels wide; other values are not believed.
                    constexpr unsigned long kMaxFrame = 1024;
                    for (size_t i = 0; i < 4; ++i) {
                        client.frame[i] =
                            (*longs)[i] <= kMaxFrame ? static_cast<int>((*longs)[i]) : 0;
                    }
                }
                break;
            case kClass:
            case kClientSlots:
                break;
        }
    }

    // Where the window is on the screen: its size, and where its origin is
    // on the root.
    std::optional<ui::PixelRect> take_placed(const ClientRequests& asked) {
        xcb_generic_error_t* error = nullptr;
        std::unique_ptr<xcb_get_geometry_reply_t, FreeReply> size(
            xcb_get_geometry_reply(xcb_, asked.geometry, &error));
        std::free(error);
        error = nullptr;
        std::unique_ptr<xcb_translate_coordinates_reply_t, FreeReply> position(
            xcb_translate_coordinates_reply(xcb_, asked.position, &error));
        std::free(error);
        if (!size || !position || !position->same_screen) return std::nullopt;
        return ui::PixelRect{position->dst_x, position->dst_y, size->width, size->height};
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

    // The first item of a format-32 property, if it has one.
    static std::optional<unsigned long> first(const Property& property) {
        const auto longs = property.longs();
        if (!longs || longs->empty()) return std::nullopt;
        return (*longs)[0];
    }

    // Reads again what changed, each request of a batch sent before any
    // reply is waited for: the root properties that changed and the
    // properties of clients that changed, then everything of the clients
    // the new list brought.
    void refresh() {
        const unsigned root = std::exchange(root_stale_, 0);
        std::array<std::optional<xcb_get_property_cookie_t>, kRootSlots> asked_root;
        for (const auto& [slot, max_longs] :
             {std::pair{kList, kMaxClients}, std::pair{kStacking, kMaxClients},
              std::pair{kActive, 1L}, std::pair{kCurrentDesktop, 1L}}) {
            if (root & (1u << slot)) {
                asked_root[slot] = ask(root_, root_atoms_[slot], static_cast<uint32_t>(max_longs));
            }
        }
        std::vector<ClientRequests> asked_known;
        asked_known.reserve(stale_.size());
        for (const auto& [window, slots] : stale_) asked_known.push_back(ask_client(window, slots));
        stale_.clear();

        std::vector<ClientRequests> asked_new;
        bool clients_gone = false;
        if (asked_root[kList]) {
            const auto list = Property(xcb_, *asked_root[kList]).longs();
            order_.clear();
            if (list) order_.assign(list->begin(), list->end());
            const std::unordered_set<Window> listed(order_.begin(), order_.end());
            clients_gone = std::erase_if(clients_, [&](const auto& entry) {
                               return !listed.contains(entry.first);
                           }) > 0;
            std::unordered_set<Window> added;
            for (Window window : order_) {
                if (clients_.contains(window) || !added.insert(window).second) continue;
                asked_new.push_back(ask_client(window, kEverything, select_changes(window)));
            }
        }
        if (asked_root[kStacking]) {
            const auto stacking = Property(xcb_, *asked_root[kStacking]).longs();
            stacking_.clear();
            if (stacking) {
                for (size_t i = 0; i < stacking->size(); ++i) {
                    stacking_[(*stacking)[i]] = static_cast<uint32_t>(i + 1);
                }
            }
        }
        if (asked_root[kActive]) active_ = first(Property(xcb_, *asked_root[kActive])).value_or(0);
        if (asked_root[kCurrentDesktop]) {
            current_desktop_ = first(Property(xcb_, *asked_root[kCurrentDesktop]));
        }

        for (ClientRequests& asked : asked_known) {
            const auto found = clients_.find(asked.window);
            if (found == clients_.end()) {
                drop_client(asked);
            } else {
                take_client(asked, found->second);
            }
        }
        for (ClientRequests& asked : asked_new) take_client(asked, clients_[asked.window]);
        if (!asked_new.empty() || clients_gone ||
            std::ranges::any_of(asked_known,
                                [](const auto& a) { return a.slots & (1u << kPid); })) {
            keep_ancestors();
        }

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
                .ancestors = ancestors(client.pid),
                .active = window == active_,
                .minimised = client.state.hidden || client.iconic,
                .attention = client.state.demands_attention || client.urgent,
                .recency = stacked == stacking_.end() ? 0 : stacked->second,
                .listed = client.app && !client.state.skip_taskbar,
                .area = client.area(),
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

    std::vector<int> ancestors(std::optional<int> pid) const {
        const auto found = pid ? ancestors_.find(*pid) : ancestors_.end();
        return found == ancestors_.end() ? std::vector<int>{} : found->second;
    }

    // The parents of each client's process, read once per process (a
    // process's parents stay its parents), kept while a client shows it.
    void keep_ancestors() {
        std::unordered_set<int> shown;
        for (const auto& [window, client] : clients_) {
            if (!client.pid) continue;
            shown.insert(*client.pid);
            if (!ancestors_.contains(*client.pid)) {
                ancestors_.emplace(*client.pid, ancestors_of(*client.pid));
            }
        }
        std::erase_if(ancestors_, [&](const auto& entry) { return !shown.contains(entry.first); });
    }

    void schedule() { refresh_.schedule(); }

    void on_xevent(const XEvent& event) {
        // A client moved or took another size: read where it is once this
        // turn of the loop, however many moves came.
        if (event.type == ConfigureNotify) {
            if (clients_.contains(event.xconfigure.window)) {
                stale_[event.xconfigure.window] |= kArea;
                schedule();
            }
            return;
        }
        if (event.type != PropertyNotify) return;
        // Only the property that changed is read again; titles and the
        // other properties the dock does not show are let go here.
        const XPropertyEvent& change = event.xproperty;
        if (change.window == root_) {
            const auto slot = std::ranges::find(root_atoms_, change.atom) - root_atoms_.begin();
            if (slot == kRootSlots) return;
            root_stale_ |= slot == kWmCheck ? kAllRoot : 1u << slot;
        } else {
            const auto slot = std::ranges::find(client_atoms_, change.atom) - client_atoms_.begin();
            if (slot == kClientSlots || !clients_.contains(change.window)) return;
            stale_[change.window] |= 1u << slot;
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
    xcb_connection_t* xcb_;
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
    // What to read again: root properties, and of each client its
    // properties and area, one bit each.
    unsigned root_stale_ = 0;
    std::unordered_map<Window, unsigned> stale_;
    std::unordered_map<int, std::vector<int>> ancestors_;
    std::optional<std::vector<running::Window>> sent_;
    base::IdleOnce refresh_{[this] { refresh(); }};
};

}  // namespace

std::unique_ptr<WindowTracker> track_windows(GdkDisplay* display, WindowsChanged changed,
                                             EventRoutes& routes) {
    return std::make_unique<X11Tracker>(display, std::move(changed), routes);
}

}  // namespace platform::x11

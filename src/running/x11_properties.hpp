#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ui/image.hpp"

// The X11 window properties the dock reads from other programs' windows,
// taken apart without the window system: outside input, so every length is
// checked and every size bounded. Format-32 data is given as Xlib returns
// it, one unsigned long per item.
namespace running {

// The longest WM_CLASS part kept; longer ones are cut.
inline constexpr size_t kMaxClassLength = 256;

struct WmClass {
    std::string instance;
    std::string class_name;
    friend bool operator==(const WmClass&, const WmClass&) = default;
};

// WM_CLASS: the instance and the class, each ended by a NUL; a missing
// class or a missing final NUL leaves what is there, parts cut to
// kMaxClassLength bytes.
WmClass parse_wm_class(std::span<const char> data);

// An icon as 32-bit ARGB pixels, not premultiplied, rows top to bottom.
struct IconPixels {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint32_t> argb;
    friend bool operator==(const IconPixels&, const IconPixels&) = default;
};

// The largest edge of an icon taken from _NET_WM_ICON.
inline constexpr uint32_t kMaxIconEdge = 1024;

// _NET_WM_ICON: blocks of width, height and width × height pixels. The
// block whose larger edge is the smallest at or above size, else the
// largest below it; blocks that are empty, larger than kMaxIconEdge or cut
// short are skipped, and a cut-short block ends the list.
std::optional<IconPixels> best_icon(std::span<const unsigned long> data, uint32_t size);

// The icon as the dock draws images: RGBA bytes.
ui::Pixels rgba_pixels(const IconPixels& icon);

// WM_HINTS: flags, input, initial state, icon pixmap, icon window, icon x
// and y, icon mask, window group (ICCCM).
inline constexpr long kWmHintsLongs = 9;

// What the dock takes from WM_HINTS; a pixmap or mask of 0 is none.
struct WmHints {
    bool urgent = false;
    unsigned long icon_pixmap = 0;
    unsigned long icon_mask = 0;
    friend bool operator==(const WmHints&, const WmHints&) = default;
};

// WM_HINTS as far as it goes: a field whose flag is clear, or that the data
// stops short of, is left out.
WmHints parse_wm_hints(std::span<const unsigned long> data);

// The largest edge of an icon pixmap the dock reads from WM_HINTS.
inline constexpr uint32_t kMaxPixmapEdge = 512;

// A pixmap's pixels as the window system gives them: one value per pixel,
// rows top to bottom.
struct PixmapImage {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 0;
    std::vector<unsigned long> values;
};

// Where a pixel value of a colour pixmap holds red, green and blue: the
// channel masks of a TrueColor visual of its depth.
struct ChannelMasks {
    unsigned long red = 0;
    unsigned long green = 0;
    unsigned long blue = 0;
};

// The WM_HINTS icon as the dock draws images. A bitmap (depth 1) is black
// where its bits are set and white elsewhere, as window managers show it;
// a deeper pixmap takes its colours through the masks and is opaque. With a
// mask, pixels whose mask value is 0, or that the mask does not reach, are
// transparent. Nothing for an image that is empty, has an edge above
// kMaxPixmapEdge or values that do not fill it, nor for a deeper pixmap
// without three masks.
std::optional<ui::Pixels> pixmap_icon(const PixmapImage& image, const ChannelMasks& masks,
                                      const std::optional<PixmapImage>& mask);

// The atoms of _NET_WM_STATE and _NET_WM_WINDOW_TYPE the dock acts on, as
// the display names them; 0 for one the display has not named.
struct KnownAtoms {
    unsigned long hidden = 0;
    unsigned long demands_attention = 0;
    unsigned long skip_taskbar = 0;
    unsigned long fullscreen = 0;
    // Window types of applications: normal and dialog.
    std::vector<unsigned long> app_types;
    // Window types that are not applications: desktop, dock, toolbar, menu,
    // utility, splash, dropdown and popup menus, tooltip, notification,
    // combo, drag and drop.
    std::vector<unsigned long> not_app_types;
    // Desktop and dock windows: neither an application's nor in its way.
    std::vector<unsigned long> desktop_or_dock;
};

struct WindowState {
    bool hidden = false;
    bool demands_attention = false;
    bool skip_taskbar = false;
    bool fullscreen = false;
    friend bool operator==(const WindowState&, const WindowState&) = default;
};

// _NET_WM_STATE: the flags whose atoms the list holds; unknown atoms are
// ignored.
WindowState parse_state(std::span<const unsigned long> atoms, const KnownAtoms& known);

// _NET_WM_WINDOW_TYPE: whether the window is one an application shows as
// its own. The list is in order of preference: the first type in either of
// known's lists decides; an empty list, or one of types the dock does not
// know, is an application's.
bool is_app_window_type(std::span<const unsigned long> types, const KnownAtoms& known);

// _NET_WM_WINDOW_TYPE: whether the first type the dock knows is desktop or
// dock.
bool is_desktop_or_dock(std::span<const unsigned long> types, const KnownAtoms& known);

}  // namespace running

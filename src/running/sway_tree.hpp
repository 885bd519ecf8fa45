#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "running/window.hpp"

// sway's layout tree, as its IPC's GET_TREE reply gives it, taken apart
// without the window system: outside input, so nesting, counts, lengths and
// numbers are bounded, and whatever has the wrong type is passed over.
namespace running {

// The deepest container of the tree looked at (the root is 0, outputs 1,
// workspaces 2); deeper ones are passed over with what they hold.
inline constexpr size_t kMaxSwayTreeDepth = 64;
// The deepest nesting of JSON arrays and objects read; deeper text is not
// read at all. Each level of the tree takes two (the container and its list
// of children).
inline constexpr size_t kMaxSwayJsonNesting = 4 * kMaxSwayTreeDepth;
// The most windows taken from one tree; the rest are left out.
inline constexpr size_t kMaxSwayWindows = 4096;
// The longest app id or instance kept, in bytes; longer ones are cut at a
// character boundary.
inline constexpr size_t kMaxSwayText = 256;
// The largest coordinate or size of a window's area kept. A window further
// out has no area, so that sums of coordinates and sizes cannot overflow.
inline constexpr int kMaxSwayCoordinate = 1 << 24;

// The windows (views) of a GET_TREE reply: each container of type "con" or
// "floating_con" without children that shows a client's window (it has a
// "pid", an "app_id" or an X11 "window"), by increasing container id, which
// is the order sway made them in. Each has its container id, its app id
// (Xwayland: its class), its instance (Xwayland), its process, whether it
// has the focus, its area ("rect", in layout coordinates, with the title
// bar above it, which "deco_rect" gives the height of), whether it is
// fullscreen and whether it is visible. sway has no minimised windows;
// every view is listed. Bytes that are not UTF-8 (sway passes on what
// clients give it: an X11 title in Latin-1, a class cut inside a character)
// stand replaced by U+FFFD. Nothing when the text is not a JSON object, or
// is nested deeper than kMaxSwayJsonNesting.
std::optional<std::vector<Window>> parse_sway_tree(std::string_view json);

// The "change" of an event of sway's IPC (of a window event: "new",
// "close", "focus", "title", "move"...), read without the rest of the
// event: the value of the top-level object's first member, which sway
// names "change". Nothing when the text does not start so, or the value is
// not a string without escapes; a view into json otherwise.
std::optional<std::string_view> sway_event_change(std::string_view json);

}  // namespace running

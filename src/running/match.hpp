#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/item.hpp"
#include "running/window.hpp"

namespace running {

// A process the dock started for one of its items.
struct Started {
    int pid;
    catalogue::ItemId item;
    friend bool operator==(const Started&, const Started&) = default;
};

// Whether a program name is a launcher of other programs that says nothing
// about the app it runs (env, sh, flatpak, python3, ...).
bool is_wrapper(std::string_view program);

// The parent's process id in the text of /proc/<pid>/stat; nothing when the
// text is not such.
std::optional<int> parent_in_stat(std::string_view stat);

// The item a window belongs to: the item the dock started the window's
// process for, or the nearest of its parents (a terminal started to run an
// app shows that app, whatever its class says); else the first item whose
// desktop file ID without ".desktop", StartupWMClass, or program name (when
// that is not a wrapper) equals the window's app id or instance, ignoring
// ASCII case. Nothing when none does.
const catalogue::DockItem* owning_item(const Window& window,
                                       std::span<const catalogue::DockItem> items,
                                       std::span<const Started> started);

// The apps of the windows that belong to none of the items, each once, in
// the order their first window comes: a window's app id, or its instance
// where it has no app id; windows with neither are passed over. Apps whose
// ids differ only in ASCII case are one app, named as its first window
// names it.
std::vector<std::string> unowned_apps(std::span<const Window> windows,
                                      std::span<const catalogue::DockItem> items,
                                      std::span<const Started> started);

}  // namespace running

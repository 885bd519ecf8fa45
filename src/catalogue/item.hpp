#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ui/image.hpp"

namespace catalogue {

// Who an item is, whatever its place in the row, so that a reload or a new
// order finds it again: a configured item is its desktop file ID, else its
// command line; a running app shown without an item of its own is "app:"
// and its app id in lower case. occurrence tells equal keys apart, counted
// from 0 in the order the items come.
struct ItemId {
    std::string key;
    uint32_t occurrence = 0;
    friend bool operator==(const ItemId&, const ItemId&) = default;
};

// Something more an application offers to do, from its desktop entry's
// "[Desktop Action <id>]" groups: a new private window, a new document...
struct DesktopAction {
    std::string id;
    std::string name;  // shown in the item's menu
    std::string exec;  // field codes already removed
    friend bool operator==(const DesktopAction&, const DesktopAction&) = default;
};

// One resolved application of the dock, made once at start-up and never
// changed afterwards.
struct DockItem {
    std::string name;  // display name, shown in the hover label
    std::string exec;  // command line that a press starts
    ui::IconImage icon;
    // The icon file the look-up chose, as --check reports it; icon may be
    // drawn from a larger copy of it. Nothing for a generated icon.
    std::optional<std::string> icon_file = std::nullopt;
    // Who the item is, for telling its windows and processes apart: the
    // desktop file ID it came from (see desktop_file_id; nothing for an
    // entry that gives exec alone), the entry's StartupWMClass when it has
    // one, and the program its command line runs, without directories
    // (empty when the command line has no word).
    std::optional<std::string> desktop_id = std::nullopt;
    std::optional<std::string> startup_wm_class = std::nullopt;
    std::string program = {};
    // The desktop entry asks for its command line to run in a terminal.
    bool terminal = false;
    // The desktop entry says its app ends a startup notification itself
    // (StartupNotify=true).
    bool startup_notify = false;
    // What the desktop entry offers besides starting the app, in its order.
    std::vector<DesktopAction> actions = {};
    // Given by the dock's state to every item it shows (see ItemId); a
    // running app's item comes with its key.
    ItemId id = {};
};

}  // namespace catalogue

#pragma once

#include <optional>
#include <string>

#include "ui/image.hpp"

// One resolved application of the dock, made once at start-up and never
// changed afterwards.
struct DockItem {
    std::string name;  // display name, shown in the hover label
    std::string exec;  // command line that a press starts
    ui::IconImage icon;
    // The icon file the look-up chose, as --check reports it; icon may be
    // drawn from a larger copy of it. Nothing for a generated icon.
    std::optional<std::string> icon_file = std::nullopt;
};

#pragma once

#include <string>

#include "ui/image.hpp"

// One resolved application of the dock, made once at start-up and never
// changed afterwards.
struct DockItem {
    std::string name;  // display name, shown in the hover label
    std::string exec;  // command line that a press starts
    ui::IconImage icon;
};

#pragma once

#include <string>
#include <vector>

#include "catalogue/item.hpp"
#include "config/config.hpp"

// What --check prints: the configuration file used (or the built-in one)
// and each item's name, command line and icon file ("placeholder" for a
// generated icon); a last line when the items make a window too large for
// any display.
std::string check_report(const LoadedConfig& loaded, const std::vector<DockItem>& items,
                         bool window_possible);

// --check: the configuration and its items as start-up would make them, and
// the exit status: 0 when the file (if any) was used and gives a dock.
struct CheckResult {
    std::string report;
    int status;
};
CheckResult check();

#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/item.hpp"
#include "config/config.hpp"

namespace app {

// What --check prints: the configuration file used (or the built-in one),
// each key of it that the dock does not read, with its line and the known
// key it may be a misspelling of, each item's name, command line and icon
// file ("placeholder" for a generated icon; for the items listed in
// undecodable, by index, a note that the file cannot be decoded and the
// placeholder is shown) and, for one that asks for a terminal, the
// terminal's words before its command line (terminal; none found when
// nothing), each entry left out with the reason, how many entries (beyond)
// come after the most items any monitor shows and are not looked at, and
// last, where there are items, "window: " and window, when it is not empty.
std::string check_report(const config::LoadedConfig& loaded,
                         const std::vector<catalogue::DockItem>& items, const std::string& window,
                         const std::vector<std::pair<size_t, std::string>>& left_out = {},
                         const std::optional<std::string>& terminal = std::nullopt,
                         const std::vector<size_t>& undecodable = {}, size_t beyond = 0);

// --check: the configuration and its items as start-up would make them, and
// the exit status: 0 when the file (if any) was used and gives a dock.
struct CheckResult {
    std::string report;
    int status;
};
// The configuration comes from the given file, else from the search.
CheckResult check(const std::optional<std::string>& config_file);

}  // namespace app

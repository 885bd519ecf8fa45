#pragma once

#include <optional>
#include <string>

namespace app {

// Runs the dock on the display of the environment until its window is
// closed or a signal ends it; the exit status. The configuration comes from
// config_file (an absolute path) when given, else from the search.
int run_dock(const std::optional<std::string>& config_file);

}  // namespace app

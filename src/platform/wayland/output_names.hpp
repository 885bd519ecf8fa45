#pragma once

#include <gdk/gdk.h>

#include <string>
#include <vector>

namespace platform::wayland {

// The outputs' connector names (such as "HDMI-A-1") in GDK's order of
// monitors; empty when the compositor does not say them for every monitor.
std::vector<std::string> connector_names(GdkDisplay* display);

}  // namespace platform::wayland

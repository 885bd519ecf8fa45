#pragma once

#include <gdk/gdk.h>

#include <string>
#include <vector>

#include "ui/screen.hpp"

namespace platform {

// The display's monitors in GDK's order, named by connector_names where it
// names each of them, else by GDK's model.
std::vector<ui::Monitor> monitors_of(GdkDisplay* display,
                                     const std::vector<std::string>& connector_names);

}  // namespace platform

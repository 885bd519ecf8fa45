/*
 * Picks a monitor by exact name, then by the primary flag, leaving the index empty when there is
 * nothing to choose between.
 */
#include "ui/screen.hpp"

namespace ui {

MonitorChoice choose_monitor(const std::vector<Monitor>& monitors,
                             const std::optional<std::string>& output) {
    MonitorChoice choice;
    if (output) {
        for (size_t i = 0; i < monitors.size(); ++i) {
            if (monitors[i].name == *output) {
                choice.index = i;
                return choice;
            }
        }
        choice.unknown_output = true;
    }
    // An unknown output also gets here, so its flag can accompany a chosen index.
    if (monitors.size() < 2) return choice;
    choice.index = 0;
    for (size_t i = 0; i < monitors.size(); ++i) {
        if (monitors[i].primary) {
            choice.index = i;
            break;
        }
    }
    return choice;
}

}  // namespace ui

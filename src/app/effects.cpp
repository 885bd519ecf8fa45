#include "app/effects.hpp"

#include "base/diag.hpp"
#include "catalogue/desktop.hpp"

namespace {

struct Runner {
    const dock::DockState& state;
    Launcher& launcher;
    running::WindowRequests* windows;
    int64_t now_ms;
    std::vector<dock::DockMessage>& heard;

    void operator()(const dock::Launch& launch) const {
        if (launch.item >= state.items.size()) return;
        const DockItem& item = state.items[launch.item];
        std::string command_line = item.exec;
        if (item.terminal) {
            const auto terminal = terminal_prefix();
            if (!terminal) {
                diag("no terminal found to run " + item.name);
                return;
            }
            command_line = *terminal + " " + command_line;
        }
        if (const auto pid = launcher.launch({command_line, app_id(item), item.name})) {
            heard.push_back(dock::Launched{launch.item, *pid, now_ms});
        }
    }

    void operator()(const dock::Activate& activate) const {
        if (windows) windows->activate(activate.window, activate.time);
    }

    void operator()(const dock::Minimise& minimise) const {
        if (windows) windows->minimise(minimise.window);
    }
};

}  // namespace

std::vector<dock::DockMessage> carry_out(const dock::Effects& effects, const dock::DockState& state,
                                         Launcher& launcher, running::WindowRequests* windows,
                                         int64_t now_ms) {
    std::vector<dock::DockMessage> heard;
    for (const dock::Effect& effect : effects) {
        std::visit(Runner{state, launcher, windows, now_ms, heard}, effect);
    }
    return heard;
}

#include "app/effects.hpp"

#include "base/diag.hpp"
#include "catalogue/desktop.hpp"

namespace {

struct Runner {
    const dock::DockState& state;
    Launcher& launcher;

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
        launcher.launch({command_line, app_id(item), item.name});
    }
};

}  // namespace

void carry_out(const dock::Effects& effects, const dock::DockState& state, Launcher& launcher) {
    for (const dock::Effect& effect : effects) std::visit(Runner{state, launcher}, effect);
}

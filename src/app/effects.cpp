#include "app/effects.hpp"

#include "catalogue/desktop.hpp"

namespace {

struct Runner {
    const dock::DockState& state;
    Launcher& launcher;

    void operator()(const dock::Launch& launch) const {
        if (launch.item >= state.items.size()) return;
        const DockItem& item = state.items[launch.item];
        launcher.launch({item.exec, app_id(item), item.name});
    }
};

}  // namespace

void carry_out(const dock::Effects& effects, const dock::DockState& state, Launcher& launcher) {
    for (const dock::Effect& effect : effects) std::visit(Runner{state, launcher}, effect);
}

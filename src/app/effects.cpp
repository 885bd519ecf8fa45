#include "app/effects.hpp"

#include "system/launch.hpp"

namespace {

struct Runner {
    const dock::DockState& state;

    void operator()(const dock::Launch& launch) const {
        if (launch.item < state.items.size()) ::launch(state.items[launch.item].exec);
    }
};

}  // namespace

void carry_out(const dock::Effects& effects, const dock::DockState& state) {
    for (const dock::Effect& effect : effects) std::visit(Runner{state}, effect);
}

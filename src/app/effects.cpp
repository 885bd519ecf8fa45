/*
 * Turns the effects a dock update asked for into calls on the launcher, the window requests, the
 * startup notifier and the timer that Carriers hands in. carry_out visits the effects in order
 * with a Runner, which looks launched items up in the given state and appends what the update is
 * to hear to one list. A carrier left null makes its effects do nothing, while the launcher is a
 * reference and has to be there.
 */
#include "app/effects.hpp"

#include "base/diag.hpp"
#include "catalogue/desktop.hpp"

namespace app {

namespace {

struct Runner {
    const dock::DockState& state;
    const Carriers& carriers;
    std::vector<dock::DockMessage>& heard;

    void operator()(const dock::Launch& launch) const {
        const catalogue::DockItem* found = dock::find_item(state, launch.item);
        if (!found) return;
        const catalogue::DockItem& item = *found;
        // An action index past the end starts nothing: with two actions, 0 and 1 go on and 2
        // returns here.
        if (launch.action && *launch.action >= item.actions.size()) return;
        std::string command_line = launch.action ? item.actions[*launch.action].exec : item.exec;
        // A running app shown without an entry of its own has nothing to start.
        if (command_line.empty()) return;
        if (item.terminal) {
            const auto terminal = sys::terminal_prefix();
            if (!terminal) {
                base::diag("no terminal found to run " + item.name);
                return;
            }
            command_line = *terminal + " " + command_line;
        }
        // Begun before the launch, since the notice's environment has to be in the request.
        // command_line already carries any terminal prefix here, so the notifier is given the same
        // line that is launched.
        std::optional<StartupNotice> notice;
        if (state.running_apps && item.startup_notify && carriers.startup) {
            notice = carriers.startup->begin(item.name, command_line, launch.time);
        }
        sys::LaunchRequest request{command_line, catalogue::app_id(item), item.name};
        if (notice) request.environment = notice->environment;
        const auto pid = carriers.launcher.launch(request);
        if (pid) {
            heard.push_back(dock::Launched{launch.item, *pid, carriers.now_ms,
                                           notice ? std::optional(notice->id) : std::nullopt});
        } else if (notice) {
            // No process was started that could complete the notification, so it is ended here,
            // and heard gets no Launched.
            carriers.startup->end(notice->id);
        }
    }

    void operator()(const dock::Activate& activate) const {
        if (carriers.windows) carriers.windows->activate(activate.window, activate.time);
    }

    void operator()(const dock::Minimise& minimise) const {
        if (carriers.windows) carriers.windows->minimise(minimise.window);
    }

    void operator()(const dock::EndStartup& end) const {
        if (carriers.startup) carriers.startup->end(end.id);
    }

    void operator()(const dock::StartTimer& start) const {
        if (carriers.timer) carriers.timer->start(start.ms);
    }

    void operator()(const dock::StopTimer&) const {
        if (carriers.timer) carriers.timer->stop();
    }

    // Moving, keeping and removing items and the item menu are not carried
    // out here.
    void operator()(const dock::MoveItem&) const {}
    void operator()(const dock::KeepItem&) const {}
    void operator()(const dock::RemoveItem&) const {}
    void operator()(const dock::OpenMenu&) const {}
};

}  // namespace

std::vector<dock::DockMessage> carry_out(const dock::Effects& effects, const dock::DockState& state,
                                         const Carriers& carriers) {
    std::vector<dock::DockMessage> heard;
    // Each Runner holds only references, so all of them append to the same heard, in the order of
    // the effects.
    for (const dock::Effect& effect : effects) std::visit(Runner{state, carriers, heard}, effect);
    return heard;
}

}  // namespace app

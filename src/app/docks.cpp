/*
 * Runs one dock, or one for each monitor, from a single model of configuration, items and
 * monitors. Each dock has its own program, window and timer, while the process launcher and the
 * window trackers are shared: a launch or an exit reaches the other docks too, and a tracker lives
 * only while some dock listens to it. Monitor changes end in follow_monitors, which hides docks
 * whose monitor went and reuses them for monitors that come. reload updates the docks in place, or
 * makes them anew when the configuration switches between one dock and one on every monitor.
 */
#include "app/docks.hpp"

#include <glib.h>

#include <algorithm>
#include <optional>
#include <utility>

#include "base/diag.hpp"

namespace app {

namespace {

// The timer of a dock that hides, on the main loop.
class MainLoopTimer : public Timer {
  public:
    MainLoopTimer() = default;
    ~MainLoopTimer() override { stop(); }
    MainLoopTimer(const MainLoopTimer&) = delete;
    MainLoopTimer& operator=(const MainLoopTimer&) = delete;

    void start(int ms) override {
        // At most one source is pending: starting again drops the earlier one, and the time counts
        // from the latest start.
        stop();
        source_ = g_timeout_add(
            static_cast<guint>(ms),
            [](gpointer data) -> gboolean {
                auto& self = *static_cast<MainLoopTimer*>(data);
                // Cleared before fired runs, because the return value already removes this source:
                // a stop inside fired must not remove it a second time, and the id set by a start
                // inside fired must not be wiped afterwards.
                self.source_ = 0;
                self.fired();
                return G_SOURCE_REMOVE;
            },
            this);
    }

    void stop() override {
        if (source_) g_source_remove(source_);
        source_ = 0;
    }

  private:
    guint source_ = 0;
};

// Each dock's launcher: the shared one starts the processes, and every
// dock hears of each one's end.
class DockLauncher : public sys::Launcher {
  public:
    explicit DockLauncher(sys::Launcher& shared) : shared_(shared) {}
    std::optional<pid_t> launch(const sys::LaunchRequest& request) override {
        return shared_.launch(request);
    }
    void exited(pid_t pid) const {
        if (exited_) exited_(pid);
    }

  private:
    sys::Launcher& shared_;
};

// One tracker of other applications' windows for every dock that follows
// them: made for the first, dropped with the last; one that comes later
// hears the windows as last told when the main loop is next idle.
template <class Tracker>
class SharedTracker {
  public:
    using Start = std::function<std::unique_ptr<Tracker>(platform::WindowsChanged)>;

    struct Listener {
        // The idle callback keeps this and a reference to the tracker's last_, so a Listener must
        // stay at its address and not outlive the SharedTracker. It reads last_ when it runs, and
        // so gives the newest list, not the one at the time of listening.
        Listener(platform::WindowsChanged told,
                 const std::optional<std::vector<running::Window>>& last)
            : changed(std::move(told)), first([this, &last] {
                  if (last) changed(*last);
              }) {}
        platform::WindowsChanged changed;
        base::IdleOnce first;
    };

    // Nothing where the backend cannot follow windows.
    std::unique_ptr<Listener> listen(platform::WindowsChanged changed, const Start& start) {
        if (!tracker_) {
            // Should the tracker report before start returns, no listener is there yet: tell only
            // stores the windows, and the check of last_ below schedules their delivery.
            tracker_ = start([this](std::vector<running::Window> windows) { tell(windows); });
            if (!tracker_) return nullptr;
        }
        auto listener = std::make_unique<Listener>(std::move(changed), last_);
        listeners_.push_back(listener.get());
        if (last_) listener->first.schedule();
        return listener;
    }

    // Clearing last_ along with the tracker keeps a dock that listens later, with a new tracker,
    // from being told an outdated list first.
    void drop(Listener* listener) {
        std::erase(listeners_, listener);
        if (!listeners_.empty()) return;
        tracker_.reset();
        last_.reset();
    }

    Tracker* tracker() const { return tracker_.get(); }

  private:
    void tell(const std::vector<running::Window>& windows) {
        last_ = windows;
        // The loop goes over a copy, so that a callback may add a listener; that one is not in the
        // copy and gets the list, already stored in last_, through its own idle call.
        for (Listener* listener : std::vector(listeners_)) {
            // A first report still waiting would only repeat the list told on the next line.
            listener->first.cancel();
            listener->changed(windows);
        }
    }

    std::unique_ptr<Tracker> tracker_;
    std::vector<Listener*> listeners_;
    std::optional<std::vector<running::Window>> last_;
};

}  // namespace

// The backend as every dock sees it: the display's own, with one window
// tracker and one tracker of window places shared by all.
class Docks::SharedBackend : public platform::ForwardingBackend {
  public:
    explicit SharedBackend(platform::Backend& real) : ForwardingBackend(real) {}

    std::unique_ptr<platform::WindowTracker> track_windows(
        platform::WindowsChanged changed) override {
        auto listener = windows_.listen(std::move(changed), [this](auto report) {
            return forwarded().track_windows(std::move(report));
        });
        if (!listener) return nullptr;
        return std::make_unique<WindowListener>(windows_, std::move(listener));
    }

    std::unique_ptr<platform::AreaTracker> track_window_areas(
        platform::WindowsChanged changed) override {
        auto listener = areas_.listen(std::move(changed), [this](auto report) {
            return forwarded().track_window_areas(std::move(report));
        });
        if (!listener) return nullptr;
        return std::make_unique<AreaListener>(areas_, std::move(listener));
    }

  private:
    using Windows = SharedTracker<platform::WindowTracker>;
    using Areas = SharedTracker<platform::AreaTracker>;

    // A dock's hold on the shared window tracker; its requests go there.
    class WindowListener : public platform::WindowTracker {
      public:
        WindowListener(Windows& shared, std::unique_ptr<Windows::Listener> listener)
            : shared_(shared), listener_(std::move(listener)) {}
        // The body runs before listener_ is destroyed, so the shared list gives up its raw pointer
        // while the listener still exists.
        ~WindowListener() override { shared_.drop(listener_.get()); }
        void activate(uint64_t id, uint32_t time) override {
            if (shared_.tracker()) shared_.tracker()->activate(id, time);
        }
        void minimise(uint64_t id) override {
            if (shared_.tracker()) shared_.tracker()->minimise(id);
        }
        void close(uint64_t id, uint32_t time) override {
            if (shared_.tracker()) shared_.tracker()->close(id, time);
        }
        std::optional<ui::Pixels> icon(uint64_t id, uint32_t size) override {
            return shared_.tracker() ? shared_.tracker()->icon(id, size) : std::nullopt;
        }
        std::optional<std::string> title(uint64_t id) override {
            return shared_.tracker() ? shared_.tracker()->title(id) : std::nullopt;
        }
        void report_now() override {
            if (shared_.tracker()) shared_.tracker()->report_now();
        }

      private:
        Windows& shared_;
        std::unique_ptr<Windows::Listener> listener_;
    };

    // It has no requests to pass on; holding it is what keeps the shared tracker of window places
    // alive and reporting to this dock.
    class AreaListener : public platform::AreaTracker {
      public:
        AreaListener(Areas& shared, std::unique_ptr<Areas::Listener> listener)
            : shared_(shared), listener_(std::move(listener)) {}
        ~AreaListener() override { shared_.drop(listener_.get()); }

      private:
        Areas& shared_;
        std::unique_ptr<Areas::Listener> listener_;
    };

    Windows windows_;
    Areas areas_;
};

// Members are destroyed in reverse order: the window, then the program, then the timer and
// launcher the program was given. Reordering them would let the program outlive what it works
// through.
struct Docks::OneDock {
    explicit OneDock(std::string on, sys::Launcher& shared)
        : output(std::move(on)), launcher(shared) {}

    std::string output;
    // Hidden, its monitor gone, until another comes.
    bool spare = false;
    DockLauncher launcher;
    MainLoopTimer timer;
    std::unique_ptr<Program> program;
    std::unique_ptr<platform::Window> window;
};

Docks::Docks(Dock dock, platform::Backend& backend, sys::Launcher& launcher,
             platform::EventLoop& loop)
    : backend_(std::make_unique<SharedBackend>(backend)),
      launcher_(launcher),
      loop_(loop),
      model_(std::move(dock)),
      monitors_changed_([this] { follow_monitors(); }) {
    launcher_.when_exited([this](pid_t pid) {
        for (const auto& one : docks_) one->launcher.exited(pid);
    });
    const base::OnceEach once;
    opened_ = true;
    // open stands before && so that every dock is tried even after one has failed; a single
    // failure makes opened_ false, while no monitor of use at all leaves it true with no docks.
    for (const std::string& output : wanted()) opened_ = open(output) && opened_;
    // Told before any dock's window, which are told after it.
    monitors_ = std::make_unique<platform::MonitorWatch>([this] {
        // Made at the first report of a change and kept over further ones until follow_monitors
        // resets it.
        if (!change_) change_.emplace();
        monitors_changed_.schedule();
    });
}

Docks::~Docks() {
    // The windows go before the programs that show in them.
    for (const auto& one : docks_) one->window.reset();
    // The callback holds this and the launcher belongs to the caller, so it must not be left there
    // once the docks are gone.
    launcher_.when_exited({});
}

void Docks::show() {
    shown_ = true;
    for (const auto& one : docks_) {
        if (!one->spare) one->window->show();
    }
}

const Docks::OneDock* Docks::shown_dock() const {
    for (const auto& one : docks_) {
        if (!one->spare) return one.get();
    }
    return nullptr;
}

std::vector<std::string> Docks::wanted() const {
    // The empty name stands for a single dock that keeps the configured output, see config_for.
    if (model_.config.output != config::kAllOutputs) return {""};
    std::vector<std::string> names;
    for (const ui::Monitor& monitor : model_.screen.monitors) {
        // A monitor still without its size is not yet of use.
        if (monitor.width <= 0 || monitor.height <= 0) continue;
        // One dock for each name: monitors named A, B and A give docks for A and B only.
        if (std::find(names.begin(), names.end(), monitor.name) == names.end()) {
            names.push_back(monitor.name);
        }
    }
    return names;
}

config::Config Docks::config_for(const std::string& output) const {
    config::Config config = model_.config;
    if (!output.empty()) config.output = output;
    return config;
}

bool Docks::open(const std::string& output) {
    auto one = std::make_unique<OneDock>(output, launcher_);
    Dock dock = model_;
    dock.config = config_for(output);
    dock.owns_output = !output.empty();
    if (const OneDock* shown = shown_dock()) {
        // The items as the docks have them, with their icons, and the
        // processes they started, whose windows are theirs.
        const Program& other = *shown->program;
        // Taken from a dock already open, not from model_, so that the new dock starts with the
        // items as they are now.
        dock.state = dock::make_state(other.configured(), dock.config);
        for (dock::StartedProcess started : other.dock().state.started) {
            started.startup_id.reset();
            dock.state.started.push_back(std::move(started));
        }
    }
    // The pointer stays good after one is moved into docks_, as only the owning pointer moves; the
    // callback needs it to pass over the dock that did the launching.
    OneDock* made = one.get();
    one->program = std::make_unique<Program>(
        std::move(dock), Parts{*backend_, one->launcher, one->timer,
                               [this, made](const dock::Launched& launched) {
                                   // The other docks show the launch too; its
                                   // startup notification is the launcher's.
                                   for (const auto& other : docks_) {
                                       if (other.get() == made) continue;
                                       other->program->handle(dock::Launched{
                                           launched.item, launched.pid, launched.at_ms});
                                   }
                               },
                               [this](const ItemsChange& change) { change_items_(change); }});
    const auto settings = one->program->window_settings(true);
    if (!settings) {
        base::diag(no_window_for(one->program->dock().config));
        return false;
    }
    one->window =
        std::make_unique<platform::Window>(*backend_, *settings, one->program->app(), loop_);
    one->program->show_in(*one->window);
    if (shown_) one->window->show();
    // Added only once it has a window, because the loops over docks_ use program and window
    // without checking them.
    docks_.push_back(std::move(one));
    return true;
}

void Docks::follow_monitors() {
    model_.screen.monitors = backend_->monitors();
    const std::vector<std::string> names = wanted();
    const auto showing = [&](const std::string& name) {
        return std::any_of(docks_.begin(), docks_.end(),
                           [&](const auto& one) { return !one->spare && one->output == name; });
    };
    // Docks are freed before any are placed, so one can move in the same pass: when monitor A is
    // replaced by B, the dock of A is hidden here and taken for B below. With a single dock the
    // wanted name is always empty, and nothing is hidden.
    for (const auto& one : docks_) {
        if (one->spare || std::find(names.begin(), names.end(), one->output) != names.end()) {
            continue;
        }
        one->spare = true;
        one->window->hide();
    }
    for (const std::string& name : names) {
        if (showing(name)) continue;
        const auto spare =
            std::find_if(docks_.begin(), docks_.end(), [](const auto& one) { return one->spare; });
        if (spare == docks_.end()) {
            open(name);
            continue;
        }
        OneDock& one = **spare;
        one.spare = false;
        one.output = name;
        // reload passes over spare docks, so this one may have missed changes and takes everything
        // from model_.
        one.program->reload(model_.state.items, config_for(name), model_.beyond);
        if (shown_) one.window->show();
    }
    change_.reset();
}

void Docks::reload(std::vector<catalogue::DockItem> items, config::Config config, size_t beyond) {
    const base::OnceEach once;
    // Must be read before model_.config is replaced below, or a switch would never be noticed.
    const bool was_all = model_.config.output == config::kAllOutputs;
    model_.config = std::move(config);
    model_.beyond = beyond;
    if (was_all != (model_.config.output == config::kAllOutputs)) {
        // From one dock to one on every monitor or back: the docks are made
        // anew.
        model_.state = dock::make_state(std::move(items), model_.config);
        for (const auto& one : docks_) one->window.reset();
        // Emptied before the first open, so that shown_dock finds none of the old docks and the
        // first new one starts from the state just made.
        docks_.clear();
        model_.screen.monitors = backend_->monitors();
        for (const std::string& output : wanted()) open(output);
        return;
    }
    // The items are copied, not moved, since each dock that is not spare is still to be given
    // them.
    model_.state = dock::make_state(items, model_.config);
    // A spare dock takes the configuration as it is when it is of use again.
    for (const auto& one : docks_) {
        if (!one->spare) one->program->reload(items, config_for(one->output), beyond);
    }
}

}  // namespace app

#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/covering.hpp"
#include "app/effects.hpp"
#include "app/item_changes.hpp"
#include "app/placement.hpp"
#include "base/idle.hpp"
#include "config/config.hpp"
#include "dock/menu.hpp"
#include "dock/state.hpp"
#include "platform/platform.hpp"
#include "system/launch.hpp"

namespace app {

// The dock as it runs: what it shows, the configuration it came from and
// the screen it is on.
struct Dock {
    dock::DockState state;
    config::Config config;
    Screen screen;
    // The configured entries after the most items any monitor shows, which
    // were not looked at (see resolve_items).
    size_t beyond = 0;
    // The dock is its output's, one of a dock on every monitor: while that
    // monitor is gone it stays where it was, to be closed.
    bool owns_output = false;
};

// What the program works through: the window system's backend, the
// launcher and the timer of a dock that hides. The dock's own in the
// program, stand-ins in tests.
struct Parts {
    platform::Backend& backend;
    sys::Launcher& launcher;
    Timer& timer;
    // Told of every process the program started, for other docks to show.
    std::function<void(const dock::Launched&)> launched = [](const dock::Launched&) {};
    // Told of every change of the configured items the user made in the
    // dock, to be written into dock.toml; the dock shows it once reloaded.
    std::function<void(const ItemsChange&)> change_items = [](const ItemsChange&) {};
};

// The dock between its window and the rest of the system: update hears
// every message, and what it asks for is carried out. Other applications'
// windows are followed where running apps or hiding need them, and where
// the backend gives their places always, for fullscreen windows; their list
// is first read once the dock's first frame is on its way (when the main
// loop is next idle after show_in).
class Program {
  public:
    Program(Dock dock, Parts parts);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    const Dock& dock() const { return dock_; }
    // Every configured item, also those the row leaves out.
    const std::vector<catalogue::DockItem>& configured() const { return configured_; }
    // What the dock window shows, and whom it tells of its input.
    const platform::App& app() const { return app_; }

    // The window for the dock as it is; nothing when none can be made.
    // report: says so when the configured output names no monitor, or no
    // space can be reserved.
    std::optional<platform::WindowSettings> window_settings(bool report) const;

    // The window that shows the dock: changes are shown there from now on.
    void show_in(platform::DockWindow& window);

    // update with the message, then what it asks for carried out, and
    // update told of that in turn.
    void handle(const dock::DockMessage& message);

    // The configuration was read again, with its items (and beyond entries
    // after them not looked at): the dock shows them unless no window can
    // be made for them, and says so then. What the apps of items still
    // there do goes on.
    void reload(std::vector<catalogue::DockItem> items, config::Config config, size_t beyond = 0);

  private:
    // A state for the configured and the unpinned items with config, in place
    // of old, with the resting icons shrunk and the last items left out as
    // far as the row needs to fit the dock's monitor; the window for it, and
    // how many items it leaves out. Nothing when no window can hold it.
    struct Fitted {
        dock::Rebuilt rebuilt;
        platform::WindowSettings settings;
        dock::RowFit row;
        // The items left out, and the configured entries beyond them.
        size_t left_out = 0;
    };
    std::optional<Fitted> fit(const dock::DockState& old,
                              std::span<const catalogue::DockItem> configured,
                              std::span<const catalogue::DockItem> unpinned,
                              const config::Config& config, size_t beyond, bool report) const;
    // When a fitted row that leaves items out says so: always (at start and
    // on a reload), when none were left out before (running apps came), or
    // never (another monitor, which may be on its way to its size).
    enum class Say { always, when_new, never };
    // The dock shows fitted from now on, and says what it leaves out as say
    // says. What is to be done once the window has its new size.
    dock::Effects take(Fitted& fitted, Say say);
    // take, and the window takes the new size before what is to be done is.
    void show(Fitted& fitted, Say say);
    // The window for the dock with state and config on the dock's screen.
    std::optional<platform::WindowSettings> settings_for(const dock::DockState& state,
                                                         const config::Config& config,
                                                         bool report) const;
    void carry_out(dock::Effects effects);
    // What update asks of the program itself rather than of the carriers:
    // the item menu and changes of the items.
    void carry_out_here(const dock::Effect& effect);
    // The item's place among the configured items, if it is one.
    std::optional<size_t> configured_index(const catalogue::ItemId& item) const;
    // A running app's item kept among the configured ones at to.
    void keep(const catalogue::ItemId& item, size_t to);
    void open_menu(const catalogue::ItemId& item);
    void on_menu_event(const ui::Event& event);
    void choose(const dock::MenuCommand& command, uint32_t time);
    // The menu window goes once the event that closed it is handled.
    void close_menu();
    // Starts or stops following other applications' windows as the
    // configuration now says, and tells a state that is new what it needs
    // to know of the display.
    void follow();
    // A dock that hides until the pointer rests on its edge stays shown
    // where the pointer would pass on to another monitor there and the
    // backend cannot stop it.
    void keep_edge_reachable();
    void windows_changed(std::vector<running::Window> windows);
    // The resting panel on the screen, while the dock has a place.
    std::optional<ui::PixelRect> panel() const;
    void panel_moved();
    void obstructed(std::optional<dock::Obstructed> now);
    std::optional<platform::WindowSettings> monitors_changed(std::optional<size_t> shown_on);
    // With show_unpinned, the running apps that have no item of their own
    // (among running, the windows running apps follow) come after the
    // configured items; the window takes its new size as it does on a
    // reload.
    void show_unpinned(const std::vector<running::Window>& running);
    // The icon of the app's first window that has one of its own, for icons
    // of size.
    std::optional<ui::Pixels> window_icon(const std::string& app, uint16_t size) const;

    Dock dock_;
    Parts parts_;
    std::unique_ptr<StartupNotifier> startup_;
    platform::App app_;
    platform::DockWindow* window_ = nullptr;
    std::unique_ptr<platform::WindowTracker> tracker_;
    std::unique_ptr<platform::AreaTracker> areas_;
    base::IdleOnce start_tracking_;
    bool composited_ = false;
    Covering covering_;
    // Other applications' windows as last told.
    std::vector<running::Window> windows_;
    // The windows running apps follow, as update was last told.
    std::vector<running::Window> running_;
    // Every configured item, also those the row leaves out.
    std::vector<catalogue::DockItem> configured_;
    // The apps that come after the configured items (show_unpinned), with
    // the items made for them, also those the row leaves out.
    std::vector<std::string> unpinned_;
    std::vector<catalogue::DockItem> unpinned_items_;
    // How many items the row leaves out.
    size_t left_out_ = 0;
    bool said_no_areas_ = false;
    bool said_unreachable_ = false;
    // The next windows_changed tells update even of the same windows.
    bool reloaded_ = false;
    // Where the pointer last moved over the window.
    std::optional<ui::PointerMoved> pointer_;
    // The item menu while it is open: what it shows, its window's app and
    // size, the window.
    std::optional<dock::Menu> menu_;
    platform::App menu_app_;
    ui::Size menu_size_;
    std::unique_ptr<platform::Popup> menu_window_;
    base::IdleOnce close_menu_;
};

}  // namespace app

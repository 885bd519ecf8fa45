/*
 * Runs one dock: input, timer, launcher and window system reports become messages for
 * dock::update, and the effects it returns are carried out until none are left. The state is
 * replaced as a whole when the configuration, the running apps or the monitors change: fit builds
 * a candidate with its window, and take adopts it. The configured items and the unpinned ones are
 * kept in full beside the state, which holds just those that fit. show_in must be called before
 * changes reach a window or a menu can open, and it also starts the following of other
 * applications' windows.
 */
#include "app/program.hpp"

#include <glib.h>

#include "app/items.hpp"
#include "app/unpinned.hpp"
#include "base/diag.hpp"
#include "base/overloaded.hpp"
#include "dock/hide.hpp"
#include "dock/theme.hpp"
#include "dock/view.hpp"
#include "paint/render.hpp"

namespace app {

namespace {

// Startup notification as the display gives it.
class DisplayStartup : public StartupNotifier {
  public:
    explicit DisplayStartup(platform::Backend& backend) : backend_(backend) {}
    std::optional<StartupNotice> begin(const std::string& name, const std::string& command_line,
                                       uint32_t time) override {
        auto startup = backend_.begin_startup(name, command_line, time);
        if (!startup) return std::nullopt;
        return StartupNotice{std::move(startup->id), std::move(startup->environment)};
    }
    void end(const std::string& id) override { backend_.end_startup(id); }

  private:
    platform::Backend& backend_;
};

// The windows running apps follow: those shown as applications' own, without
// where they are, which changes far more often and matters only for hiding.
std::vector<running::Window> running_windows(const std::vector<running::Window>& windows) {
    // Works on copies, so the caller's windows keep their areas. Without an area, two lists
    // compare equal when a window was merely moved, which lets windows_changed stop early.
    std::vector<running::Window> result;
    for (const running::Window& window : windows) {
        if (!window.listed) continue;
        result.push_back(window);
        result.back().area.reset();
    }
    return result;
}

int64_t monotonic_ms() {
    // GLib counts in microseconds, so 1,500,000 becomes 1500. The clock does not jump when the
    // system time is set.
    return g_get_monotonic_time() / 1000;
}

}  // namespace

// Members are set up in the order the class declares them, so dock_ is ready when the theme is
// read from its state. The callbacks capture this, so the object must stay at its address for as
// long as they can be called.
Program::Program(Dock dock, Parts parts)
    : dock_(std::move(dock)),
      parts_(parts),
      startup_(std::make_unique<DisplayStartup>(parts.backend)),
      app_{
          [this](const ui::Event& event) {
              // Where the compositor still hands the dock its own presses
              // while the menu is open (Wayland), one closes the menu.
              if (menu_ && std::holds_alternative<ui::ButtonPressed>(event)) return close_menu();
              // Kept so that the move can be played again when a press finds the row rebuilt under
              // a resting pointer.
              if (const auto* moved = std::get_if<ui::PointerMoved>(&event)) pointer_ = *moved;
              const bool press = std::holds_alternative<ui::ButtonPressed>(event) ||
                                 std::holds_alternative<ui::ButtonReleased>(event);
              if (press && tracker_) {
                  // The windows as the window system last said, before the
                  // press acts on them; a row they changed learns again
                  // where the pointer is.
                  tracker_->report_now();
                  // report_now can come back through windows_changed and replace the state. If the
                  // pointer then counts as outside, the last move is repeated before the press is
                  // handled.
                  if (!dock_.state.pointer_inside && pointer_) handle(dock::Event{*pointer_});
              }
              handle(dock::Event{event});
          },
          [this] { return dock::view(dock_.state, dock_.state.scales); },
          dock::theme(dock_.state).palette.background,
          [this](std::optional<size_t> shown_on) { return monitors_changed(shown_on); },
          [this] { return dock::animating(dock_.state); },
          [this](int64_t now_ms) { handle(dock::Tick{now_ms}); },
          [this](bool composited) {
              // Remembered beside the state, because a rebuilt state has to be told again; follow
              // does that.
              composited_ = composited;
              handle(dock::Composited{composited});
          },
      },
      start_tracking_([this] {
          tracker_ = parts_.backend.track_windows(
              [this](auto windows) { windows_changed(std::move(windows)); });
      }),
      menu_app_{
          [this](const ui::Event& event) { on_menu_event(event); },
          [this] { return dock::menu_view(*menu_); },
          dock::theme(dock_.state).palette.background,
      },
      close_menu_([this] {
          // The popup goes first, since the view of menu_app_ dereferences menu_. Update hears of
          // the closing once both are gone.
          menu_window_.reset();
          menu_.reset();
          handle(dock::MenuShown{false});
      }) {
    menu_app_.dismissed = [this] { close_menu(); };
    parts_.launcher.when_exited([this](pid_t pid) { handle(dock::ProcessEnded{pid}); });
    parts_.timer.fired = [this] { handle(dock::TimerFired{}); };
    // The full list is saved before fit cuts the row, so items left out now can come back on a
    // larger monitor.
    configured_ = dock_.state.items;
    // No unpinned items yet: they come with the first list of windows. window_ is still null here,
    // so the effects are carried out without a reshape or a refresh.
    if (auto fitted = fit(dock_.state, configured_, {}, dock_.config, dock_.beyond, false)) {
        carry_out(take(*fitted, Say::always));
    }
}

Program::~Program() {
    menu_window_.reset();
    // The timer and the launcher are held by reference and may outlive this object, so the
    // callbacks that capture this are taken out of them. The timer gets a function that does
    // nothing, which can still be called.
    parts_.timer.stop();
    parts_.timer.fired = [] {};
    parts_.launcher.when_exited({});
}

std::optional<platform::WindowSettings> Program::window_settings(bool report) const {
    return settings_for(dock_.state, dock_.config, report);
}

// Takes state and config as arguments instead of reading dock_, so that fit can ask for the window
// of a candidate before anything is adopted.
std::optional<platform::WindowSettings> Program::settings_for(const dock::DockState& state,
                                                              const config::Config& config,
                                                              bool report) const {
    return app::window_settings(dock_.screen, state, config, parts_.backend.screen_area(), report);
}

void Program::show_in(platform::DockWindow& window) {
    window_ = &window;
    follow();
}

void Program::handle(const dock::DockMessage& message) {
    carry_out(dock::update(dock_.state, message));
}

// Works in rounds: the effects of a round are carried out, the messages they cause go to update,
// and what update then asks for makes the next round. A launch, for example, may be heard of as
// Launched, whose own effects run one round later. The list is taken by value, so a nested call,
// as when open_menu handles MenuShown, does not disturb it.
void Program::carry_out(dock::Effects effects) {
    while (!effects.empty()) {
        for (const dock::Effect& effect : effects) carry_out_here(effect);
        // Made anew each round, for the current time and because the tracker can come or go in
        // between. The tracker is null while no windows are followed.
        const Carriers carriers{parts_.launcher, tracker_.get(), startup_.get(), monotonic_ms(),
                                &parts_.timer};
        const auto heard = app::carry_out(effects, dock_.state, carriers);
        effects.clear();
        for (const dock::DockMessage& next : heard) {
            if (const auto* launched = std::get_if<dock::Launched>(&next)) {
                parts_.launched(*launched);
            }
            // The state changes here at once, message by message, while the effects wait for the
            // next round.
            const dock::Effects more = dock::update(dock_.state, next);
            effects.insert(effects.end(), more.begin(), more.end());
        }
    }
    // One refresh after the last round covers all the changes. There is no window until show_in.
    if (window_) window_->refresh();
}

// Effects of other kinds fall through untouched; carry_out hands the same list to the carriers
// afterwards. Changes of items are just reported through change_items, and the row stays as it is
// until a reload.
void Program::carry_out_here(const dock::Effect& effect) {
    if (const auto* open = std::get_if<dock::OpenMenu>(&effect)) {
        open_menu(open->item);
    } else if (const auto* move = std::get_if<dock::MoveItem>(&effect)) {
        if (const auto from = configured_index(move->item)) {
            parts_.change_items(MoveEntry{*from, move->to});
        }
    } else if (const auto* kept = std::get_if<dock::KeepItem>(&effect)) {
        keep(kept->item, kept->to);
    } else if (const auto* removed = std::get_if<dock::RemoveItem>(&effect)) {
        if (const auto index = configured_index(removed->item)) {
            parts_.change_items(RemoveEntry{*index});
        }
    }
}

std::optional<size_t> Program::configured_index(const catalogue::ItemId& item) const {
    const std::vector<catalogue::DockItem>& items = dock_.state.items;
    // The first pinned items of the row are the configured ones. With pinned at 3, an item at
    // index 2 gives 2, and a running app's item at index 4 gives nothing.
    for (size_t i = 0; i < dock_.state.pinned && i < items.size(); ++i) {
        if (items[i].id == item) return i;
    }
    return std::nullopt;
}

void Program::keep(const catalogue::ItemId& item, size_t to) {
    const catalogue::DockItem* found = dock::find_item(dock_.state, item);
    // Nothing could start an app without a desktop entry once it is gone.
    if (!found || !found->desktop_id || configured_index(item)) return;
    config::AppEntry entry;
    entry.desktop = *found->desktop_id;
    parts_.change_items(AddEntry{entry, to});
}

void Program::open_menu(const catalogue::ItemId& item) {
    // One menu at a time, and the popup needs the dock's window to open from.
    if (menu_ || !window_) return;
    auto menu = dock::menu_for(dock_.state, item);
    const auto index = dock::index_of(dock_.state, item);
    if (!menu || !index) return;
    // Windows by their titles, where they have one.
    for (dock::MenuEntry& entry : menu->entries) {
        const auto* window = std::get_if<dock::ActivateWindow>(&entry.command);
        if (!window || !tracker_) continue;
        const auto title = tracker_->title(window->window);
        if (title && !title->empty()) entry.label = *title;
    }
    const dock::Placement placement = where_on(dock_.screen, dock_.config, false).placement;
    const dock::Geometry geometry = dock::geometry(dock_.state);
    const auto window = placement.window(geometry);
    if (!window) return;
    const ui::Size size = dock::menu_size(*menu, [](const ui::Text& text, float max_width) {
        return paint::measure_text(text, max_width);
    });
    // The rectangle is in the same coordinates as the dock's window, while the popup is placed
    // relative to that window: a menu at x 500 over a window at x 400 opens at 100.
    const ui::PixelRect rect = dock::menu_rect(
        dock_.state.edge, dock::item_area(geometry, *window, *index), size, placement.area);
    // Set before the popup opens, because the view of menu_app_ reads menu_ and may be asked for
    // as soon as the window exists.
    menu_ = std::move(menu);
    menu_size_ = {static_cast<float>(rect.width), static_cast<float>(rect.height)};
    menu_window_ = window_->open_popup(
        {rect.x - window->x, rect.y - window->y, rect.width, rect.height}, menu_app_);
    // Without a popup menu_ must be emptied again, or the check at the top would refuse each later
    // menu.
    if (!menu_window_) {
        menu_.reset();
        return;
    }
    // Told only once the popup exists, so that each MenuShown{true} is followed by a false from
    // close_menu_.
    handle(dock::MenuShown{true});
}

namespace {

// The window system's time of an input event, 0 where it has none.
uint32_t time_of(const ui::Event& event) {
    if (const auto* press = std::get_if<ui::ButtonPressed>(&event)) return press->time;
    if (const auto* release = std::get_if<ui::ButtonReleased>(&event)) return release->time;
    if (const auto* key = std::get_if<ui::KeyPressed>(&event)) return key->time;
    return 0;
}

}  // namespace

void Program::on_menu_event(const ui::Event& event) {
    // menu_ stays set until the scheduled close runs, so the pending check keeps a second click in
    // between from choosing again.
    if (!menu_ || close_menu_.pending()) return;
    const dock::MenuOutcome outcome = dock::menu_update(*menu_, event, menu_size_);
    // The choice comes before the close and takes the time of the event that made it, which
    // launching and activating windows pass on.
    if (outcome.chosen) choose(*outcome.chosen, time_of(event));
    if (outcome.close) close_menu();
}

void Program::choose(const dock::MenuCommand& command, uint32_t time) {
    // A copy, so the item's id does not depend on menu_ while the command is carried out.
    const catalogue::ItemId item = menu_->item;
    std::visit(base::Overloaded{
                   [&](const dock::RunAction& run) {
                       carry_out({dock::Launch{item, time, run.action}});
                   },
                   [&](const dock::ActivateWindow& window) {
                       if (tracker_) tracker_->activate(window.window, time);
                   },
                   [&](const dock::NewWindow&) {
                       carry_out({dock::Launch{item, time}});
                   },
                   [&](const dock::CloseWindows& close) {
                       for (const uint64_t window : close.windows) {
                           if (tracker_) tracker_->close(window, time);
                       }
                   },
                   [&](const dock::SetKept& set) {
                       // Kept after the last configured item in the row: with pinned at 3 the new
                       // entry goes to index 3.
                       if (set.kept) return keep(item, dock_.state.pinned);
                       if (const auto index = configured_index(item)) {
                           parts_.change_items(RemoveEntry{*index});
                       }
                   },
               },
               command);
}

void Program::close_menu() {
    // Only scheduled, as the call may come from an event of the very popup that is to be
    // destroyed. Without a menu there is nothing to close.
    if (menu_) close_menu_.schedule();
}

// Everything new is built in locals first and adopted only after fit has found a window, so a
// configuration that cannot be shown leaves the dock unchanged.
void Program::reload(std::vector<catalogue::DockItem> items, config::Config config, size_t beyond) {
    dock::identify(items, items.size());
    keep_icons(items, configured_);
    // Changed in the new configuration itself, so that what is stored below also says that running
    // apps are not followed.
    if (!parts_.backend.capabilities().window_list) config.running_apps = false;
    // The apps without an item of their own under the new configuration.
    std::vector<running::Window> running;
    if (config.running_apps) running = running_windows(windows_);
    std::vector<std::string> apps = unpinned_apps(items, dock_.state.started, config, running);
    std::vector<catalogue::DockItem> unpinned =
        unpinned_items(apps, {}, {}, config,
                       [&](const std::string& app) { return window_icon(app, config.icon_size); });
    auto fitted = fit(dock_.state, items, unpinned, config, beyond, true);
    if (!fitted) {
        base::diag(no_window_for(config) + ", keeping the dock as it was");
        return;
    }
    // Moved only now, since fit read both lists through spans. It copied what the row shows, so
    // fitted does not depend on them.
    configured_ = std::move(items);
    unpinned_ = std::move(apps);
    unpinned_items_ = std::move(unpinned);
    dock_.config = std::move(config);
    dock_.beyond = beyond;
    show(*fitted, Say::always);
    // Lets windows_changed below get past its check for an unchanged list: the rebuilt state must
    // hear of the windows even if they are the same as before.
    reloaded_ = true;
    follow();
    panel_moved();
    // Passes a copy of windows_, which follow may just have emptied when windows are no longer
    // followed.
    windows_changed(windows_);
}

// Changes nothing in the program, so a caller can drop the result. With 10 configured and 4
// unpinned items and room for 12, the last 2 unpinned ones go and pinned stays 10; with room for
// 8, pinned is 8 and 6 are left out, plus beyond.
std::optional<Program::Fitted> Program::fit(const dock::DockState& old,
                                            std::span<const catalogue::DockItem> configured,
                                            std::span<const catalogue::DockItem> unpinned,
                                            const config::Config& config, size_t beyond,
                                            bool report) const {
    const ui::PixelRect area = where_on(dock_.screen, config, false).placement.area;
    const size_t count = configured.size() + unpinned.size();
    const float side_label = dock::side_label_room(static_cast<float>(area.width));
    // The area in the dock's frame: its length along the edge first.
    ui::Size room{static_cast<float>(area.width), static_cast<float>(area.height)};
    // On a left or right edge the row runs down the screen: an area of 1920 by 1080 gives a room
    // 1080 long and 1920 deep.
    if (ui::is_vertical(config.edge)) std::swap(room.width, room.height);
    const dock::RowFit row =
        dock::fit_row(room, config.icon_size, config.max_scale, config.magnification, count,
                      unpinned.empty() ? 0 : configured.size(), config.edge, side_label);
    std::vector<catalogue::DockItem> items(configured.begin(), configured.end());
    items.insert(items.end(), unpinned.begin(), unpinned.end());
    // Cuts from the end, so unpinned items go before configured ones. row.shown must not exceed
    // count.
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(row.shown), items.end());
    // The shrunk icon size goes only into this copy. dock_.config keeps the configured size, from
    // which each later fit starts, so icons can grow again when there is more room.
    config::Config fitted = config;
    fitted.icon_size = row.icon_size;
    dock::Rebuilt rebuilt =
        dock::rebuild_state(old, std::move(items), fitted, std::min(configured.size(), row.shown));
    rebuilt.state.side_label = side_label;
    auto settings = settings_for(rebuilt.state, config, report);
    if (!settings) return std::nullopt;
    return Fitted{std::move(rebuilt), std::move(*settings), row, count - row.shown + beyond};
}

// With Say::when_new, going from 0 to 2 items left out is reported and from 2 to 3 is not; after a
// return to 0 the next one is reported again. The state is moved out of fitted, but its settings
// stay for show to use.
dock::Effects Program::take(Fitted& fitted, Say say) {
    const size_t left_out = fitted.left_out;
    if (left_out > 0 && (say == Say::always || (say == Say::when_new && left_out_ == 0))) {
        base::diag(left_out == 1
                       ? std::string("1 item does not fit on the monitor and is not shown")
                       : std::to_string(left_out) +
                             " items do not fit on the monitor and are not shown");
    }
    // What was said last stands while nothing is said.
    if (say != Say::never || left_out == 0) left_out_ = left_out;
    dock_.state = std::move(fitted.rebuilt.state);
    return std::move(fitted.rebuilt.effects);
}

void Program::show(Fitted& fitted, Say say) {
    dock::Effects effects = take(fitted, say);
    // The window gets its new size before the effects run, because carry_out ends with a refresh
    // that draws the new state.
    if (window_) window_->reshape(fitted.settings);
    carry_out(std::move(effects));
}

void Program::follow() {
    const config::Config& config = dock_.config;
    const platform::Capabilities offered = parts_.backend.capabilities();
    // Through Xwayland the X11 window list holds only X11 windows.
    const bool areas_known = offered.window_areas && offered.window_list;
    // A separate area tracker is needed only when the window list itself does not tell where
    // windows are.
    if (config.hide == config::Hide::windows && !areas_known) {
        if (!areas_) {
            areas_ = parts_.backend.track_window_areas([this](auto windows) {
                obstructed(covering_.windows_changed(std::move(windows), panel()));
            });
        }
        if (!areas_) {
            if (!said_no_areas_) {
                base::diag(
                    "this compositor does not tell where windows are; hide = \"windows\" "
                    "works as hide = \"auto\"");
                said_no_areas_ = true;
            }
            // Only the state falls back; dock_.config still says windows. A state rebuilt by a
            // reload therefore comes through here again, while said_no_areas_ keeps the message to
            // one.
            dock_.state.visibility = dock::initial_visibility(
                config::Hide::automatic, config.reveal_delay_ms, config.hide_delay_ms);
        }
    } else {
        areas_.reset();
    }
    keep_edge_reachable();
    handle(dock::Composited{composited_});
    // The list is emptied with the tracker, so that a later reload does not work from windows
    // nobody reports on any more.
    if (!config.running_apps && !offered.window_areas) {
        tracker_.reset();
        windows_.clear();
        return;
    }
    // Waits for the main loop to be idle, and an existing tracker is kept with its list.
    if (!tracker_) start_tracking_.schedule();
}

void Program::keep_edge_reachable() {
    const config::Config& config = dock_.config;
    if (config.hide != config::Hide::automatic || parts_.backend.capabilities().pointer_stops) {
        return;
    }
    // pointer_stop is set when another monitor lies beyond the dock's edge, which is what lets the
    // pointer slip past it.
    const auto settings = window_settings(false);
    const bool unreachable = settings && settings->pointer_stop;
    if (unreachable && !said_unreachable_) {
        base::diag(
            "the dock's edge lies between two monitors, where the pointer does not stop; "
            "hide = \"auto\" works as hide = \"never\"");
        said_unreachable_ = true;
    }
    // Works both ways: once the other monitor is gone, a dock that had stayed shown hides again.
    const config::Hide mode = unreachable ? config::Hide::never : config::Hide::automatic;
    // Setting the visibility starts it afresh, so it is done only when the mode differs. Otherwise
    // a monitor change would interrupt a hide or reveal under way.
    if (dock_.state.visibility.mode != mode) {
        dock_.state.visibility =
            dock::initial_visibility(mode, config.reveal_delay_ms, config.hide_delay_ms);
        if (window_) window_->refresh();
    }
}

void Program::windows_changed(std::vector<running::Window> windows) {
    if (parts_.backend.capabilities().window_areas) {
        // Covering gets the full list with areas, unlisted windows included, before the early
        // return below can drop a report in which windows only moved.
        obstructed(covering_.windows_changed(windows, panel()));
    }
    windows_ = std::move(windows);
    std::vector<running::Window> running;
    if (dock_.config.running_apps) running = running_windows(windows_);
    if (running == running_ && !reloaded_) return;
    running_ = running;
    reloaded_ = false;
    // The row gets its items for newly running apps first, so that they are there when update
    // hears of their windows.
    show_unpinned(running);
    handle(dock::WindowsChanged{std::move(running)});
}

// Worked out anew from the screen, the configuration and the state at each call, so it must be
// asked again after any of them changes.
std::optional<ui::PixelRect> Program::panel() const {
    const dock::Placement placement = where_on(dock_.screen, dock_.config, false).placement;
    const dock::Geometry geometry = dock::geometry(dock_.state);
    const auto window = placement.window(geometry);
    if (!window) return std::nullopt;
    return placement.panel(geometry, *window);
}

void Program::panel_moved() {
    obstructed(covering_.panel_moved(panel()));
}

void Program::obstructed(std::optional<dock::Obstructed> now) {
    // Nothing means there is no news for update, not that the dock is clear.
    if (now) handle(*now);
}

std::optional<platform::WindowSettings> Program::monitors_changed(std::optional<size_t> shown_on) {
    Screen& screen = dock_.screen;
    screen.monitors = parts_.backend.monitors();
    screen.shown_on = shown_on;
    // Returns before the row or the panel is touched, so the dock stays as it was while its own
    // monitor is missing.
    if (dock_.owns_output &&
        ui::choose_monitor(screen.monitors, dock_.config.output).unknown_output) {
        return std::nullopt;
    }
    // One monitor left: the dock goes on it.
    if (screen.monitors.size() == 1) {
        // With several monitors the size measured before stays; where_on then goes by the monitors
        // themselves.
        screen.size = {static_cast<float>(screen.monitors[0].width),
                       static_cast<float>(screen.monitors[0].height)};
    }
    // Another monitor may hold more of the row, or less.
    std::optional<platform::WindowSettings> moved;
    auto fitted = fit(dock_.state, configured_, unpinned_items_, dock_.config, dock_.beyond, false);
    const dock::DockState& state = dock_.state;
    if (fitted &&
        (fitted->row.icon_size != state.icon_size || fitted->row.shown != state.items.size() ||
         fitted->rebuilt.state.side_label != state.side_label)) {
        // Returned to the caller instead of passed to reshape, so take is used here and not show.
        // The size is the fitted row's, also where the icon size is unchanged but items came or
        // went.
        moved = fitted->settings;
        carry_out(take(*fitted, Say::never));
        // Items that come back get their windows again.
        handle(dock::WindowsChanged{running_});
    } else {
        moved = window_settings(false);
    }
    // Which edges touch another monitor may have changed, so both the hiding and the covering
    // windows are judged again for the new place.
    keep_edge_reachable();
    panel_moved();
    return moved;
}

void Program::show_unpinned(const std::vector<running::Window>& running) {
    const std::vector<std::string> apps =
        unpinned_apps(configured_, dock_.state.started, dock_.config, running);
    // Most window changes, such as a second window of an app already in the row, end here without
    // a new fit.
    if (apps == unpinned_) return;
    std::vector<catalogue::DockItem> items = unpinned_items(
        apps, unpinned_, unpinned_items_, dock_.config,
        [this](const std::string& app) { return window_icon(app, dock_.config.icon_size); });
    auto fitted = fit(dock_.state, configured_, items, dock_.config, dock_.beyond, false);
    // unpinned_ keeps its old value, so the next change of the running windows tries again.
    if (!fitted) return;
    unpinned_ = apps;
    unpinned_items_ = std::move(items);
    show(*fitted, Say::when_new);
    panel_moved();
}

// The size is an argument because reload asks for icons of a configuration not yet adopted. A
// window matches by app_id or by instance, and one without an icon is passed over for the next.
std::optional<ui::Pixels> Program::window_icon(const std::string& app, uint16_t size) const {
    if (!tracker_) return std::nullopt;
    for (const running::Window& window : windows_) {
        if (!window.listed || (window.app_id != app && window.instance != app)) continue;
        if (auto icon = tracker_->icon(window.id, size)) return icon;
    }
    return std::nullopt;
}

}  // namespace app

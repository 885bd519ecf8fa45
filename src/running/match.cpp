/*
 * Decides which dock item a window belongs to and gathers the apps of windows that belong to none.
 * Evidence from processes goes first: the window's own process id, then its ancestors, are looked
 * up among the processes started for items. Only when that finds nothing are names compared, item
 * by item, with wrapper programs kept from counting as an app's name. The functions hold no state,
 * so each result follows from the arguments alone.
 */
#include "running/match.hpp"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <string>

namespace running {

namespace {

// Shells, launchers, sandboxes, interpreters and the like: the word that
// starts a command line through them names them, not the app they run.
constexpr std::string_view kWrappers[] = {
    // Shells.
    "sh", "bash", "dash", "zsh", "ksh", "mksh", "csh", "tcsh", "fish", "exec",
    // Launchers and process settings.
    "env", "nice", "ionice", "nohup", "setsid", "taskset", "chrt", "stdbuf", "timeout",
    "systemd-run", "dbus-launch", "dbus-run-session", "gio", "gtk-launch", "xdg-open", "prime-run",
    "torsocks",
    // Sandboxes and other users.
    "flatpak", "snap", "firejail", "bwrap", "sudo", "pkexec", "doas", "gksu", "gksudo", "kdesu",
    "xdg-su",
    // Interpreters and runtimes.
    "python", "python2", "python3", "perl", "ruby", "lua", "php", "node", "nodejs", "java", "gjs",
    "mono", "wine", "wine64"};

// Interpreters whose programs carry a version: python3.11, perl5.36.0.
constexpr std::string_view kVersioned[] = {"python", "perl", "ruby", "lua", "php"};

// Digits and dots after a leading digit: "3.11" passes, while "", ".5" and "3.11-dbg" do not.
bool is_version(std::string_view text) {
    if (text.empty() || text.front() < '0' || text.front() > '9') return false;
    return std::ranges::all_of(text, [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

// Bytes outside A to Z come back unchanged, so UTF-8 sequences stay whole and the locale plays no
// part.
char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b,
                              [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

// Whether a non-empty name of the window equals what the item is known by.
bool names_item(const Window& window, std::string_view name) {
    if (name.empty()) return false;
    return (!window.app_id.empty() && equal_ignoring_ascii_case(window.app_id, name)) ||
           (!window.instance.empty() && equal_ignoring_ascii_case(window.instance, name));
}

bool matches_by_name(const Window& window, const catalogue::DockItem& item) {
    if (item.desktop_id) {
        std::string_view id = *item.desktop_id;
        // Only one suffix goes: "org.example.App.desktop" is compared as "org.example.App". The
        // view is shortened, not the item's own string.
        if (id.ends_with(".desktop")) id.remove_suffix(std::string_view(".desktop").size());
        if (names_item(window, id)) return true;
    }
    // No wrapper check here: an item run through "env" can still be found by its class.
    if (item.startup_wm_class && names_item(window, *item.startup_wm_class)) return true;
    // The window's names first: most do not name the program, and the
    // wrappers are many.
    return names_item(window, item.program) && !is_wrapper(item.program);
}

}  // namespace

// The comparison is exact, so the program must be a bare name: "env" is found, "/usr/bin/env" is
// not. "python3.11" leaves "3.11" after its base and counts as a wrapper; "luajit" leaves "jit"
// and does not.
bool is_wrapper(std::string_view program) {
    if (std::ranges::find(kWrappers, program) != std::end(kWrappers)) return true;
    return std::ranges::any_of(kVersioned, [program](std::string_view base) {
        return program.starts_with(base) && is_version(program.substr(base.size()));
    });
}

// For "12 (a) b) S 7 12" the last ')' leaves " S 7 12"; skipping the spaces and the state leaves
// "7 12", and the number read stops at the space, giving 7.
std::optional<int> parent_in_stat(std::string_view stat) {
    // "pid (command) state ppid ...": the command may hold spaces and
    // parentheses, so the fields start after the last ')'.
    const size_t close = stat.rfind(')');
    if (close == std::string_view::npos) return std::nullopt;
    std::string_view rest = stat.substr(close + 1);
    const size_t state = rest.find_first_not_of(' ');
    if (state == std::string_view::npos) return std::nullopt;
    rest = rest.substr(state);
    const size_t space = rest.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    rest = rest.substr(space + 1);
    int parent = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), parent);
    // Zero is let through, as the kernel gives it for a process without a visible parent; a number
    // too large for int is refused.
    if (error != std::errc() || end == rest.data() || parent < 0) return std::nullopt;
    return parent;
}

// The result points into items, so it is good only as long as the caller's storage is.
const catalogue::DockItem* owning_item(const Window& window,
                                       std::span<const catalogue::DockItem> items,
                                       std::span<const Started> started) {
    if (window.pid) {
        const auto started_item = [&](int pid) -> const catalogue::DockItem* {
            for (const Started& s : started) {
                if (s.pid != pid) continue;
                // An entry whose item is no longer in items is passed over, and the search goes on
                // to later entries with the same pid.
                const auto item = std::ranges::find(items, s.item, &catalogue::DockItem::id);
                if (item != items.end()) return &*item;
            }
            return nullptr;
        };
        if (const auto* item = started_item(*window.pid)) return item;
        for (int parent : window.ancestors) {
            if (const auto* item = started_item(parent)) return item;
        }
    }
    // Where several items share a name, their order in items decides.
    for (const catalogue::DockItem& item : items) {
        if (matches_by_name(window, item)) return &item;
    }
    return nullptr;
}

std::vector<std::string> unowned_apps(std::span<const Window> windows,
                                      std::span<const catalogue::DockItem> items,
                                      std::span<const Started> started) {
    std::vector<std::string> apps;
    for (const Window& window : windows) {
        const std::string& app = window.app_id.empty() ? window.instance : window.app_id;
        // Ownership is tested for each window, so one app may have both owned and unowned windows,
        // and is listed for the latter.
        if (app.empty() || owning_item(window, items, started)) continue;
        const bool known = std::ranges::any_of(
            apps, [&](const std::string& other) { return equal_ignoring_ascii_case(other, app); });
        if (!known) apps.push_back(app);
    }
    return apps;
}

}  // namespace running

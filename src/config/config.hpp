#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ui/screen.hpp"

namespace config {

// One application of dock.toml. A key absent from the file leaves its field
// empty; a key written with an empty text is present.
struct AppEntry {
    std::optional<std::string> desktop;  // file name of a desktop entry, e.g. "firefox.desktop"
    std::optional<std::string> name;     // display name
    std::optional<std::string> exec;     // command line
    std::optional<std::string> icon;     // icon name or path

    bool operator==(const AppEntry&) const = default;
};

// When the dock gets out of the way.
enum class Hide {
    never,      // always shown
    automatic,  // hidden unless the pointer is on it ("auto")
    windows,    // hidden while a window overlaps its resting panel
};

// The longest reveal or hide delay dock.toml may set, milliseconds.
inline constexpr int kMaxDelayMs = 5000;

// The output value that puts a dock on every monitor.
inline constexpr std::string_view kAllOutputs = "all";

// The settings' defaults, for every record that carries one of them.
inline constexpr uint16_t kDefaultIconSize = 48;
inline constexpr float kDefaultMaxScale = 1.67f;
inline constexpr int kDefaultRevealDelayMs = 250;
inline constexpr int kDefaultHideDelayMs = 500;

// The whole of dock.toml, each field at its default when its key is absent.
struct Config {
    uint16_t icon_size = kDefaultIconSize;  // resting edge of every icon, logical pixels
    bool magnification = true;
    float max_scale = kDefaultMaxScale;  // scale of the icon right under the pointer
    std::string position = "bottom";     // read and checked, but places nothing (see edge)
    ui::Edge edge = ui::Edge::bottom;    // the edge of its monitor the dock stands on
    std::vector<AppEntry> app;           // in display order
    // The icon theme searched before the built-in search, e.g. "Papirus";
    // nothing when the key is absent. Never an empty text.
    std::optional<std::string> icon_theme;
    // The monitor to show the dock on, by connector name such as "HDMI-1";
    // nothing when the key is absent. Never an empty text; "all" (kAllOutputs)
    // puts a dock on every monitor.
    std::optional<std::string> output;
    // The dock follows the applications that run: marks them, brings their
    // windows forward on a press. Off, every press starts another process.
    bool running_apps = false;
    // With running_apps, running applications that have no item of their
    // own show after the items, behind a separator.
    bool show_unpinned = false;
    // Names from desktop entries follow the user's languages (Name[de]
    // before Name); off, Name alone.
    bool localized_names = false;
    // A secondary press on an item opens its menu (desktop actions, windows,
    // "Keep in dock"); off, it does nothing.
    bool item_menu = false;
    // Items can be dragged to another place or off the dock; a primary
    // click then starts its item on the release. Off, on the press.
    bool drag_items = false;
    Hide hide = Hide::never;
    // How long the pointer rests on the dock's edge of the screen before a hidden
    // dock shows, and how long after it left a shown one the dock hides.
    int reveal_delay_ms = kDefaultRevealDelayMs;
    int hide_delay_ms = kDefaultHideDelayMs;
    // Maximised windows stop above the dock's resting panel (while hide is
    // never).
    bool reserve_space = false;

    bool operator==(const Config&) const = default;
};

// The configuration used when there is no usable file: the per-key defaults
// and two applications, firefox.desktop and xterm.desktop.
Config default_config();

// A fault of a dock.toml text, described over several lines: where it is, the
// offending line with a marker under it, and what is wrong.
struct ConfigError {
    std::string description;
};

// A key of dock.toml that the dock does not read. The dock ignores it;
// --check names it, with the known key it may be a misspelling of.
struct UnknownKey {
    size_t line;  // from 1
    std::string key;
    // A table or an array of tables ([key] or [[key]]) rather than a value.
    bool table = false;
    // The [[app]] entry it is in, from 0; nothing at the top level.
    std::optional<size_t> app = std::nullopt;
    // The known key closest to it, if one is close enough.
    std::optional<std::string> suggestion = std::nullopt;

    bool operator==(const UnknownKey&) const = default;
};

// A text quoted the way messages about dock.toml show strings: in double
// quotes, with quotes, backslashes and control characters escaped.
std::string quoted(std::string_view text);

// The number of single-character insertions, deletions, substitutions and
// swaps of adjacent characters that turn one text into the other.
size_t edit_distance(std::string_view a, std::string_view b);

// The known word closest to word when it is close enough to be taken for a
// misspelling of it: one edit away for a word of up to five characters, two
// for a longer one. The first of equally close ones; nothing when none is
// close enough.
std::optional<std::string> closest_known(std::string_view word,
                                         const std::vector<std::string_view>& known);

// Reads dock.toml text into a Config.
std::variant<Config, ConfigError> parse_config(std::string_view text);
// The same, and the keys the text has that the dock does not read (of a text
// that gives a Config), in the order of the file, go to unknown.
std::variant<Config, ConfigError> parse_config(std::string_view text,
                                               std::vector<UnknownKey>& unknown);

// A loaded configuration and where it came from.
struct LoadedConfig {
    Config config;
    // The file chosen: the user's when it exists, else the system file;
    // nothing when neither exists.
    std::optional<std::string> file;
    // Whether config was read from that file; false when there is no file or
    // it could not be read or parsed, and config is the built-in one.
    bool from_file = false;
    // The keys of that file that the dock does not read.
    std::vector<UnknownKey> unknown_keys = {};
};

// Loads the configuration: the user's file under the home directory, else the
// system file, else the built-in configuration. A file that cannot be read or
// parsed is reported on standard error and gives the built-in configuration.
// home is the raw value of HOME, or nothing when it is unset.
LoadedConfig load_config_from(const std::optional<std::string>& home,
                              const std::string& system_file);

inline constexpr const char* kSystemConfigFile = "/etc/quorvel/dock.toml";

// The user's dock.toml for a raw HOME value, whether or not it exists.
std::string user_config_file(const std::optional<std::string>& home);

// load_config_from with the process's HOME and the system file.
LoadedConfig load_config();

// Loads the configuration from the given file instead of searching, with the
// same messages and the built-in configuration when it cannot be used.
LoadedConfig load_config_file(const std::string& file);

// The file given on the command line when there is one, else the search.
LoadedConfig load_config(const std::optional<std::string>& given);

// The desktop file names distributions give the applications of the
// built-in configuration, for a desktop value of it ("firefox.desktop" is
// "firefox-esr.desktop" on Debian); none for any other value.
std::vector<std::string> distribution_names(std::string_view desktop);

// user_config_file for the process's HOME.
std::string user_config_file();

}  // namespace config

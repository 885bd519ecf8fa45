#include "config/config.hpp"

#include <toml++/toml.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <utility>
#include <vector>

#include "base/diag.hpp"
#include "base/files.hpp"
#include "base/text.hpp"

namespace config {

namespace {

// A rule broken by one node of the document, located at that node.
struct Fault {
    toml::source_region where;
    std::string what;
};

// Keeps the fault that comes first in the file, so the message names the
// first problem a reader of the file would meet.
class FirstFault {
  public:
    void add(const toml::node& node, std::string what) {
        const toml::source_region& where = node.source();
        if (!fault_ || where.begin < fault_->where.begin) fault_ = Fault{where, std::move(what)};
    }
    const std::optional<Fault>& get() const { return fault_; }

  private:
    std::optional<Fault> fault_;
};

// The shortest text that reads back as the same double, with a decimal point
// so that it cannot be taken for an integer.
std::string float_text(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    std::string text(buffer, end);
    if (text.find_first_not_of("-0123456789") == std::string::npos) text += ".0";
    return text;
}

template <typename T>
std::string streamed(const T& value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

// What was found where something else was expected, e.g. "integer `5`".
std::string unexpected(const toml::node& node) {
    switch (node.type()) {
        case toml::node_type::string:
            return "string " + quoted(*node.value_exact<std::string>());
        case toml::node_type::integer:
            return "integer `" + std::to_string(*node.value_exact<int64_t>()) + "`";
        case toml::node_type::floating_point:
            return "floating point `" + float_text(*node.value_exact<double>()) + "`";
        case toml::node_type::boolean:
            return std::string("boolean `") + (*node.value_exact<bool>() ? "true" : "false") + "`";
        case toml::node_type::date:
            return "date `" + streamed(*node.value_exact<toml::date>()) + "`";
        case toml::node_type::time:
            return "time `" + streamed(*node.value_exact<toml::time>()) + "`";
        case toml::node_type::date_time:
            return "datetime `" + streamed(*node.value_exact<toml::date_time>()) + "`";
        case toml::node_type::array:
            return "sequence";
        case toml::node_type::table:
            return "map";
        case toml::node_type::none:
            break;
    }
    return "unit value";
}

std::string invalid_type(const toml::node& node, std::string_view expected) {
    return "invalid type: " + unexpected(node) + ", expected " + std::string(expected);
}

// The nearest 32-bit float, as IEEE rounding gives it: a finite double beyond
// the float range becomes the largest float or an infinity rather than
// undefined behaviour.
float to_f32(double value) {
    constexpr double kFloatMax = std::numeric_limits<float>::max();
    // Halfway between the largest float and the next power of two: from here
    // on rounding goes to infinity.
    constexpr double kOverflow = 0x1.ffffffp127;
    if (std::isfinite(value) && std::fabs(value) > kFloatMax) {
        const float magnitude = std::fabs(value) >= kOverflow
                                    ? std::numeric_limits<float>::infinity()
                                    : std::numeric_limits<float>::max();
        return value < 0 ? -magnitude : magnitude;
    }
    return static_cast<float>(value);
}

void read_icon_size(const toml::node& node, Config& config, FirstFault& faults) {
    if (!node.is_integer()) return faults.add(node, invalid_type(node, "u16"));
    const int64_t value = *node.value_exact<int64_t>();
    if (value < 0 || value > std::numeric_limits<uint16_t>::max()) {
        return faults.add(node,
                          "invalid value: integer `" + std::to_string(value) + "`, expected u16");
    }
    config.icon_size = static_cast<uint16_t>(value);
}

void read_max_scale(const toml::node& node, Config& config, FirstFault& faults) {
    if (node.is_floating_point()) {
        config.max_scale = to_f32(*node.value_exact<double>());
    } else if (node.is_integer()) {
        config.max_scale = static_cast<float>(*node.value_exact<int64_t>());
    } else {
        faults.add(node, invalid_type(node, "f32"));
    }
}

void read_boolean(const toml::node& node, bool& field, FirstFault& faults) {
    if (!node.is_boolean()) return faults.add(node, invalid_type(node, "a boolean"));
    field = *node.value_exact<bool>();
}

void read_string(const toml::node& node, std::string& field, FirstFault& faults) {
    if (!node.is_string()) return faults.add(node, invalid_type(node, "a string"));
    field = *node.value_exact<std::string>();
}

void read_optional_string(const toml::node* node, std::optional<std::string>& field,
                          FirstFault& faults) {
    if (!node) return;
    std::string value;
    read_string(*node, value, faults);
    field = std::move(value);
}

// A key that names something (a theme, a monitor): a string that is not
// empty, since an empty one names nothing.
void read_name(const toml::node& node, std::optional<std::string>& field, FirstFault& faults) {
    if (!node.is_string()) return faults.add(node, invalid_type(node, "a string"));
    std::string value = *node.value_exact<std::string>();
    if (value.empty()) {
        return faults.add(node, "invalid value: string \"\", expected a non-empty string");
    }
    field = std::move(value);
}

// A key that takes one of a few words.
template <class Value, size_t N>
void read_choice(const toml::node& node, Value& field,
                 const std::pair<std::string_view, Value> (&choices)[N], FirstFault& faults) {
    if (!node.is_string()) return faults.add(node, invalid_type(node, "a string"));
    const std::string value = *node.value_exact<std::string>();
    std::string expected;
    for (const auto& [word, choice] : choices) {
        if (value == word) {
            field = choice;
            return;
        }
        expected += (expected.empty() ? "" : ", ") + quoted(word);
    }
    faults.add(node, "unknown variant " + quoted(value) + ", expected one of " + expected);
}

constexpr std::pair<std::string_view, Hide> kHideWords[] = {
    {"never", Hide::never}, {"auto", Hide::automatic}, {"windows", Hide::windows}};
constexpr std::pair<std::string_view, ui::Edge> kEdgeWords[] = {{"bottom", ui::Edge::bottom},
                                                                {"top", ui::Edge::top},
                                                                {"left", ui::Edge::left},
                                                                {"right", ui::Edge::right}};

void read_hide(const toml::node& node, Hide& field, FirstFault& faults) {
    read_choice(node, field, kHideWords, faults);
}

void read_edge(const toml::node& node, ui::Edge& field, FirstFault& faults) {
    read_choice(node, field, kEdgeWords, faults);
}

void read_delay(const toml::node& node, int& field, FirstFault& faults) {
    if (!node.is_integer()) return faults.add(node, invalid_type(node, "milliseconds"));
    const int64_t value = *node.value_exact<int64_t>();
    if (value < 0 || value > kMaxDelayMs) {
        return faults.add(node, "invalid value: integer `" + std::to_string(value) +
                                    "`, expected milliseconds from 0 to " +
                                    std::to_string(kMaxDelayMs));
    }
    field = static_cast<int>(value);
}

// The four fields of an entry, in the order an entry written as an array
// gives them.
constexpr std::string_view kEntryKeys[] = {"desktop", "name", "exec", "icon"};

std::optional<std::string> AppEntry::*const kEntryFields[] = {&AppEntry::desktop, &AppEntry::name,
                                                              &AppEntry::exec, &AppEntry::icon};

AppEntry read_entry(const toml::node& node, FirstFault& faults) {
    AppEntry entry;
    if (const toml::table* table = node.as_table()) {
        for (size_t i = 0; i < std::size(kEntryKeys); ++i) {
            read_optional_string(table->get(kEntryKeys[i]), entry.*kEntryFields[i], faults);
        }
    } else if (const toml::array* array = node.as_array()) {
        // Read by position; elements past the fourth are ignored like
        // unknown keys.
        if (array->size() < std::size(kEntryKeys)) {
            faults.add(node, "invalid length " + std::to_string(array->size()) +
                                 ", expected struct AppEntry with 4 elements");
            return entry;
        }
        for (size_t i = 0; i < std::size(kEntryKeys); ++i) {
            read_optional_string(array->get(i), entry.*kEntryFields[i], faults);
        }
    } else {
        faults.add(node, invalid_type(node, "struct AppEntry"));
    }
    return entry;
}

void read_apps(const toml::node& node, Config& config, FirstFault& faults) {
    const toml::array* array = node.as_array();
    if (!array) return faults.add(node, invalid_type(node, "a sequence"));
    for (const toml::node& element : *array) config.app.push_back(read_entry(element, faults));
}

// A reader of one field, as a reader of the whole Config.
template <auto field, auto read>
void read_field(const toml::node& node, Config& config, FirstFault& faults) {
    read(node, config.*field, faults);
}

// Every top-level key the dock reads, with its reader.
using KeyReader = void (*)(const toml::node&, Config&, FirstFault&);
constexpr std::pair<std::string_view, KeyReader> kKeyReaders[] = {
    {"icon_size", read_icon_size},
    {"magnification", read_field<&Config::magnification, read_boolean>},
    {"max_scale", read_max_scale},
    {"position", read_field<&Config::position, read_string>},
    {"edge", read_field<&Config::edge, read_edge>},
    {"app", read_apps},
    {"icon_theme", read_field<&Config::icon_theme, read_name>},
    {"output", read_field<&Config::output, read_name>},
    {"running_apps", read_field<&Config::running_apps, read_boolean>},
    {"show_unpinned", read_field<&Config::show_unpinned, read_boolean>},
    {"localized_names", read_field<&Config::localized_names, read_boolean>},
    {"item_menu", read_field<&Config::item_menu, read_boolean>},
    {"drag_items", read_field<&Config::drag_items, read_boolean>},
    {"hide", read_field<&Config::hide, read_hide>},
    {"reveal_delay_ms", read_field<&Config::reveal_delay_ms, read_delay>},
    {"hide_delay_ms", read_field<&Config::hide_delay_ms, read_delay>},
    {"reserve_space", read_field<&Config::reserve_space, read_boolean>},
};

Config read_document(const toml::table& root, FirstFault& faults) {
    Config config;
    for (const auto& [key, read] : kKeyReaders) {
        if (const toml::node* node = root.get(key)) read(*node, config, faults);
    }
    return config;
}

// An unknown key and where its name stands.
using PlacedKey = std::pair<toml::source_position, UnknownKey>;

// The keys of a table that are not among the known ones, each with the
// known key it is closest to.
void add_unknown_keys(const toml::table& table, const std::vector<std::string_view>& known,
                      std::optional<size_t> app, std::vector<PlacedKey>& unknown) {
    for (const auto& [key, node] : table) {
        const std::string_view name = key.str();
        if (std::find(known.begin(), known.end(), name) != known.end()) continue;
        const bool is_table =
            node.is_table() || (node.is_array_of_tables() && !node.as_array()->empty());
        const toml::source_position where = key.source().begin;
        unknown.emplace_back(where, UnknownKey{where.line, std::string(name), is_table, app,
                                               closest_known(name, known)});
    }
}

std::vector<UnknownKey> unknown_keys(const toml::table& root) {
    std::vector<PlacedKey> placed;
    std::vector<std::string_view> known;
    for (const auto& [key, read] : kKeyReaders) known.push_back(key);
    add_unknown_keys(root, known, std::nullopt, placed);
    if (const toml::array* apps = root.get_as<toml::array>("app")) {
        const std::vector<std::string_view> entry_keys(std::begin(kEntryKeys),
                                                       std::end(kEntryKeys));
        for (size_t i = 0; i < apps->size(); ++i) {
            if (const toml::table* entry = apps->get_as<toml::table>(i)) {
                add_unknown_keys(*entry, entry_keys, i, placed);
            }
        }
    }
    // A table keeps its keys sorted by name: the file's order is restored.
    std::stable_sort(placed.begin(), placed.end(),
                     [](const PlacedKey& a, const PlacedKey& b) { return a.first < b.first; });
    std::vector<UnknownKey> unknown;
    for (PlacedKey& key : placed) unknown.push_back(std::move(key.second));
    return unknown;
}

// Line number (from 1) of text, without its line break; empty past the end.
std::string_view line_of(std::string_view text, size_t number) {
    for (size_t n = 1; n < number; ++n) {
        const size_t newline = text.find('\n');
        if (newline == std::string_view::npos) return {};
        text.remove_prefix(newline + 1);
    }
    text = text.substr(0, text.find('\n'));
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    return text;
}

size_t char_count(std::string_view text) {
    size_t count = 0;
    for (size_t pos = 0; pos < text.size(); pos += base::utf8_char_length(text, pos)) ++count;
    return count;
}

// The located description: the position, the line with its number, a marker
// under the faulty span and the fault itself. Positions count characters
// from 1; a span that runs past its line is marked to the end of the line.
std::string describe(std::string_view text, const toml::source_region& where,
                     std::string_view what) {
    const size_t line_number = std::max<size_t>(where.begin.line, 1);
    const size_t column = std::max<size_t>(where.begin.column, 1);
    const std::string_view line = line_of(text, line_number);
    const size_t line_chars = char_count(line);

    size_t span = 1;
    if (where.end.line == where.begin.line && where.end.column > where.begin.column) {
        span = where.end.column - where.begin.column;
    } else if (where.end.line > where.begin.line && line_chars >= column) {
        span = line_chars - column + 1;
    }

    const std::string number = std::to_string(line_number);
    std::string out = "TOML parse error at line " + number + ", column " + std::to_string(column);
    out.append("\n").append(number).append(" | ").append(line);
    out.append("\n").append(number.size(), ' ').append(" | ");
    out.append(column - 1, ' ').append(span, '^');
    out.append("\n").append(what);
    return out;
}

// The key at a position of the text, unquoted: a bare key, or a quoted one.
std::string key_at(std::string_view text, const toml::source_position& where) {
    std::string_view line = line_of(text, where.line);
    for (size_t n = 1; n < where.column && !line.empty(); ++n) {
        line.remove_prefix(base::utf8_char_length(line, 0));
    }
    if (!line.empty() && (line.front() == '"' || line.front() == '\'')) {
        const size_t close = line.find(line.front(), 1);
        return std::string(line.substr(1, close == std::string_view::npos ? close : close - 1));
    }
    const auto bare_end = std::find_if(line.begin(), line.end(), [](char c) {
        return !(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-');
    });
    return std::string(line.begin(), bare_end);
}

// The reader's own errors, worded for the file's author. A redefinition is
// a key given twice; the reader names it between single quotes, except for
// a dotted key, whose segment stands at the error position.
std::string syntax_fault(std::string_view text, const toml::parse_error& error) {
    const std::string_view message = error.description();
    if (message.find("cannot redefine existing") == std::string_view::npos) {
        return std::string(message);
    }
    const size_t open = message.find('\'');
    const size_t close = message.rfind('\'');
    const std::string key = open != close ? std::string(message.substr(open + 1, close - open - 1))
                                          : key_at(text, error.source().begin);
    return "duplicate key `" + key + "`";
}

}  // namespace

std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\0':
                out += "\\0";
                break;
            default:
                if (byte < 0x20 || byte == 0x7F) {
                    char hex[16];
                    std::snprintf(hex, sizeof hex, "\\u{%x}", byte);
                    out += hex;
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

Config default_config() {
    Config config;
    for (const char* desktop : {"firefox.desktop", "xterm.desktop"}) {
        config.app.emplace_back().desktop = desktop;
    }
    return config;
}

size_t edit_distance(std::string_view a, std::string_view b) {
    // Three rows of the table of distances between prefixes: the one before
    // the last is for swaps.
    std::vector<size_t> before(b.size() + 1), last(b.size() + 1), row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) last[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t substitution = last[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
            row[j] = std::min({last[j] + 1, row[j - 1] + 1, substitution});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                row[j] = std::min(row[j], before[j - 2] + 1);
            }
        }
        std::swap(before, last);
        std::swap(last, row);
    }
    return last[b.size()];
}

std::optional<std::string> closest_known(std::string_view word,
                                         const std::vector<std::string_view>& known) {
    const size_t allowed = word.size() <= 5 ? 1 : 2;
    std::optional<std::string> closest;
    size_t best = allowed + 1;
    for (const std::string_view candidate : known) {
        // The distance is at least the difference in length: a long key is
        // not compared at all.
        const size_t longer = std::max(word.size(), candidate.size());
        if (longer - std::min(word.size(), candidate.size()) >= best) continue;
        const size_t distance = edit_distance(word, candidate);
        if (distance < best) {
            best = distance;
            closest = std::string(candidate);
        }
    }
    return closest;
}

std::variant<Config, ConfigError> parse_config(std::string_view text,
                                               std::vector<UnknownKey>& unknown) {
    toml::table root;
    try {
        root = toml::parse(text);
    } catch (const toml::parse_error& error) {
        return ConfigError{describe(text, error.source(), syntax_fault(text, error))};
    }
    FirstFault faults;
    Config config = read_document(root, faults);
    if (const auto& fault = faults.get()) {
        return ConfigError{describe(text, fault->where, fault->what)};
    }
    unknown = unknown_keys(root);
    return config;
}

std::variant<Config, ConfigError> parse_config(std::string_view text) {
    std::vector<UnknownKey> ignored;
    return parse_config(text, ignored);
}

std::string user_config_file(const std::optional<std::string>& home) {
    const std::string base = home && base::is_valid_utf8(*home) ? base::join_path(*home, ".config")
                                                                : std::string("/tmp");
    return base::join_path(base, "quorvel/dock.toml");
}

LoadedConfig load_config_from(const std::optional<std::string>& home,
                              const std::string& system_file) {
    const std::string user_file = user_config_file(home);

    // The user's file is chosen as soon as it exists, even if it then cannot
    // be read: the system file is a fallback for its absence, not for its
    // faults.
    if (base::path_exists(user_file)) return load_config_file(user_file);
    if (base::path_exists(system_file)) return load_config_file(system_file);
    return {default_config(), std::nullopt, false};
}

LoadedConfig load_config_file(const std::string& chosen) {
    auto text = base::read_utf8_file(chosen);
    if (const auto* error = std::get_if<base::ReadError>(&text)) {
        base::diag("config read error: " + error->text);
        return {default_config(), chosen, false};
    }
    std::vector<UnknownKey> unknown;
    auto parsed = parse_config(std::get<std::string>(text), unknown);
    if (const auto* error = std::get_if<ConfigError>(&parsed)) {
        base::diag("config parse error: " + error->description);
        return {default_config(), chosen, false};
    }
    return {std::get<Config>(std::move(parsed)), chosen, true, std::move(unknown)};
}

namespace {

std::optional<std::string> home_directory() {
    const char* home = std::getenv("HOME");
    return home ? std::optional<std::string>(home) : std::nullopt;
}

}  // namespace

LoadedConfig load_config() {
    return load_config_from(home_directory(), kSystemConfigFile);
}

LoadedConfig load_config(const std::optional<std::string>& given) {
    return given ? load_config_file(*given) : load_config();
}

std::vector<std::string> distribution_names(std::string_view desktop) {
    if (desktop == "firefox.desktop") {
        return {"firefox-esr.desktop", "org.mozilla.firefox.desktop"};
    }
    if (desktop == "xterm.desktop") return {"debian-xterm.desktop"};
    return {};
}

std::string user_config_file() {
    return user_config_file(home_directory());
}

}  // namespace config

#include "running/sway_tree.hpp"

#include <json-glib/json-glib.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

#include "base/text.hpp"

namespace running {

namespace {

// json-glib reads nested arrays and objects recursively: text nested deeply
// enough (a few tens of thousands of levels) overflows the stack. It also
// takes comments and single-quoted strings, where brackets would not count
// the same as in plain JSON. So text goes to it only when it is nested no
// deeper than the bound as plain JSON counts, and has no comment, no
// single-quoted string and no NUL byte, none of which sway sends.
bool is_plainly_nested(std::string_view json) {
    size_t depth = 0;
    bool in_string = false;
    for (size_t i = 0; i < json.size(); ++i) {
        const char c = json[i];
        if (c == '\0') return false;
        if (in_string) {
            if (c == '"') {
                in_string = false;
            } else if (c == '\\') {
                // The escaped byte, whatever it is, is part of the string.
                ++i;
                if (i < json.size() && json[i] == '\0') return false;
            }
            continue;
        }
        switch (c) {
            case '"':
                in_string = true;
                break;
            case '[':
            case '{':
                if (++depth > kMaxSwayJsonNesting) return false;
                break;
            case ']':
            case '}':
                if (depth > 0) --depth;
                break;
            case '/':
            case '\'':
                return false;
            default:
                break;
        }
    }
    return true;
}

// A member that is a plain value of the given type; nothing when it is
// missing, null or of another type.
JsonNode* value_member(JsonObject* object, const char* name, GType type) {
    JsonNode* node = json_object_get_member(object, name);
    if (!node || !JSON_NODE_HOLDS_VALUE(node) || json_node_get_value_type(node) != type) {
        return nullptr;
    }
    return node;
}

std::optional<int64_t> integer_member(JsonObject* object, const char* name) {
    JsonNode* node = value_member(object, name, G_TYPE_INT64);
    if (!node) return std::nullopt;
    return json_node_get_int(node);
}

bool boolean_member(JsonObject* object, const char* name) {
    JsonNode* node = value_member(object, name, G_TYPE_BOOLEAN);
    return node && json_node_get_boolean(node);
}

const char* string_member(JsonObject* object, const char* name) {
    JsonNode* node = value_member(object, name, G_TYPE_STRING);
    return node ? json_node_get_string(node) : nullptr;
}

JsonObject* object_member(JsonObject* object, const char* name) {
    JsonNode* node = json_object_get_member(object, name);
    return node && JSON_NODE_HOLDS_OBJECT(node) ? json_node_get_object(node) : nullptr;
}

JsonArray* array_member(JsonObject* object, const char* name) {
    JsonNode* node = json_object_get_member(object, name);
    return node && JSON_NODE_HOLDS_ARRAY(node) ? json_node_get_array(node) : nullptr;
}

// At most kMaxSwayText bytes (json-glib has checked that the text is UTF-8).
std::string bounded_text(const char* text) {
    if (!text) return {};
    return std::string(base::utf8_prefix(text, kMaxSwayText));
}

bool is_within(int64_t value, int64_t lowest) {
    return value >= lowest && value <= kMaxSwayCoordinate;
}

// The view's "rect" and the title bar above it. "rect" leaves the title bar
// out; its "deco_rect" has the bar's height. (sway draws the bar of a
// floating or tiled view right above it; of a stacked one, the last row of
// its container's header.) sway also tells a new view's rect before it has
// given it a title bar, as the whole of its place, and says nothing when
// the bar comes: with the bar, a view's area is the same before and after.
std::optional<ui::PixelRect> area_of(JsonObject* container) {
    JsonObject* rect = object_member(container, "rect");
    if (!rect) return std::nullopt;
    const auto x = integer_member(rect, "x");
    auto y = integer_member(rect, "y");
    const auto width = integer_member(rect, "width");
    auto height = integer_member(rect, "height");
    if (!x || !y || !width || !height) return std::nullopt;
    if (!is_within(*x, -kMaxSwayCoordinate) || !is_within(*y, -kMaxSwayCoordinate) ||
        !is_within(*width, 0) || !is_within(*height, 0)) {
        return std::nullopt;
    }
    JsonObject* title_bar = object_member(container, "deco_rect");
    const auto bar = title_bar ? integer_member(title_bar, "height") : std::nullopt;
    if (bar && is_within(*bar, 0) && is_within(*y - *bar, -kMaxSwayCoordinate) &&
        is_within(*height + *bar, 0)) {
        *y -= *bar;
        *height += *bar;
    }
    return ui::PixelRect{static_cast<int>(*x), static_cast<int>(*y), static_cast<int>(*width),
                         static_cast<int>(*height)};
}

// The window a container without children shows, if it is a view.
std::optional<Window> view_of(JsonObject* container) {
    const char* type = string_member(container, "type");
    if (!type || (std::string_view(type) != "con" && std::string_view(type) != "floating_con")) {
        return std::nullopt;
    }
    const auto pid = integer_member(container, "pid");
    const char* app_id = string_member(container, "app_id");
    if (!pid && !app_id && !integer_member(container, "window")) return std::nullopt;
    const auto id = integer_member(container, "id");
    if (!id || *id < 0) return std::nullopt;

    Window window;
    window.id = static_cast<uint64_t>(*id);
    JsonObject* x11 = object_member(container, "window_properties");
    window.app_id = bounded_text(app_id ? app_id : x11 ? string_member(x11, "class") : nullptr);
    if (x11) window.instance = bounded_text(string_member(x11, "instance"));
    if (pid && *pid > 0 && *pid <= std::numeric_limits<int>::max()) {
        window.pid = static_cast<int>(*pid);
    }
    window.active = boolean_member(container, "focused");
    window.area = area_of(container);
    const auto fullscreen_mode = integer_member(container, "fullscreen_mode");
    window.fullscreen = fullscreen_mode && *fullscreen_mode != 0;
    window.on_current_desktop = boolean_member(container, "visible");
    return window;
}

void collect_views(JsonNode* node, size_t depth, std::vector<Window>& windows) {
    if (windows.size() >= kMaxSwayWindows || depth > kMaxSwayTreeDepth) return;
    if (!JSON_NODE_HOLDS_OBJECT(node)) return;
    JsonObject* container = json_node_get_object(node);
    JsonArray* const children[] = {array_member(container, "nodes"),
                                   array_member(container, "floating_nodes")};
    const bool leaf = std::ranges::none_of(
        children, [](JsonArray* list) { return list && json_array_get_length(list) > 0; });
    if (leaf) {
        if (auto window = view_of(container)) windows.push_back(std::move(*window));
        return;
    }
    for (JsonArray* list : children) {
        if (!list) continue;
        const guint length = json_array_get_length(list);
        for (guint i = 0; i < length && windows.size() < kMaxSwayWindows; ++i) {
            collect_views(json_array_get_element(list, i), depth + 1, windows);
        }
    }
}

// The windows of text that is plainly nested, or nothing when json-glib
// does not take it (it takes only UTF-8).
std::optional<std::vector<Window>> parse_plain_tree(std::string_view json) {
    const std::unique_ptr<JsonParser, decltype(&g_object_unref)> parser(json_parser_new(),
                                                                        g_object_unref);
    if (!json_parser_load_from_data(parser.get(), json.empty() ? "" : json.data(),
                                    static_cast<gssize>(json.size()), nullptr)) {
        return std::nullopt;
    }
    JsonNode* root = json_parser_get_root(parser.get());
    if (!root || !JSON_NODE_HOLDS_OBJECT(root)) return std::nullopt;

    std::vector<Window> windows;
    collect_views(root, 0, windows);
    // Container ids grow as sway makes containers; one that comes twice is
    // kept where it first came.
    std::stable_sort(windows.begin(), windows.end(),
                     [](const Window& a, const Window& b) { return a.id < b.id; });
    windows.erase(std::unique(windows.begin(), windows.end(),
                              [](const Window& a, const Window& b) { return a.id == b.id; }),
                  windows.end());
    return windows;
}

size_t skip_space(std::string_view json, size_t i) {
    while (i < json.size() &&
           (json[i] == ' ' || json[i] == '\t' || json[i] == '\n' || json[i] == '\r')) {
        ++i;
    }
    return i;
}

struct JsonString {
    // Between the quotes, escapes as they are.
    std::string_view text;
    bool escaped = false;
    // Just past the closing quote.
    size_t end = 0;
};

// The string starting at json[i], if one does and ends.
std::optional<JsonString> string_at(std::string_view json, size_t i) {
    if (i >= json.size() || json[i] != '"') return std::nullopt;
    bool escaped = false;
    for (size_t j = i + 1; j < json.size(); ++j) {
        if (json[j] == '\\') {
            escaped = true;
            ++j;
        } else if (json[j] == '"') {
            return JsonString{json.substr(i + 1, j - i - 1), escaped, j + 1};
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::vector<Window>> parse_sway_tree(std::string_view json) {
    if (!is_plainly_nested(json)) return std::nullopt;
    auto windows = parse_plain_tree(json);
    if (windows || g_utf8_validate_len(json.data(), json.size(), nullptr)) return windows;
    // One client's bytes must not hide every window: they are replaced, and
    // the rest read. Only text that failed is looked at again, so that
    // valid text costs nothing more. (The replacement is never ASCII: the
    // nesting is as it was.)
    const std::unique_ptr<gchar, decltype(&g_free)> valid(
        g_utf8_make_valid(json.data(), static_cast<gssize>(json.size())), g_free);
    return parse_plain_tree(valid.get());
}

std::optional<std::string_view> sway_event_change(std::string_view json) {
    size_t i = skip_space(json, 0);
    if (i >= json.size() || json[i] != '{') return std::nullopt;
    const auto name = string_at(json, skip_space(json, i + 1));
    if (!name || name->escaped || name->text != "change") return std::nullopt;
    i = skip_space(json, name->end);
    if (i >= json.size() || json[i] != ':') return std::nullopt;
    const auto value = string_at(json, skip_space(json, i + 1));
    if (!value || value->escaped) return std::nullopt;
    return value->text;
}

}  // namespace running

/*
 * Checks how the JSON texts that sway sends are read: which containers become windows, what each
 * window carries, and which texts are refused. The builders nest: view() writes one container,
 * tree() or nested_view() sets it below a root, and parse_exactly() hands the text to
 * parse_sway_tree. The result is compared with plain_view(), the counterpart of view()'s defaults,
 * changed where a row differs from them. No result means the text was not a tree, while an empty
 * list means a tree without views. sway_event_change is tested apart with texts of its own, since
 * it looks only at the front of an event.
 */
#include "running/sway_tree.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace running {

// Windows shown as gtest prints them when a comparison fails.
void PrintTo(const Window& window, std::ostream* out) {
    *out << "{id " << window.id << ", app_id \"" << window.app_id << "\", instance \""
         << window.instance << "\", pid " << (window.pid ? std::to_string(*window.pid) : "none")
         << (window.active ? ", active" : "") << ", area ";
    // The area is optional, so it is read only when set. "none" keeps a window without an area
    // apart from one whose area is 0x0.
    if (window.area) {
        *out << window.area->x << "," << window.area->y << " " << window.area->width << "x"
             << window.area->height;
    } else {
        *out << "none";
    }
    *out << (window.fullscreen ? ", fullscreen" : "")
         << (window.on_current_desktop ? ", shown" : ", not shown") << "}";
}

}  // namespace running

namespace {

using running::kMaxSwayText;
using running::kMaxSwayTreeDepth;
using running::kMaxSwayWindows;
using running::Window;
using ui::PixelRect;
using Windows = std::vector<Window>;

// Reads the file in binary mode, so the parser gets its bytes unchanged. A file that cannot be
// opened gives an empty string, which the parser refuses, so the caller's ASSERT_TRUE stops the
// test there.
std::string fixture(const std::string& name) {
    std::ifstream in(std::string(FIXTURES_DIR) + "/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The text in a heap block of its own size, so that a read past the end is
// one the sanitizers see.
std::optional<Windows> parse_exactly(const std::string& text) {
    // A std::string keeps a readable NUL behind its last character, which would hide a read one
    // past the end. The vector has no such byte, and the view carries the length because no
    // terminator marks the end.
    const std::vector<char> bytes(text.begin(), text.end());
    return running::parse_sway_tree(std::string_view(bytes.data(), bytes.size()));
}

// A tree of one output with one workspace holding the given containers.
std::string tree(const std::vector<std::string>& containers) {
    // The comma goes before each container but the first, told by nodes still being empty. An
    // empty string as the first container would therefore upset the separators.
    std::string nodes;
    for (const auto& container : containers) nodes += (nodes.empty() ? "" : ",") + container;
    // The three outer levels carry neither a pid, an app id nor a window, so they add no window of
    // their own and the result holds only what the containers give.
    return R"({"id":1,"type":"root","nodes":[{"id":2,"type":"output","nodes":[)"
           R"({"id":3,"type":"workspace","nodes":[)" +
           nodes + "]}]}]}";
}

// A tiled view: the given members after the defaults, which they replace
// (of a member given twice, the last counts).
std::string view(const std::string& members) {
    // The defaults describe a complete view, so a row states only what it changes. A default
    // cannot be taken out, only replaced, which is why rows pass null for a member that should
    // count as absent.
    return R"({"type":"con","id":50,"pid":500,"app_id":"app","focused":false,"visible":true,)"
           R"("fullscreen_mode":0,"rect":{"x":1,"y":2,"width":3,"height":4},"nodes":[],)"
           R"("floating_nodes":[])" +
           (members.empty() ? "" : "," + members) + "}";
}

// What view() gives with no members of its own.
Window plain_view() {
    // This must stay in step with the defaults in view(): id 50, pid 500 and the rect 1, 2, 3, 4
    // appear in both. A change to one alone makes nearly every row of the table fail.
    return {.id = 50,
            .app_id = "app",
            .pid = 500,
            .area = ui::PixelRect{1, 2, 3, 4},
            .on_current_desktop = true};
}

// A view nested depth levels down from the root (the root is 0).
std::string nested_view(size_t depth) {
    // The wrappers fill levels 1 to depth - 1 and the view stands at depth. For a depth of 3 each
    // loop runs twice: containers at levels 1 and 2, the view at 3. Writing level + 1 < depth
    // instead of level < depth - 1 keeps a depth of 0 from wrapping round.
    std::string text;
    for (size_t level = 0; level + 1 < depth; ++level) text += R"({"type":"con","nodes":[)";
    text += view("");
    for (size_t level = 0; level + 1 < depth; ++level) text += "]}";
    return R"({"type":"root","nodes":[)" + text + "]}";
}

// Runs over a whole tree from a file rather than built text, so tiled, floating, hidden,
// scratchpad and fullscreen windows are read side by side and in one pass.
TEST(ParseSwayTree, EveryKindOfViewComesWithWhatSwaySaysOfIt) {
    const auto windows = parse_exactly(fixture("sway/tree.json"));
    ASSERT_TRUE(windows);
    // The windows are listed by rising id, the order in which the parser returns them, because the
    // vectors are compared element by element. The areas cover the title bar where a window has
    // one.
    const Windows expected = {
        // A tiled xdg-shell window with the focus, and its title bar.
        {.id = 5,
         .app_id = "org.example.Editor",
         .pid = 100,
         .active = true,
         .area = ui::PixelRect{0, 0, 640, 720},
         .on_current_desktop = true},
        // Tiled in a split container, without a title bar.
        {.id = 6,
         .app_id = "foot",
         .pid = 101,
         .area = ui::PixelRect{640, 25, 640, 335},
         .on_current_desktop = true},
        // A floating Xwayland window: its class and instance; its title bar.
        {.id = 8,
         .app_id = "XTerm",
         .instance = "xterm",
         .pid = 102,
         .area = ui::PixelRect{300, 355, 484, 341},
         .on_current_desktop = true},
        // On a workspace not shown.
        {.id = 10,
         .app_id = "org.example.Mail",
         .pid = 103,
         .area = ui::PixelRect{0, 25, 1280, 695},
         .on_current_desktop = false},
        // In the scratchpad.
        {.id = 12,
         .app_id = "org.example.Notes",
         .pid = 104,
         .area = ui::PixelRect{440, 135, 400, 425},
         .on_current_desktop = false},
        // Fullscreen on the second output.
        {.id = 14,
         .app_id = "org.example.Player",
         .pid = 105,
         .area = ui::PixelRect{1280, 0, 1024, 720},
         .fullscreen = true,
         .on_current_desktop = true},
    };
    EXPECT_EQ(*windows, expected);
    // The expected windows leave these two fields at their defaults, so the comparison above does
    // not say which values those are. They are pinned here: not minimised, and listed.
    for (const Window& window : *windows) {
        EXPECT_FALSE(window.minimised);
        EXPECT_TRUE(window.listed);
    }
}

// Each row changes one thing about a view or its surroundings and states the whole result, so a
// bad member is also shown not to disturb the good ones beside it.
TEST(ParseSwayTree, Table) {
    struct Case {
        const char* what;
        std::string json;
        std::optional<Windows> parsed;
    };
    // Applies the change to a fresh plain_view() and wraps it in a list of one. Each row starts
    // from the defaults again, so no change carries over to another.
    const auto with = [](auto change) {
        Window window = plain_view();
        change(window);
        return Windows{window};
    };
    // A rect that cannot be used costs the window its area and nothing else; the window itself
    // stays in the list.
    const auto no_area = with([](Window& w) { w.area.reset(); });
    const std::string long_id(1000, 'x');
    // 'é' is two bytes; byte 256 is the second of one, so the cut keeps 255.
    std::string accented = "a";
    // The text is 401 bytes long. The "a" and 127 whole characters make 255 bytes, and one more
    // would make 257, so a plain cut at 256 bytes would leave half a character at the end.
    for (int i = 0; i < 200; ++i) accented += "\xC3\xA9";
    // The brackets balance, so this is valid JSON. An array is refused as a root anyway; the row
    // shows that a parser gets as far as refusing it without using up the stack.
    const std::string deep_text = std::string(100000, '[') + std::string(100000, ']');
    std::string deep_objects;
    // Here the root is an object and the text is valid JSON once closed, so neither its syntax nor
    // the kind of its root can be the ground for refusing it. That leaves the depth.
    for (int i = 0; i < 100000; ++i) deep_objects += R"({"nodes":)";
    deep_objects += "1" + std::string(100000, '}');

    // Most rows lean on a pair of neighbours. A height of 16777217 drops the area while 16777216
    // is kept. A title bar of 16777214 on a height of 4 would make 16777218, so the title bar is
    // ignored and the plain rect stays. In the NUL row, 16 counts the 15 characters of the object
    // and the NUL behind them, which a plain literal would lose. An unusable id drops the whole
    // window, but an unusable pid or app id is only left unset.
    const Case cases[] = {
        // Not a tree at all.
        {"empty", "", std::nullopt},
        {"not JSON", "i3-ipc", std::nullopt},
        {"cut short", tree({view("")}).substr(0, 60), std::nullopt},
        {"an array", "[" + view("") + "]", std::nullopt},
        {"a number", "42", std::nullopt},
        {"a string", R"("root")", std::nullopt},
        {"nested a hundred thousand deep", deep_text, std::nullopt},
        {"objects nested a hundred thousand deep", deep_objects, std::nullopt},
        {"a comment", R"({/* "[" */"type":"root"})", std::nullopt},
        {"single quotes", R"({'type':'root'})", std::nullopt},
        {"a NUL byte", std::string("{\"type\":\"root\"}\0", 16), std::nullopt},
        {"neither JSON nor UTF-8", "{\"nodes\":[\"\xFF", std::nullopt},
        // Trees without views.
        {"an empty object", "{}", Windows{}},
        {"no containers", tree({}), Windows{}},
        {"a split container without children", tree({R"({"type":"con","id":7,"window":null})"}),
         Windows{}},
        {"a workspace with a pid", tree({view(R"("type":"workspace")")}), Windows{}},
        {"a type that is not a string", tree({view(R"("type":4)")}), Windows{}},
        {"a container with children is no view",
         tree({view(R"("id":60,"nodes":[)" + view("") + "]")}), Windows{plain_view()}},
        {"children under floating_nodes are walked too",
         tree({R"({"type":"con","id":7,"nodes":[],"floating_nodes":[)" + view("") + "]}"}),
         Windows{plain_view()}},
        {"children that are not containers",
         tree({R"({"type":"con","id":7,"nodes":[1,"a",null,[],)" + view("") + "]}"}),
         Windows{plain_view()}},
        {"children not in an array", tree({view(R"("nodes":{"a":1})")}), Windows{plain_view()}},
        // What makes a view, and what it says.
        {"a view", tree({view("")}), Windows{plain_view()}},
        {"a floating view", tree({view(R"("type":"floating_con")")}), Windows{plain_view()}},
        {"a view known by its pid alone", tree({view(R"("app_id":null)")}),
         with([](Window& w) { w.app_id.clear(); })},
        {"a view known by its app id alone", tree({view(R"("pid":null)")}),
         with([](Window& w) { w.pid.reset(); })},
        {"a view known by its X11 window alone",
         tree({view(R"("pid":null,"app_id":null,)"
                    R"("window":77)")}),
         with([](Window& w) {
             // With the pid and the app id both null, the number in "window" is enough to make the
             // container a view. The next row shows that the same number as a string is not.
             w.pid.reset();
             w.app_id.clear();
         })},
        {"an X11 window that is a string",
         tree({view(R"("pid":null,"app_id":null,)"
                    R"("window":"77")")}),
         Windows{}},
        {"an Xwayland view: class and instance",
         tree({view(R"("app_id":null,"window_properties":{"class":"XTerm","instance":"xterm"})")}),
         with([](Window& w) {
             // The class stands in for the app id only when that is null, while the instance is
             // taken in either case, as the next row shows with "app" kept beside "xterm".
             w.app_id = "XTerm";
             w.instance = "xterm";
         })},
        {"an app id goes before the class",
         tree({view(R"("window_properties":{"class":"XTerm","instance":"xterm"})")}),
         with([](Window& w) { w.instance = "xterm"; })},
        {"window properties that are not an object",
         tree({view(R"("app_id":null,"window_properties":"XTerm")")}),
         with([](Window& w) { w.app_id.clear(); })},
        {"focused", tree({view(R"("focused":true)")}), with([](Window& w) { w.active = true; })},
        {"focused as a number", tree({view(R"("focused":1)")}), Windows{plain_view()}},
        {"not visible", tree({view(R"("visible":false)")}),
         with([](Window& w) { w.on_current_desktop = false; })},
        {"visible missing", tree({view(R"("visible":null)")}),
         with([](Window& w) { w.on_current_desktop = false; })},
        {"fullscreen on its workspace", tree({view(R"("fullscreen_mode":1)")}),
         with([](Window& w) { w.fullscreen = true; })},
        {"fullscreen globally", tree({view(R"("fullscreen_mode":2)")}),
         with([](Window& w) { w.fullscreen = true; })},
        {"fullscreen as a boolean", tree({view(R"("fullscreen_mode":true)")}),
         Windows{plain_view()}},
        // Numbers of every kind.
        {"an id that is a string", tree({view(R"("id":"50")")}), Windows{}},
        {"a negative id", tree({view(R"("id":-1)")}), Windows{}},
        {"an id of 2^63 - 1", tree({view(R"("id":9223372036854775807)")}),
         with([](Window& w) { w.id = 9223372036854775807u; })},
        {"an id as a fraction", tree({view(R"("id":50.5)")}), Windows{}},
        {"a pid that is a string", tree({view(R"("pid":"500")")}),
         with([](Window& w) { w.pid.reset(); })},
        {"a pid of 0", tree({view(R"("pid":0)")}), with([](Window& w) { w.pid.reset(); })},
        {"a negative pid", tree({view(R"("pid":-5)")}), with([](Window& w) { w.pid.reset(); })},
        {"a pid past int", tree({view(R"("pid":4294967296)")}),
         with([](Window& w) { w.pid.reset(); })},
        {"an app id that is a number", tree({view(R"("app_id":5)")}),
         with([](Window& w) { w.app_id.clear(); })},
        {"no rect", tree({view(R"("rect":null)")}), no_area},
        {"a rect that is an array", tree({view(R"("rect":[1,2,3,4])")}), no_area},
        {"a rect missing its height", tree({view(R"("rect":{"x":1,"y":2,"width":3})")}), no_area},
        {"a rect with a string", tree({view(R"("rect":{"x":"1","y":2,"width":3,"height":4})")}),
         no_area},
        {"a rect with a fraction", tree({view(R"("rect":{"x":1.5,"y":2,"width":3,"height":4})")}),
         no_area},
        {"a negative width", tree({view(R"("rect":{"x":1,"y":2,"width":-3,"height":4})")}),
         no_area},
        {"a coordinate far out",
         tree({view(R"("rect":{"x":1,"y":99999999999,"width":3,)"
                    R"("height":4})")}),
         no_area},
        {"a size far out", tree({view(R"("rect":{"x":1,"y":2,"width":3,"height":16777217})")}),
         no_area},
        {"a title bar", tree({view(R"("deco_rect":{"x":0,"y":0,"width":3,"height":2})")}),
         with([](Window& w) {
             // The title bar lies above the rect, so its height of 2 moves y from 2 to 0 and makes
             // the height 4 + 2 = 6. The x and width still come from the rect.
             w.area = ui::PixelRect{1, 0, 3, 6};
         })},
        {"a title bar of no height", tree({view(R"("deco_rect":{"height":0})")}),
         Windows{plain_view()}},
        {"a title bar that is not an object", tree({view(R"("deco_rect":25)")}),
         Windows{plain_view()}},
        {"a title bar of a height that is a string", tree({view(R"("deco_rect":{"height":"2"})")}),
         Windows{plain_view()}},
        {"a title bar of a negative height", tree({view(R"("deco_rect":{"height":-2})")}),
         Windows{plain_view()}},
        {"a title bar taller than is kept", tree({view(R"("deco_rect":{"height":16777214})")}),
         Windows{plain_view()}},
        {"negative coordinates and an empty area",
         tree({view(R"("rect":{"x":-100,"y":-16777216,"width":0,"height":16777216})")}),
         with([](Window& w) {
             // Both limits are themselves allowed: a coordinate of -16777216 and a size of
             // 16777216. A width of 0 still gives an area, unlike a negative one.
             w.area = ui::PixelRect{-100, -16777216, 0, 16777216};
         })},
        // Text and counts.
        {"a long app id is cut", tree({view(R"("app_id":")" + long_id + R"(")")}),
         with([&](Window& w) { w.app_id = long_id.substr(0, kMaxSwayText); })},
        {"a long app id is cut between characters",
         tree({view(R"("app_id":")" + accented + R"(")")}),
         with([&](Window& w) { w.app_id = accented.substr(0, 255); })},
        {"an app id with an escaped NUL ends there", tree({view(R"("app_id":"ab\u0000cd")")}),
         with([](Window& w) { w.app_id = "ab"; })},
        // What clients gave sway, passed on as it was: bytes that are not
        // UTF-8 stand replaced, and the rest is read.
        {"an app id that is not UTF-8", tree({view("\"app_id\":\"\xFF\xFE\"")}),
         with([](Window& w) { w.app_id = "\uFFFD\uFFFD"; })},
        {"a Latin-1 title", tree({view("\"name\":\"caf\xE9\"")}), Windows{plain_view()}},
        {"an X11 title and class cut inside a character",
         tree({view("\"app_id\":null,\"window_properties\":{\"title\":\"caf\xC3\","
                    "\"class\":\"Caf\xC3\",\"instance\":\"caf\xC3\xA9\"}")}),
         with([](Window& w) {
             // A lone first byte of a two-byte character becomes U+FFFD, while the whole character
             // in the instance stays. U+FFFD takes three bytes in UTF-8, so in the next row it
             // does not fit into the two bytes left and is dropped, not split.
             w.app_id = "Caf\uFFFD";
             w.instance = "caf\u00E9";
         })},
        {"a replacement that does not fit is left out whole",
         tree({view(R"("app_id":")" + std::string(kMaxSwayText - 2, 'x') + "\xE9\"")}),
         with([](Window& w) { w.app_id = std::string(kMaxSwayText - 2, 'x'); })},
        {"views come by id, each once",
         tree({view(R"("id":9,"app_id":"nine")"), view(R"("id":3,"app_id":"three")"),
               view(R"("id":9,"app_id":"again")")}),
         Windows{
             [] {
                 // The result is sorted, so id 3 comes first although id 9 stands before it in the
                 // tree. Both windows have pid 500, so it is the id alone that tells them apart.
                 Window w = plain_view();
                 w.id = 3;
                 w.app_id = "three";
                 return w;
             }(),
             [] {
                 Window w = plain_view();
                 // Of the two views with id 9 the first in the tree is kept, hence "nine" and not
                 // "again".
                 w.id = 9;
                 w.app_id = "nine";
                 return w;
             }(),
         }},
        {"a view as deep as is looked", nested_view(kMaxSwayTreeDepth), Windows{plain_view()}},
        {"a view deeper than is looked", nested_view(kMaxSwayTreeDepth + 1), Windows{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An optional without a value is unequal to one holding an empty list, so a refused text
        // cannot pass for a tree without views. EXPECT lets the remaining rows run after a
        // failure.
        EXPECT_EQ(parse_exactly(c.json), c.parsed);
    }
}

// The change is found only as the first member of the object, and what follows its string is not
// examined. Broken text after it therefore does no harm, and a change further back is not found.
TEST(SwayEventChange, Table) {
    struct Case {
        const char* what;
        std::string json;
        // An empty change is still a change, so it is kept apart from having none.
        std::optional<std::string_view> change;
    };
    // The title holds escaped quotes, braces and brackets, which would mislead a scan that counted
    // them without regard to strings.
    const std::string container =
        R"({"id":5,"name":"a \"quoted\" title, with {braces} and [brackets]","nodes":[{}],)"
        R"("rect":{"x":0}})";
    // When the name is given twice the first counts here, the reverse of view()'s members, because
    // reading stops there. Escapes are not decoded, neither in the name nor in the change: both
    // rows with one give no result.
    const Case cases[] = {
        {"as sway sends it", R"({"change":"title","container":)" + container + "}", "title"},
        {"with space around", " {\n \"change\" :\t\"focus\" \r}", "focus"},
        {"the first of two", R"({"change":"new","change":"close"})", "new"},
        {"before a title not UTF-8", "{\"change\":\"title\",\"container\":{\"name\":\"caf\xE9\"}}",
         "title"},
        {"before text cut short", R"({"change":"title","container":{"name":"ca)", "title"},
        {"an empty change", R"({"change":""})", ""},
        // No change known.
        {"empty", "", std::nullopt},
        {"not an object", R"(["change","title"])", std::nullopt},
        {"no change", R"({"container":)" + container + "}", std::nullopt},
        {"only inside another member", R"({"container":{"change":"title"}})", std::nullopt},
        {"only inside a string", R"({"a":"\",\"change\":\"title","b":1})", std::nullopt},
        {"a change that is not a string", R"({"change":5})", std::nullopt},
        {"a change with an escape", R"({"change":"tit\u006ce"})", std::nullopt},
        {"a name with an escape", R"({"chang\u0065":"title"})", std::nullopt},
        {"cut inside the change", R"({"change":"tit)", std::nullopt},
        {"cut before it", R"({"container":{"name":"title"})", std::nullopt},
        {"no colon", R"({"change" "title"})", std::nullopt},
        {"a member name that is not a string", R"({change:"title"})", std::nullopt},
        // sway sends it first; elsewhere it is not looked for.
        {"after other members", R"({"container":)" + container + R"(,"change":"move"})",
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // In a block of its own size, so that a read past the end is seen.
        const std::vector<char> bytes(c.json.begin(), c.json.end());
        // The result is compared while bytes is still alive, as a view into the text would need.
        EXPECT_EQ(running::sway_event_change(std::string_view(bytes.data(), bytes.size())),
                  c.change);
    }
}

// The ids fall as the tree goes on, so taking the first windows and taking the lowest ids give
// different results, and the test can tell which was done.
TEST(ParseSwayTree, AtMostSoManyWindowsAreTaken) {
    std::vector<std::string> views;
    // The count goes 100 past the limit, and the ids differ, so it is the limit and not the
    // dropping of repeated ids that shortens the list. The ids stay above 0 while kMaxSwayWindows
    // + 100 is at most 100000.
    for (size_t i = 0; i < kMaxSwayWindows + 100; ++i) {
        views.push_back(view(R"("id":)" + std::to_string(100000 - i)));
    }
    const auto windows = parse_exactly(tree(views));
    ASSERT_TRUE(windows);
    // This must stop the test on failure, since front() and back() may not be called on an empty
    // list.
    ASSERT_EQ(windows->size(), kMaxSwayWindows);
    // The first ones in the tree, ordered by id.
    EXPECT_EQ(windows->front().id, 100000 - kMaxSwayWindows + 1);
    // Had the windows been sorted before the cut, the highest id left would be 99900 instead.
    EXPECT_EQ(windows->back().id, 100000u);
}

}  // namespace

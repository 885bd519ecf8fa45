/*
 * Checks saving a dock's app list: splicing a new order into TOML text, building a first user
 * file, choosing its path, and writing it to disk. The tests share one shape: parse a text into
 * the entries the dock is taken to have read, pass those with a list of saved entries, and compare
 * the result byte for byte or by its refusal. Splices that succeed from a table of cases are also
 * parsed again and compared as entries. Pure text functions come first; the fixture at the end
 * runs the same rules against files in a temporary tree.
 */
#include "config/save.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "temp_tree.hpp"

namespace config {

// Entries shown as TOML in the failures.
void PrintTo(const AppEntry& entry, std::ostream* out) {
    *out << "{";
    // The element type of the list is deduced from the first pair alone, and the braced ones after
    // it convert to it. Whichever pair comes first has to spell out std::pair.
    for (const auto& [key, value] : {std::pair{"desktop", entry.desktop},
                                     {"name", entry.name},
                                     {"exec", entry.exec},
                                     {"icon", entry.icon}}) {
        // An unset field is left out altogether, while one set to an empty string still shows its
        // key, so the two can be told apart in a failure.
        if (value) *out << " " << key << " = " << quoted(*value);
    }
    *out << " }";
}

}  // namespace config

namespace {

using config::AppEntry;
using config::SavedEntry;

// Fields left out stay unset, not empty: app("n.desktop") has only a desktop, and app({}) has no
// field at all. The arguments follow the member order of AppEntry, because the braces below fill
// it by position.
AppEntry app(std::optional<std::string> desktop, std::optional<std::string> name = {},
             std::optional<std::string> exec = {}, std::optional<std::string> icon = {}) {
    return AppEntry{std::move(desktop), std::move(name), std::move(exec), std::move(icon)};
}

// Parses a text and returns its app entries. A text that does not parse is recorded as a test
// failure and gives an empty list, so the caller runs on and its own comparison may fail as well.
std::vector<AppEntry> apps_of(std::string_view text) {
    auto parsed = config::parse_config(text);
    // ADD_FAILURE rather than a fatal assertion: those return without a value and cannot be used
    // in a function that returns one.
    if (const auto* error = std::get_if<config::ConfigError>(&parsed)) {
        ADD_FAILURE() << "does not parse:\n" << text << "\n" << error->description;
        return {};
    }
    return std::get<config::Config>(parsed).app;
}

// The entries a list of saved entries stands for.
std::vector<AppEntry> wanted(const std::vector<AppEntry>& expected,
                             const std::vector<SavedEntry>& entries) {
    // Builds the list the saved file should read back as. With expected entries a, b, c and saved
    // entries {2, new, 0} the result is c, new, a.
    std::vector<AppEntry> out;
    for (const SavedEntry& entry : entries) {
        // A null pointer means that the entry holds an AppEntry, a new one. Otherwise it is a
        // zero-based index into the entries read before.
        const size_t* index = std::get_if<size_t>(&entry);
        // at() throws on an index past the end, so a wrong row in a table of cases stops with an
        // exception instead of reading beyond the list.
        out.push_back(index ? expected.at(*index) : std::get<AppEntry>(entry));
    }
    return out;
}

// Unwraps a result that should be text. A refusal fails the test with its reason and gives an
// empty string, so std::get below is reached only when the variant does hold text.
std::string text_of(const std::variant<std::string, config::SaveRefusal>& result) {
    if (const auto* refused = std::get_if<config::SaveRefusal>(&result)) {
        ADD_FAILURE() << "refused: " << refused->reason;
        return {};
    }
    return std::get<std::string>(result);
}

// The counterpart of text_of for calls that should be refused: getting text is the failure here,
// and that text is printed to show what was wrongly accepted.
std::string reason_of(const std::variant<std::string, config::SaveRefusal>& result) {
    if (const auto* text = std::get_if<std::string>(&result)) {
        ADD_FAILURE() << "not refused, gave:\n" << *text;
        return {};
    }
    return std::get<config::SaveRefusal>(result).reason;
}

// Binary mode keeps line endings as they are on disk, which the byte comparisons rely on. A file
// that cannot be opened reads as an empty string, without a failure of its own.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Entries a, b and c have the indices 0, 1 and 2. They are parted by one blank line each and the
// last ends in a line break, so tests can append further tables directly.
const std::string kThree =
    "[[app]]\ndesktop = \"a.desktop\"\n\n[[app]]\ndesktop = \"b.desktop\"\n\n"
    "[[app]]\ndesktop = \"c.desktop\"\n";

// The file read as the dock read it, its entries put in the new order: every
// byte outside the tables concerned stays, and the result reads back as the
// new list.
TEST(SpliceEntries, KeepsEverythingButTheTablesConcerned) {
    struct Case {
        std::string name;
        // Serves both as the file's present content and as the text the expected entries are
        // parsed from, so no row here can be refused for changed entries.
        std::string text;
        // The new list in full, not a list of edits: an index left out removes that entry, an
        // AppEntry adds one, and an empty list removes all of them.
        std::vector<SavedEntry> entries;
        std::string want;
    };
    // Entries move between fixed places in the text. In the first row {2, 0, 1} puts Gedit where
    // Firefox stood. The comment between Firefox's keys travels with it, while the indented one
    // after its last key stays between the first and second places. In inline arrays a comment
    // after the comma stays with the place too: removing the first entry leaves b followed by "#
    // a". New tables take the line ending of the file and are set off by a blank line when
    // appended.
    const std::vector<Case> cases = {
        {"reorder among comments, other keys and tables, and text that looks like headers",
         R"(# The dock.
icon_size = 56
note = """
[[app]]
desktop = "not-an-app.desktop"
"""
grid = [
[1, 2],
[3],
]

# Browser first.
[[app]]   # the browser
desktop = "firefox.desktop" # Firefox [ESR]
# a comment inside
name = 'Firefox'

[[app]]
desktop = "xterm.desktop"
  # indented, after the last key

# The editor.
  [[app]]
name = "Gedit"
exec = "gedit --new-window"
icon = "gedit"
extra = { list = [1, 2], text = "]" }

[other]
x = 1 # stays
)",
         {size_t{2}, size_t{0}, size_t{1}},
         R"(# The dock.
icon_size = 56
note = """
[[app]]
desktop = "not-an-app.desktop"
"""
grid = [
[1, 2],
[3],
]

# Browser first.
  [[app]]
name = "Gedit"
exec = "gedit --new-window"
icon = "gedit"
extra = { list = [1, 2], text = "]" }

[[app]]   # the browser
desktop = "firefox.desktop" # Firefox [ESR]
# a comment inside
name = 'Firefox'
  # indented, after the last key

# The editor.
[[app]]
desktop = "xterm.desktop"

[other]
x = 1 # stays
)"},
        {"remove the first",
         kThree,
         {size_t{1}, size_t{2}},
         "[[app]]\ndesktop = \"b.desktop\"\n\n[[app]]\ndesktop = \"c.desktop\"\n"},
        {"remove the middle one",
         kThree,
         {size_t{0}, size_t{2}},
         "[[app]]\ndesktop = \"a.desktop\"\n\n[[app]]\ndesktop = \"c.desktop\"\n"},
        {"remove the last, before another table",
         kThree + "\n# Other things.\n[other]\nx = 1\n",
         {size_t{0}, size_t{1}},
         "[[app]]\ndesktop = \"a.desktop\"\n\n[[app]]\ndesktop = \"b.desktop\"\n"
         "\n# Other things.\n[other]\nx = 1\n"},
        {"remove all: the comments between stay",
         "icon_size = 40\n\n[[app]]\ndesktop = \"a.desktop\"\n# about b\n[[app]]\n"
         "desktop = \"b.desktop\"\n\n[other]\n",
         {},
         "icon_size = 40\n\n# about b\n\n[other]\n"},
        {"append after the last table, before another one",
         "[[app]]\ndesktop = \"a.desktop\"\n\n[other]\nx = 1\n",
         {size_t{0}, app("n.desktop", "New", "new --flag", "/icons/new.png")},
         "[[app]]\ndesktop = \"a.desktop\"\n\n[[app]]\ndesktop = \"n.desktop\"\nname = \"New\"\n"
         "exec = \"new --flag\"\nicon = \"/icons/new.png\"\n\n[other]\nx = 1\n"},
        {"a new entry in place of an old one, only its fields",
         kThree,
         {size_t{0}, app({}, "Only a name"), size_t{2}},
         "[[app]]\ndesktop = \"a.desktop\"\n\n[[app]]\nname = \"Only a name\"\n\n"
         "[[app]]\ndesktop = \"c.desktop\"\n"},
        {"append to a file without apps, after a blank line",
         "icon_size = 48\n# the end\n",
         {app("n.desktop"), app("m.desktop")},
         "icon_size = 48\n# the end\n\n[[app]]\ndesktop = \"n.desktop\"\n\n"
         "[[app]]\ndesktop = \"m.desktop\"\n"},
        {"append to a file without apps that ends in a table and no line break",
         "[other]\nx = 1",
         {app("n.desktop")},
         "[other]\nx = 1\n\n[[app]]\ndesktop = \"n.desktop\"\n"},
        {"append to an empty file", "", {app("n.desktop")}, "[[app]]\ndesktop = \"n.desktop\"\n"},
        {"CRLF: moved text and new text keep CRLF",
         "# top\r\n[[app]]\r\ndesktop = \"a.desktop\"\r\n\r\n[[app]]\r\nname = \"B\" # b\r\n",
         {size_t{1}, size_t{0}, app("n.desktop", "N")},
         "# top\r\n[[app]]\r\nname = \"B\" # b\r\n\r\n[[app]]\r\ndesktop = \"a.desktop\"\r\n"
         "\r\n[[app]]\r\ndesktop = \"n.desktop\"\r\nname = \"N\"\r\n"},
        {"UTF-8 before and after the values, and new text with escapes",
         "[[app]]\nname = \"D\xC3\xB6k \xF0\x9F\x9A\x80\" # gr\xC3\xBC\xC3\x9F"
         "e\n"
         "[[app]]\ndesktop = \"\xC3\xA9.desktop\"\n",
         {size_t{1}, size_t{0}, app("q.desktop", "say \"hi\" \\ \xC3\xBC", "a\tb\nc\x01\x7F", "")},
         "[[app]]\ndesktop = \"\xC3\xA9.desktop\"\n"
         "[[app]]\nname = \"D\xC3\xB6k \xF0\x9F\x9A\x80\" # gr\xC3\xBC\xC3\x9F"
         "e\n"
         "\n[[app]]\ndesktop = \"q.desktop\"\nname = \"say \\\"hi\\\" \\\\ \xC3\xBC\"\n"
         "exec = \"a\\tb\\nc\\u0001\\u007F\"\nicon = \"\"\n"},
        {"the last table without a line break, moved up",
         "[[app]]\ndesktop = \"a.desktop\"\n[[app]]\ndesktop = \"b.desktop\"",
         {size_t{1}, size_t{0}},
         "[[app]]\ndesktop = \"b.desktop\"\n[[app]]\ndesktop = \"a.desktop\"\n"},
        {"the last table without a line break, kept",
         "[[app]]\ndesktop = \"a.desktop\"\n[[app]]\ndesktop = \"b.desktop\"",
         {app("n.desktop"), size_t{1}},
         "[[app]]\ndesktop = \"n.desktop\"\n[[app]]\ndesktop = \"b.desktop\""},
        {"the last table without a line break, appended to",
         "[[app]]\ndesktop = \"a.desktop\"",
         {size_t{0}, app("n.desktop")},
         "[[app]]\ndesktop = \"a.desktop\"\n\n[[app]]\ndesktop = \"n.desktop\"\n"},
        {"arrays of tables mixed, and a subtable that moves with its entry",
         "[[app]]\ndesktop = \"a.desktop\"\n[[other]]\nk = 1\n[[app]]\ndesktop = \"b.desktop\"\n"
         "[app.extra]\nz = \"\"\"\nmulti\n\"\"\"\n[[other]]\nk = 2\n",
         {size_t{1}, size_t{0}},
         "[[app]]\ndesktop = \"b.desktop\"\n[app.extra]\nz = \"\"\"\nmulti\n\"\"\"\n[[other]]\n"
         "k = 1\n[[app]]\ndesktop = \"a.desktop\"\n[[other]]\nk = 2\n"},
        {"a byte order mark stays",
         "\xEF\xBB\xBF[[app]]\ndesktop = \"a.desktop\"\n",
         {app("n.desktop")},
         "\xEF\xBB\xBF[[app]]\ndesktop = \"n.desktop\"\n"},
        {"inline array, UTF-8 in it: reorder",
         "app = [ { desktop = \"\xC3\xA4.desktop\", name = \"D\xC3\xB6k\" }, [\"b\", \"B\", \"b\", "
         "\"b\"] ]\n",
         {size_t{1}, size_t{0}},
         "app = [ [\"b\", \"B\", \"b\", \"b\"], { desktop = \"\xC3\xA4.desktop\", name = "
         "\"D\xC3\xB6k\" } ]\n"},
        {"inline array over lines: remove the last two, the kept one's comment stays",
         "app = [\n  # first\n  { desktop = \"a.desktop\" }, # a\n  { desktop = \"b.desktop\" }, # "
         "b\n"
         "  { desktop = \"c.desktop\" } ]\n",
         {size_t{0}},
         "app = [\n  # first\n  { desktop = \"a.desktop\" }, # a\n   ]\n"},
        {"inline array over lines: remove the first",
         "app = [\n  { desktop = \"a.desktop\" }, # a\n  { desktop = \"b.desktop\" }, # b\n]\n",
         {size_t{1}},
         "app = [\n  { desktop = \"b.desktop\" }, # a\n   # b\n]\n"},
        {"inline array: remove the first, append",
         "app = [{desktop=\"a.desktop\"}, {desktop=\"b.desktop\"}]\nicon_size = 30\n",
         {size_t{1}, app("n.desktop", "N")},
         "app = [{desktop=\"b.desktop\"}, { desktop = \"n.desktop\", name = \"N\" }]\n"
         "icon_size = 30\n"},
        {"inline array: remove all, trailing comma too",
         "app = [ {desktop=\"a.desktop\"}, {desktop=\"b.desktop\"} , ]\n",
         {},
         "app = [  ]\n"},
        {"empty inline array: append",
         "app = [] # none yet\n",
         {app("n.desktop"), app({})},
         "app = [{ desktop = \"n.desktop\" }, {}] # none yet\n"},
    };
    // The checks do not stop the loop, so one run reports each row that fails, and the name tells
    // which.
    for (const Case& c : cases) {
        const std::vector<AppEntry> expected = apps_of(c.text);
        const std::string out = text_of(config::splice_entries(c.text, expected, c.entries));
        EXPECT_EQ(out, c.want) << c.name;
        // The text is checked twice on purpose: the line above compares bytes, this one shows that
        // the parser reads them back as the requested list, which also guards against a mistake in
        // the wanted text.
        EXPECT_EQ(apps_of(out), wanted(expected, c.entries)) << c.name;
    }
}

// The identity order must not normalise anything. The inline text has a trailing comma and uneven
// spacing, which a rewrite of the array would be likely to lose.
TEST(SpliceEntries, TheSameOrderLeavesTheTextAsItIs) {
    for (const std::string& text : {kThree, std::string("app = [ {desktop=\"a\"}, ] # x\n")}) {
        const std::vector<AppEntry> expected = apps_of(text);
        std::vector<SavedEntry> same;
        // Gives 0, 1, 2 for the three tables and just 0 for the inline array. Passing a size_t
        // selects the index alternative of the variant.
        for (size_t i = 0; i < expected.size(); ++i) same.emplace_back(i);
        EXPECT_EQ(text_of(config::splice_entries(text, expected, same)), text);
    }
}

// The dock read one text; the file now holds another.
TEST(SpliceEntries, RefusesWhatItCannotWriteSafely) {
    struct Case {
        std::string name;
        std::string read;  // the text the dock read its entries from
        std::string now;   // the text in the file when it writes
        std::vector<SavedEntry> entries;
        // Compared as a substring, because after "does not parse:" comes the parser's own message,
        // which the rows quote at most in part.
        std::string reason;  // part of the refusal's reason
    };
    // Positions in the reasons count from one: in {0, 3} the index 3 is the second item and stands
    // for a fourth entry, hence "item 2 is app entry 4 of a file that has 3". The row with a split
    // table has the same text on both sides, so it is refused for its layout and not for a change.
    // The row with the byte 0xFF has a valid file and fails only once the new entry is in the
    // text.
    const std::vector<Case> cases = {
        {"the file stopped parsing",
         kThree,
         "[[app]]\ndesktop = \n",
         {size_t{0}},
         "it does not parse:\nTOML parse error at line 2"},
        {"the file parses but the dock cannot read it",
         kThree,
         "icon_size = -1\n" + kThree,
         {size_t{0}},
         "it does not parse:\n"},
        {"an entry was added",
         kThree,
         kThree + "[[app]]\ndesktop = \"d.desktop\"\n",
         {size_t{1}, size_t{0}},
         "its app entries were changed since the dock read them"},
        {"an entry was changed",
         kThree,
         "[[app]]\ndesktop = \"a.desktop\"\nname = \"A\"\n[[app]]\ndesktop = \"b.desktop\"\n"
         "[[app]]\ndesktop = \"c.desktop\"\n",
         {size_t{2}},
         "its app entries were changed since the dock read them"},
        {"the entries were all removed",
         kThree,
         "icon_size = 30\n",
         {app("n.desktop")},
         "its app entries were changed since the dock read them"},
        {"an index past the file's entries",
         kThree,
         kThree,
         {size_t{0}, size_t{3}},
         "item 2 is app entry 4 of a file that has 3"},
        {"an entry's table is split by another",
         "[[app]]\ndesktop = \"a.desktop\"\n[other]\nk = 1\n[app.extra]\nz = 1\n",
         "[[app]]\ndesktop = \"a.desktop\"\n[other]\nk = 1\n[app.extra]\nz = 1\n",
         {app("n.desktop")},
         "the table of app entry 1 is interrupted by another table on line 3"},
        {"a new entry that cannot be written as UTF-8",
         kThree,
         kThree,
         {app("\xFF.desktop")},
         "the new text would not parse:\n"},
    };
    for (const Case& c : cases) {
        // The read text has to parse, since apps_of would otherwise fail the test itself. Broken
        // content therefore belongs in the present text of a row.
        const std::string reason =
            reason_of(config::splice_entries(c.now, apps_of(c.read), c.entries));
        EXPECT_NE(reason.find(c.reason), std::string::npos) << c.name << ": " << reason;
    }
}

// Between the dock's read and its write the user changed a comment and a
// setting: the items are written into the new text, the user's edit kept.
TEST(SpliceEntries, AnEditElsewhereIsKept) {
    // Both texts hold the same three entries, which is what allows the splice: only the app
    // entries are compared, not the settings or comments around them.
    const std::string read = "icon_size = 48\n" + kThree;
    const std::string now = "# bigger\nicon_size = 64\n" + kThree + "[other]\n";
    // {2, 1} puts c in the first place and b in the second. The third place goes together with the
    // blank line before it, so [other] follows b directly.
    const std::string out =
        text_of(config::splice_entries(now, apps_of(read), {size_t{2}, size_t{1}}));
    EXPECT_EQ(out,
              "# bigger\nicon_size = 64\n[[app]]\ndesktop = \"c.desktop\"\n\n[[app]]\n"
              "desktop = \"b.desktop\"\n[other]\n");
}

TEST(NewUserFile, FromTheSystemFileOrTheBuiltInConfiguration) {
    struct Case {
        std::string name;
        // Unset stands for the built-in configuration, where there is no text to copy. It is not
        // the same as a source file that is empty.
        std::optional<std::string> source;
        // Ends up in the comment at the top of the new file, so it must not be able to break out
        // of that line.
        std::string source_name;
        std::vector<AppEntry> expected;
        std::vector<SavedEntry> entries;
        std::string want;
    };
    // Has settings before the apps and a table after them, so the copy is shown to carry over both
    // sides of the spliced part.
    const std::string system =
        "# System dock.\nicon_size = 40\nhide = \"auto\"\n\n" + kThree + "\n[other]\n";
    // In the second row the line break and the byte 0xFF in the name each become "?", so
    // "/etc/\nx\xFF" is written as "/etc/?x?" and the heading stays one valid comment line. The
    // byte order mark is dropped there because the heading now comes before it, and the mark
    // belongs only at the very start of a file. The heading also takes over the CRLF endings of
    // its source. The last row fixes the built-in order as well: firefox is entry 0 and xterm
    // entry 1.
    const std::vector<Case> cases = {
        {"the system file with its settings",
         system,
         "/etc/quorvel/dock.toml",
         apps_of(system),
         {size_t{2}, size_t{0}},
         "# Written by quorvel from /etc/quorvel/dock.toml when the dock's items changed.\n\n"
         "# System dock.\nicon_size = 40\nhide = \"auto\"\n\n[[app]]\ndesktop = \"c.desktop\"\n"
         "\n[[app]]\ndesktop = \"a.desktop\"\n\n[other]\n"},
        {"a CRLF system file, its byte order mark dropped, an odd name",
         "\xEF\xBB\xBF"
         "edge = \"left\"\r\n",
         "/etc/\nx\xFF",
         {},
         {app("n.desktop")},
         "# Written by quorvel from /etc/?x? when the dock's items changed.\r\n\r\n"
         "edge = \"left\"\r\n\r\n[[app]]\r\ndesktop = \"n.desktop\"\r\n"},
        {"the built-in configuration",
         std::nullopt,
         "the built-in configuration",
         config::default_config().app,
         {size_t{1}, app("n.desktop", "N"), size_t{0}},
         "# Written by quorvel from the built-in configuration when the dock's items changed.\n"
         "\n[[app]]\ndesktop = \"xterm.desktop\"\n\n[[app]]\ndesktop = \"n.desktop\"\nname = "
         "\"N\"\n\n[[app]]\ndesktop = \"firefox.desktop\"\n"},
    };
    for (const Case& c : cases) {
        // The view borrows the string held by the case, which outlives the call. It stays unset
        // when the case has no source, so that the built-in path is taken.
        std::optional<std::string_view> source;
        if (c.source) source = *c.source;
        const std::string out =
            text_of(config::new_user_file(source, c.source_name, c.expected, c.entries));
        EXPECT_EQ(out, c.want) << c.name;
        // Reading the result back also proves that the added heading is a proper TOML comment.
        EXPECT_EQ(apps_of(out), wanted(c.expected, c.entries)) << c.name;
    }
}

TEST(NewUserFile, Refusals) {
    // The expected list has one entry and the text three, so the index 0 is valid and only the
    // comparison can refuse. The reason carries no path here; the file tests below expect it in
    // front.
    EXPECT_EQ(reason_of(config::new_user_file(kThree, "/etc/quorvel/dock.toml", {app("a.desktop")},
                                              {size_t{0}})),
              "its app entries were changed since the dock read them");
    // The built-in list has two entries, so index 2 is the first one past its end.
    EXPECT_EQ(reason_of(config::new_user_file(std::nullopt, "the built-in configuration",
                                              config::default_config().app, {size_t{2}})),
              "item 1 is app entry 3 of a file that has 2");
}

TEST(SavePath, TheGivenFileElseTheUserFileUnderAUsableHome) {
    test::TempTree tree;
    // An existing path that is not a directory, to use as a home that must be refused.
    const std::string file = tree.write("file", "");
    struct Case {
        std::optional<std::string> given, home;
        std::string want;  // the path, or the refusal's reason
        // Chooses the helper that unpacks the result, so a path where a refusal is due fails the
        // test, and the other way round.
        bool refused;
    };
    const std::string nowhere = "there is no place for the user's dock.toml: ";
    // A given path wins over the home and comes back unchanged, even a relative one or one that
    // does not exist. Otherwise only the home directory itself has to exist: nothing creates
    // .config/quorvel in the tree, yet its path is returned. A slash at the end of the home is not
    // doubled. The reason for a home that is not UTF-8 leaves the value out, while the other
    // unusable values are quoted.
    const std::vector<Case> cases = {
        {"/somewhere/dock.toml", std::nullopt, "/somewhere/dock.toml", false},
        {"relative.toml", tree.path(), "relative.toml", false},
        {std::nullopt, tree.path(), tree.path(".config/quorvel/dock.toml"), false},
        {std::nullopt, tree.path() + "/", tree.path(".config/quorvel/dock.toml"), false},
        {std::nullopt, std::nullopt, nowhere + "HOME is not set", true},
        {std::nullopt, "", nowhere + "HOME is empty", true},
        {std::nullopt, "home/user", nowhere + "HOME is not an absolute path: \"home/user\"", true},
        {std::nullopt, "/home/\xFF", nowhere + "HOME is not valid UTF-8", true},
        {std::nullopt, tree.path("missing"),
         nowhere + "HOME is not an existing directory: \"" + tree.path("missing") + "\"", true},
        {std::nullopt, file, nowhere + "HOME is not an existing directory: \"" + file + "\"", true},
    };
    for (const Case& c : cases) {
        const auto result = config::save_path(c.given, c.home);
        const std::string got = c.refused ? reason_of(result) : text_of(result);
        EXPECT_EQ(got, c.want) << c.home.value_or("(unset)");
    }
}

// Gives each test its own temporary tree, since the framework builds a new fixture object per
// test. The user's file and the system file are only named here; a test that needs one to exist
// writes it first.
class SaveEntries : public ::testing::Test {
  protected:
    std::string user_file() const { return tree.path("home/.config/quorvel/dock.toml"); }
    std::string system_file() const { return tree.path("etc/dock.toml"); }
    test::TempTree tree;
};

TEST_F(SaveEntries, SplicesTheFileAsItIsNow) {
    tree.write("home/.config/quorvel/dock.toml", kThree);
    const std::vector<AppEntry> read = apps_of(kThree);
    // Edited by the user after the dock read it, outside the apps.
    tree.write("home/.config/quorvel/dock.toml", "# mine\n" + kThree);
    // A source is passed although the user's file exists. The system file was not created in this
    // test, so the save must work from the user's file alone and add no heading.
    const std::string written = text_of(config::save_entries(
        user_file(), config::SourceFile{system_file()}, read, {size_t{1}, size_t{0}}));
    const std::string want =
        "# mine\n[[app]]\ndesktop = \"b.desktop\"\n\n[[app]]\ndesktop = \"a.desktop\"\n";
    EXPECT_EQ(written, want);
    // The returned text and the bytes on disk have to agree, because a caller may take the former
    // as the file's new content.
    EXPECT_EQ(read_file(user_file()), want);
}

// A save that changes nothing leaves the file alone, the same file (inode)
// and content.
TEST_F(SaveEntries, NothingChangedNothingWritten) {
    tree.write("home/.config/quorvel/dock.toml", kThree);
    // The word struct is needed, as the function stat hides the type of the same name.
    struct stat before, after;
    // Fatal, because the inode compared at the end would be meaningless if this call failed.
    ASSERT_EQ(stat(user_file().c_str(), &before), 0);
    const std::string written = text_of(config::save_entries(
        user_file(), std::nullopt, apps_of(kThree), {size_t{0}, size_t{1}, size_t{2}}));
    ASSERT_EQ(stat(user_file().c_str(), &after), 0);
    EXPECT_EQ(written, kThree);
    // Replacing the file by renaming a new one over it would give a different inode, even with
    // equal content.
    EXPECT_EQ(before.st_ino, after.st_ino);
}

TEST_F(SaveEntries, ANewFileFromItsSource) {
    const std::string system = "icon_size = 40\n" + kThree;
    tree.write("etc/dock.toml", system);
    // Nothing has created home/.config/quorvel at this point, so the save must also make the
    // missing directories.
    const std::string from_system = text_of(config::save_entries(
        user_file(), config::SourceFile{system_file()}, apps_of(system), {size_t{2}}));
    EXPECT_EQ(from_system, "# Written by quorvel from " + system_file() +
                               " when the dock's items changed.\n\nicon_size = 40\n[[app]]\n"
                               "desktop = \"c.desktop\"\n");
    EXPECT_EQ(read_file(user_file()), from_system);
    // The system file is only a source; the changed list goes to the user's file.
    EXPECT_EQ(read_file(system_file()), system);

    // With the first result still in place the next save would splice into it instead of starting
    // a new file.
    std::filesystem::remove(user_file());
    // A SourceFile without a path means that the dock ran on the built-in configuration. An unset
    // source means something else: that the user's own file was the one read.
    const std::string built_in = text_of(config::save_entries(
        user_file(), config::SourceFile{}, config::default_config().app, {size_t{1}}));
    EXPECT_EQ(built_in,
              "# Written by quorvel from the built-in configuration when the dock's items "
              "changed.\n\n[[app]]\ndesktop = \"xterm.desktop\"\n");
    EXPECT_EQ(read_file(user_file()), built_in);
}

// What cannot be saved leaves every file as it was, and the reason names
// the file concerned.
TEST_F(SaveEntries, Refusals) {
    const std::string user_text = kThree;
    const std::string system_text = "icon_size = 40\n" + kThree;
    struct Case {
        std::string name;
        bool user_exists;
        // Unset when the entries came from the user's file. In that case a missing file is an
        // error and is not created anew, as the second row shows.
        std::optional<config::SourceFile> source;
        std::vector<AppEntry> expected;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"the user's file lists other apps now",
         true,
         std::nullopt,
         {app("x.desktop")},
         user_file() + ": its app entries were changed since the dock read them"},
        {"the file the dock read is gone", false, std::nullopt, apps_of(user_text),
         "cannot read " + user_file() + ": No such file or directory (os error 2)"},
        {"the system file lists other apps now",
         false,
         config::SourceFile{system_file()},
         {app("x.desktop")},
         system_file() + ": its app entries were changed since the dock read them"},
        {"the system file is gone", false, config::SourceFile{tree.path("etc/gone.toml")},
         apps_of(user_text),
         "cannot read " + tree.path("etc/gone.toml") + ": No such file or directory (os error 2)"},
    };
    for (const Case& c : cases) {
        // Rows share one tree, so the user's file of an earlier row is cleared first; the second
        // row depends on its absence.
        std::filesystem::remove_all(tree.path("home"));
        tree.make_dir("home");
        tree.write("etc/dock.toml", system_text);
        if (c.user_exists) tree.write("home/.config/quorvel/dock.toml", user_text);
        // Index 0 is valid for the expected list in each row, so the refusal comes from the files
        // and not from the request.
        EXPECT_EQ(reason_of(config::save_entries(user_file(), c.source, c.expected, {size_t{0}})),
                  c.reason)
            << c.name;
        // A refused save must not leave a new user file behind, nor delete the one that was there.
        EXPECT_EQ(std::filesystem::exists(user_file()), c.user_exists) << c.name;
        if (c.user_exists) {
            EXPECT_EQ(read_file(user_file()), user_text) << c.name;
        }
        EXPECT_EQ(read_file(system_file()), system_text) << c.name;
    }
}

TEST_F(SaveEntries, AFileThatCannotBeWrittenGivesTheReason) {
    // A regular file stands where a directory is needed, so the path below it can be neither
    // opened nor created.
    tree.write("home/.config", "a file where the directory should be");
    // The built-in source needs no file to read, which leaves the destination as the only thing
    // that can fail. The system's error comes back as a refusal with the path in front, not as an
    // exception.
    const std::string reason = reason_of(config::save_entries(
        user_file(), config::SourceFile{}, config::default_config().app, {size_t{0}}));
    EXPECT_EQ(reason, user_file() + ": Not a directory (os error 20)");
}

}  // namespace

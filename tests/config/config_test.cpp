/*
 * Checks how TOML text becomes a configuration, an error description or a list of unknown keys,
 * and how the file to read is found and loaded. The parser tests are tables of text and expected
 * result, run through helpers that turn the wrong kind of result into a test failure. Expected
 * configurations start from a default-constructed Config with single fields changed, so a row also
 * states that the other fields keep their defaults. The loading tests lay out user and system
 * files in a temporary tree first, then load and compare both the configuration and the text on
 * standard error.
 */
#include "config/config.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "support.hpp"
#include "temp_tree.hpp"

namespace {

using namespace std::string_literals;

// An argument left out or given as {} means the key is absent, which is not the same as an empty
// string: "[[app]]" alone yields entry({}), while four keys set to "" yield entry("", "", "", "").
config::AppEntry entry(std::optional<std::string> desktop, std::optional<std::string> name = {},
                       std::optional<std::string> exec = {}, std::optional<std::string> icon = {}) {
    return config::AppEntry{std::move(desktop), std::move(name), std::move(exec), std::move(icon)};
}

config::Config with_apps(std::vector<config::AppEntry> apps) {
    config::Config config;
    config.app = std::move(apps);
    return config;
}

// On a parse error the failure is recorded here and a default Config is returned so that the
// caller's loop goes on. A row that expects Config{} therefore still fails, although the
// comparison itself would pass.
config::Config parsed(std::string_view text) {
    auto result = config::parse_config(text);
    if (auto* error = std::get_if<config::ConfigError>(&result)) {
        ADD_FAILURE() << "unexpected error for:\n" << text << "\n" << error->description;
        return {};
    }
    return std::get<config::Config>(result);
}

// The counterpart of parsed: text that parses without error is the failure here, and the empty
// string returned then matches no expected description.
std::string error_of(std::string_view text) {
    auto result = config::parse_config(text);
    if (auto* error = std::get_if<config::ConfigError>(&result)) return error->description;
    ADD_FAILURE() << "no error for:\n" << text;
    return {};
}

// Binary mode keeps the bytes as they are. A fixture that cannot be opened reads as empty text,
// which parses to a configuration without applications, so the tests that expect the sample's two
// entries fail.
std::string read_fixture(const std::string& name) {
    std::ifstream in(std::string(FIXTURES_DIR) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(DefaultConfig, TwoApplicationsAndTheDefaults) {
    const config::Config config = config::default_config();
    EXPECT_EQ(config.icon_size, 48);
    EXPECT_TRUE(config.magnification);
    // Widened to double, the value pins down the exact float: 1.67 has no exact binary form, and
    // the nearest float is 1.6699999570846558.
    EXPECT_EQ(static_cast<double>(config.max_scale), 1.6699999570846558);
    EXPECT_EQ(config.position, "bottom");
    EXPECT_EQ(config.app, (std::vector{entry("firefox.desktop"), entry("xterm.desktop")}));
}

TEST(ParseConfig, SampleFile) {
    config::Config expected;
    expected.icon_size = 56;
    expected.max_scale = 1.8f;
    // The first entry names only a desktop file, the second only the other three keys; what an
    // entry does not give stays absent.
    expected.app = {entry("firefox.desktop"), entry({}, "xterm", "xterm", "xterm")};
    EXPECT_EQ(parsed(read_fixture("toml/sample.toml")), expected);
}

TEST(ParseConfig, ValuesRead) {
    struct Case {
        std::string text;
        config::Config expected;
    };
    // Applies one change to a default Config, so that a row shows just the fields its text is
    // meant to alter.
    auto config = [](auto change) {
        config::Config c;
        change(c);
        return c;
    };
    // Numbers sit at the edges of their types. 0 and 65535 are the ends of the 16-bit icon size.
    // 16777217 is 2^24 + 1, which a float cannot hold; it lies halfway between two floats and
    // rounds to the even one, 16777216. 1e-50 is below the smallest float and becomes 0. Setting
    // hide to "never" or edge to "bottom" changes no field, since these are the defaults. Unknown
    // keys and tables are passed over without an error.
    const Case cases[] = {
        // An empty file has no applications: the built-in two are only for
        // when there is no file at all.
        {"", config::Config{}},
        {"icon_size = 0", config([](config::Config& c) { c.icon_size = 0; })},
        {"icon_size = 65535", config([](config::Config& c) { c.icon_size = 65535; })},
        {"icon_size = 0x30", config([](config::Config& c) { c.icon_size = 48; })},
        {"magnification = false", config([](config::Config& c) { c.magnification = false; })},
        {"running_apps = true", config([](config::Config& c) { c.running_apps = true; })},
        {"running_apps = true\nshow_unpinned = true", config([](config::Config& c) {
             c.running_apps = true;
             c.show_unpinned = true;
         })},
        {"hide = \"auto\"\nreveal_delay_ms = 0\nhide_delay_ms = 5000",
         config([](config::Config& c) {
             // The file's word is "auto", which is a keyword in C++, hence the longer enumerator.
             // The two delays take the ends of the allowed range, 0 and 5000; RuleViolations has
             // -1 and 5001 just outside it.
             c.hide = config::Hide::automatic;
             c.reveal_delay_ms = 0;
             c.hide_delay_ms = 5000;
         })},
        {"hide = \"windows\"", config([](config::Config& c) { c.hide = config::Hide::windows; })},
        {"hide = \"never\"\nreserve_space = true",
         config([](config::Config& c) { c.reserve_space = true; })},
        {"max_scale = 2", config([](config::Config& c) { c.max_scale = 2.0f; })},
        {"max_scale = -0.5", config([](config::Config& c) { c.max_scale = -0.5f; })},
        {"max_scale = 16777217", config([](config::Config& c) { c.max_scale = 16777216.0f; })},
        {"max_scale = 1.67", config([](config::Config& c) { c.max_scale = 1.67f; })},
        {"max_scale = inf", config([](config::Config& c) { c.max_scale = INFINITY; })},
        {"max_scale = -inf", config([](config::Config& c) { c.max_scale = -INFINITY; })},
        // Beyond the float range: the nearest float, as IEEE rounding gives it.
        {"max_scale = 1e300", config([](config::Config& c) { c.max_scale = INFINITY; })},
        {"max_scale = -1e300", config([](config::Config& c) { c.max_scale = -INFINITY; })},
        {"max_scale = 3.4028235e38",
         config([](config::Config& c) { c.max_scale = std::numeric_limits<float>::max(); })},
        {"max_scale = 1e-50", config([](config::Config& c) { c.max_scale = 0.0f; })},
        {"position = \"top\"", config([](config::Config& c) { c.position = "top"; })},
        {"position = \"\"", config([](config::Config& c) { c.position = ""; })},
        // The edge places the dock; position, whatever it says, does not.
        {"edge = \"left\"\nposition = \"bottom\"",
         config([](config::Config& c) { c.edge = ui::Edge::left; })},
        {"edge = \"right\"", config([](config::Config& c) { c.edge = ui::Edge::right; })},
        {"localized_names = true", config([](config::Config& c) { c.localized_names = true; })},
        {"edge = \"top\"", config([](config::Config& c) { c.edge = ui::Edge::top; })},
        {"edge = \"bottom\"\nposition = \"left\"",
         config([](config::Config& c) { c.position = "left"; })},
        {"colour = \"red\"\n[extra]\nx = 1\n[[app]]\nexec = \"a\"\nwidth = 3\n",
         with_apps({entry({}, {}, "a")})},
        {"app = []", config::Config{}},
        {"[[app]]\n", with_apps({entry({})})},
        {"[[app]]\ndesktop = \"\"\nname = \"\"\nexec = \"\"\nicon = \"\"\n",
         with_apps({entry("", "", "", "")})},
        {"app = [{desktop = \"a.desktop\"}, {name = \"N\", exec = \"e %u\"}, {}]",
         with_apps({entry("a.desktop"), entry({}, "N", "e %u"), entry({})})},
        // An entry written as an array is read by position; what follows the
        // fourth element is ignored.
        {"app = [[\"d\", \"n\", \"e\", \"i\"], [\"\", \"\", \"\", \"\", 5, [true]]]",
         with_apps({entry("d", "n", "e", "i"), entry("", "", "", "")})},
        {"app = [[\"d\", \"n\", \"e\", \"i\"], {exec = \"x\"}]",
         with_apps({entry("d", "n", "e", "i"), entry({}, {}, "x")})},
        {"\"icon_size\" = 32\r\n# comment\r\n",
         config([](config::Config& c) { c.icon_size = 32; })},
        {"app = [{exec = \"a\\u0000b\"}]", with_apps({entry({}, {}, "a\0b"s)})},
    };
    // The last row needs the s suffix on "a\0b": as a plain literal it would end at the zero byte,
    // and the expected value would be just "a".
    for (const Case& c : cases) EXPECT_EQ(parsed(c.text), c.expected) << c.text;
}

TEST(ParseConfig, NotANumberScale) {
    // Kept out of the table above because NaN is not equal to itself, so comparing it with an
    // expected value would fail even for a correct result.
    EXPECT_TRUE(std::isnan(parsed("max_scale = nan").max_scale));
}

// Every fault of the reading rules, with its whole description: the
// position, the line, the marker under the offending value and the fault.
TEST(ParseConfig, RuleViolations) {
    // The description is compared whole, so a change of a single space or caret in the error
    // format shows up here.
    struct Case {
        std::string text;
        std::string description;
    };
    const Case cases[] = {
        {"icon_size = 70000",
         "TOML parse error at line 1, column 13\n"
         "1 | icon_size = 70000\n"
         "  |             ^^^^^\n"
         "invalid value: integer `70000`, expected u16"},
        {"icon_size = -1",
         "TOML parse error at line 1, column 13\n"
         "1 | icon_size = -1\n"
         "  |             ^^\n"
         "invalid value: integer `-1`, expected u16"},
        {"icon_size = 48.0",
         "TOML parse error at line 1, column 13\n"
         "1 | icon_size = 48.0\n"
         "  |             ^^^^\n"
         "invalid type: floating point `48.0`, expected u16"},
        {"icon_size = \"48\"",
         "TOML parse error at line 1, column 13\n"
         "1 | icon_size = \"48\"\n"
         "  |             ^^^^\n"
         "invalid type: string \"48\", expected u16"},
        {"max_scale = \"big\"",
         "TOML parse error at line 1, column 13\n"
         "1 | max_scale = \"big\"\n"
         "  |             ^^^^^\n"
         "invalid type: string \"big\", expected f32"},
        {"max_scale = true",
         "TOML parse error at line 1, column 13\n"
         "1 | max_scale = true\n"
         "  |             ^^^^\n"
         "invalid type: boolean `true`, expected f32"},
        {"magnification = \"yes\"",
         "TOML parse error at line 1, column 17\n"
         "1 | magnification = \"yes\"\n"
         "  |                 ^^^^^\n"
         "invalid type: string \"yes\", expected a boolean"},
        {"magnification = 1",
         "TOML parse error at line 1, column 17\n"
         "1 | magnification = 1\n"
         "  |                 ^\n"
         "invalid type: integer `1`, expected a boolean"},
        {"running_apps = \"on\"",
         "TOML parse error at line 1, column 16\n"
         "1 | running_apps = \"on\"\n"
         "  |                ^^^^\n"
         "invalid type: string \"on\", expected a boolean"},
        {"hide = \"sometimes\"",
         "TOML parse error at line 1, column 8\n"
         "1 | hide = \"sometimes\"\n"
         "  |        ^^^^^^^^^^^\n"
         "unknown variant \"sometimes\", expected one of \"never\", \"auto\", \"windows\""},
        {"edge = \"Left\"",
         "TOML parse error at line 1, column 8\n"
         "1 | edge = \"Left\"\n"
         "  |        ^^^^^^\n"
         "unknown variant \"Left\", expected one of \"bottom\", \"top\", \"left\", \"right\""},
        {"edge = 2",
         "TOML parse error at line 1, column 8\n"
         "1 | edge = 2\n"
         "  |        ^\n"
         "invalid type: integer `2`, expected a string"},
        {"hide = true",
         "TOML parse error at line 1, column 8\n"
         "1 | hide = true\n"
         "  |        ^^^^\n"
         "invalid type: boolean `true`, expected a string"},
        {"reveal_delay_ms = -1",
         "TOML parse error at line 1, column 19\n"
         "1 | reveal_delay_ms = -1\n"
         "  |                   ^^\n"
         "invalid value: integer `-1`, expected milliseconds from 0 to 5000"},
        {"hide_delay_ms = 5001",
         "TOML parse error at line 1, column 17\n"
         "1 | hide_delay_ms = 5001\n"
         "  |                 ^^^^\n"
         "invalid value: integer `5001`, expected milliseconds from 0 to 5000"},
        {"hide_delay_ms = 0.5",
         "TOML parse error at line 1, column 17\n"
         "1 | hide_delay_ms = 0.5\n"
         "  |                 ^^^\n"
         "invalid type: floating point `0.5`, expected milliseconds"},
        {"position = 5",
         "TOML parse error at line 1, column 12\n"
         "1 | position = 5\n"
         "  |            ^\n"
         "invalid type: integer `5`, expected a string"},
        {"position = 1979-05-27",
         "TOML parse error at line 1, column 12\n"
         "1 | position = 1979-05-27\n"
         "  |            ^^^^^^^^^^\n"
         "invalid type: date `1979-05-27`, expected a string"},
        {"app = 5",
         "TOML parse error at line 1, column 7\n"
         "1 | app = 5\n"
         "  |       ^\n"
         "invalid type: integer `5`, expected a sequence"},
        {"[app]\ndesktop = \"x\"\n",
         "TOML parse error at line 1, column 1\n"
         "1 | [app]\n"
         "  | ^^^^^\n"
         "invalid type: map, expected a sequence"},
        {"app = [\"firefox.desktop\"]",
         "TOML parse error at line 1, column 8\n"
         "1 | app = [\"firefox.desktop\"]\n"
         "  |        ^^^^^^^^^^^^^^^^^\n"
         "invalid type: string \"firefox.desktop\", expected struct AppEntry"},
        {"app = [[\"a\", \"b\", \"c\"]]",
         "TOML parse error at line 1, column 8\n"
         "1 | app = [[\"a\", \"b\", \"c\"]]\n"
         "  |        ^^^^^^^^^^^^^^^\n"
         "invalid length 3, expected struct AppEntry with 4 elements"},
        {"app = [[]]",
         "TOML parse error at line 1, column 8\n"
         "1 | app = [[]]\n"
         "  |        ^^\n"
         "invalid length 0, expected struct AppEntry with 4 elements"},
        {"app = [[\"a\", \"b\", \"c\", 4]]",
         "TOML parse error at line 1, column 24\n"
         "1 | app = [[\"a\", \"b\", \"c\", 4]]\n"
         "  |                        ^\n"
         "invalid type: integer `4`, expected a string"},
        {"[[app]]\nname = [\"x\"]\n",
         "TOML parse error at line 2, column 8\n"
         "2 | name = [\"x\"]\n"
         "  |        ^^^^^\n"
         "invalid type: sequence, expected a string"},
        {"[[app]]\ndesktop = { file = \"x\" }\n",
         "TOML parse error at line 2, column 11\n"
         "2 | desktop = { file = \"x\" }\n"
         "  |           ^^^^^^^^^^^^^^\n"
         "invalid type: map, expected a string"},
        // Columns count characters, not bytes.
        {"app = [{name = \"\u00e9t\u00e9\", exec = 1}]",
         "TOML parse error at line 1, column 30\n"
         "1 | app = [{name = \"\u00e9t\u00e9\", exec = 1}]\n"
         "  |                              ^\n"
         "invalid type: integer `1`, expected a string"},
        // A value spanning lines is marked to the end of its first line; a
        // CR LF line break is not shown.
        {"icon_size = [\r\n  1,\r\n]\r\n",
         "TOML parse error at line 1, column 13\n"
         "1 | icon_size = [\n"
         "  |             ^\n"
         "invalid type: sequence, expected u16"},
        {"\n\n\n\n\n\n\n\n\nicon_size = 1.5",
         "TOML parse error at line 10, column 13\n"
         "10 | icon_size = 1.5\n"
         "   |             ^^^\n"
         "invalid type: floating point `1.5`, expected u16"},
        {"max_scale = \"a\\\"b\\\\c\\td\"",
         "TOML parse error at line 1, column 13\n"
         "1 | max_scale = \"a\\\"b\\\\c\\td\"\n"
         "  |             ^^^^^^^^^^^^\n"
         "invalid type: string \"a\\\"b\\\\c\\td\", expected f32"},
    };
    for (const Case& c : cases) EXPECT_EQ(error_of(c.text), c.description) << c.text;
}

// With several faults the one met first in the file is reported, whatever
// the order in which the keys are looked at.
TEST(ParseConfig, FirstFaultInTheFileIsReported) {
    EXPECT_EQ(error_of("position = 1\nicon_size = -1\n"),
              "TOML parse error at line 1, column 12\n"
              "1 | position = 1\n"
              "  |            ^\n"
              "invalid type: integer `1`, expected a string");
    EXPECT_EQ(error_of("icon_size = -1\nposition = 1\n"),
              "TOML parse error at line 1, column 13\n"
              "1 | icon_size = -1\n"
              "  |             ^^\n"
              "invalid value: integer `-1`, expected u16");
    EXPECT_TRUE(error_of("[[app]]\nexec = 1\n[[app]]\nexec = 2\n")
                    .starts_with("TOML parse error at line 2, column 8\n"));
}

TEST(ParseConfig, DuplicateKeys) {
    struct Case {
        std::string text;
        std::string first_line;
        std::string key;
    };
    // The line is that of the second appearance. The key is its last part alone, without the table
    // it is in: exec, not app.exec. A quoted key equals the bare one, and unknown names such as
    // extra count as well. An array written as "app = []" cannot be extended by [[app]], and a
    // plain string cannot take position.x; both are reported as duplicates of the key already
    // there.
    const Case cases[] = {
        {"magnification = true\nmagnification = false\n", "line 2,", "magnification"},
        {"\"icon_size\" = 1\nicon_size = 2\n", "line 2,", "icon_size"},
        {"[[app]]\nexec = \"a\"\nexec = \"b\"\n", "line 3,", "exec"},
        {"app = [{name = \"a\", name = \"b\"}]\n", "line 1,", "name"},
        {"[extra]\n[extra]\n", "line 2,", "extra"},
        {"app = []\n[[app]]\n", "line 2,", "app"},
        {"position = \"top\"\nposition.x = 1\n", "line 2,", "position"},
    };
    for (const Case& c : cases) {
        const std::string description = error_of(c.text);
        EXPECT_TRUE(description.starts_with("TOML parse error at " + c.first_line)) << description;
        EXPECT_TRUE(description.ends_with("\nduplicate key `" + c.key + "`")) << description;
    }
}

// Syntax errors keep the reader's own wording of the fault but have the same
// located shape as every other fault.
TEST(ParseConfig, SyntaxErrors) {
    // Only the position, the line and the marker are fixed. The wording after them comes from the
    // TOML library and is checked for its shape alone.
    struct Case {
        std::string text;
        std::string located;  // the first three lines
    };
    const Case cases[] = {
        {"icon_size = 48 56\n",
         "TOML parse error at line 1, column 16\n"
         "1 | icon_size = 48 56\n"
         "  |                ^\n"},
        {"[[app]\n",
         "TOML parse error at line 1, column 7\n"
         "1 | [[app]\n"
         "  |       ^\n"},
        {"icon_size = 48\nname = \"open\n",
         "TOML parse error at line 2, column 13\n"
         "2 | name = \"open\n"
         "  |             ^\n"},
        // The end of the file, just past the last character.
        {"a = [1,\n2,", "TOML parse error at line 2, column 3\n2 | 2,\n  |   ^\n"},
    };
    for (const Case& c : cases) {
        const std::string description = error_of(c.text);
        // This has to stop the test: substr below throws when the description is shorter than the
        // expected beginning.
        ASSERT_TRUE(description.starts_with(c.located)) << description;
        const std::string fault = description.substr(c.located.size());
        EXPECT_FALSE(fault.empty());
        // No line break at all, not even at the end. The loader adds that itself when it prints
        // the description.
        EXPECT_EQ(fault.find('\n'), std::string::npos) << fault;
    }
}

// toml++ 3.3's test for non-ASCII white space is wrong in its source for
// U+00A1 to U+049A, U+2C6E to U+3067 and U+FB26 to U+FEFE (the white space
// among them aside); the reader must still take them for what they are:
// text inside strings and comments, a syntax error anywhere else.
TEST(ParseConfig, CharactersNearWhiteSpace) {
    // Both ends of each of the three ranges are here, with a few characters from inside them. Each
    // is more than one byte long in UTF-8, so it is held as a string and not as a char.
    for (const std::string c : {"\u00a1", "\u00e9", "\u0400", "\u049a", "\u2c6e", "\u3001",
                                "\u3042", "\u3067", "\ufb26", "\ufec5", "\ufefe"}) {
        // The character has to come back unchanged from a basic string and, next, from a literal
        // one, with the comment behind it accepted too.
        EXPECT_EQ(parsed("position = \"" + c + "\"").position, c);
        EXPECT_EQ(parsed("position = '" + c + "' # " + c + "\n").position, c);
        // A backslash at the end of a line in a multi-line string removes the line break and all
        // white space after it. The space before the character must go and the character must
        // stay; taken for white space, it would vanish and leave an empty string.
        EXPECT_EQ(parsed("position = \"\"\"\\\n " + c + "\"\"\"").position, c);
        // The places outside strings: directly after a value, after a space, at the start of a
        // line, in a table header, in an array, in a bare key and after a header. If the character
        // were skipped as white space, several of these would parse without complaint.
        for (const std::string& text :
             {"icon_size = 1" + c, "icon_size = 1 " + c, c + "\n", "[ext.i" + c + "]",
              "app = [" + c + "]", "icon_size" + c + " = 1", "[[app]]" + c}) {
            EXPECT_TRUE(std::holds_alternative<config::ConfigError>(config::parse_config(text)))
                << text;
        }
    }
    // Found by fuzzing.
    EXPECT_TRUE(
        std::holds_alternative<config::ConfigError>(config::parse_config("[ext.i\ufec5\0"s)));
}

// icon_theme and output: strings that name something, absent unless given.
TEST(ParseConfig, NameKeys) {
    struct Case {
        std::string text;
        // Absent and given are kept apart, so the expected value for a key that does not appear is
        // nullopt and not an empty string.
        std::optional<std::string> icon_theme, output;
    };
    // In the last row the output of an entry is a number, yet there is no type error: the string
    // rule applies to the top-level key only, and inside an entry the name is merely unknown.
    const Case cases[] = {
        {"", std::nullopt, std::nullopt},
        {"icon_theme = \"Papirus\"", "Papirus", std::nullopt},
        {"output = \"HDMI-1\"", std::nullopt, "HDMI-1"},
        {"output = 'DP-2'\nicon_theme = \"Papirus-Dark\"\n[[app]]\nexec = \"a\"\n", "Papirus-Dark",
         "DP-2"},
        // Taken as written.
        {"icon_theme = \" My Theme \"", " My Theme ", std::nullopt},
        // Inside an entry they are unknown keys of the entry.
        {"[[app]]\nexec = \"a\"\nicon_theme = \"X\"\noutput = 5\n", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const config::Config config = parsed(c.text);
        EXPECT_EQ(config.icon_theme, c.icon_theme) << c.text;
        EXPECT_EQ(config.output, c.output) << c.text;
    }
}

TEST(ParseConfig, NameKeyViolations) {
    struct Case {
        std::string text;
        std::string description;
    };
    // Unlike position, which accepts "", these two keys refuse an empty string. The marker covers
    // just the two quotes, and the fault shows double quotes even where the file has single ones.
    const Case cases[] = {
        {"icon_theme = 5",
         "TOML parse error at line 1, column 14\n"
         "1 | icon_theme = 5\n"
         "  |              ^\n"
         "invalid type: integer `5`, expected a string"},
        {"icon_theme = [\"Papirus\"]",
         "TOML parse error at line 1, column 14\n"
         "1 | icon_theme = [\"Papirus\"]\n"
         "  |              ^^^^^^^^^^^\n"
         "invalid type: sequence, expected a string"},
        {"icon_theme = \"\"",
         "TOML parse error at line 1, column 14\n"
         "1 | icon_theme = \"\"\n"
         "  |              ^^\n"
         "invalid value: string \"\", expected a non-empty string"},
        {"output = true",
         "TOML parse error at line 1, column 10\n"
         "1 | output = true\n"
         "  |          ^^^^\n"
         "invalid type: boolean `true`, expected a string"},
        {"output = { name = \"HDMI-1\" }",
         "TOML parse error at line 1, column 10\n"
         "1 | output = { name = \"HDMI-1\" }\n"
         "  |          ^^^^^^^^^^^^^^^^^^^\n"
         "invalid type: map, expected a string"},
        {"icon_size = 48\noutput = ''\n",
         "TOML parse error at line 2, column 10\n"
         "2 | output = ''\n"
         "  |          ^^\n"
         "invalid value: string \"\", expected a non-empty string"},
        // The first fault in the file, whichever key it is.
        {"output = 1\nicon_size = -1\n",
         "TOML parse error at line 1, column 10\n"
         "1 | output = 1\n"
         "  |          ^\n"
         "invalid type: integer `1`, expected a string"},
    };
    for (const Case& c : cases) EXPECT_EQ(error_of(c.text), c.description) << c.text;
}

// An insertion, a removal, a replacement and a swap of two neighbouring characters each cost one
// edit.
TEST(EditDistance, Edits) {
    struct Case {
        std::string_view a;
        std::string_view b;
        size_t distance;
    };
    // "ehxc" needs two replacements to become "exec": h to x, then x to e. For "ca" and "abc",
    // swapping to "ac" and putting b in between would make two edits, but that edits inside a
    // swapped pair, so the distance is 3.
    const std::vector<Case> cases = {
        {"", "", 0},
        {"name", "name", 0},
        {"", "icon", 4},
        {"icon", "", 4},
        {"runing_apps", "running_apps", 1},  // a character left out
        {"icon_sise", "icon_size", 1},       // one replaced
        {"apps", "app", 1},                  // one added
        {"naem", "name", 1},                 // two swapped
        {"exce", "exec", 1},
        {"hdie", "hide", 1},
        {"ehxc", "exec", 2},
        {"output", "position", 6},
        {"kitten", "sitting", 3},
        {"ca", "abc", 3},  // a swapped pair is not edited again
    };
    // Each pair is measured both ways round, since the distance must not depend on which word
    // comes first.
    for (const Case& c : cases) {
        EXPECT_EQ(config::edit_distance(c.a, c.b), c.distance) << c.a << " " << c.b;
        EXPECT_EQ(config::edit_distance(c.b, c.a), c.distance) << c.b << " " << c.a;
    }
}

TEST(ClosestKnown, OnlyWhatIsCloseEnoughToBeAMisspelling) {
    // closest_known looks only at the list it is handed, so the answers below depend on these two
    // lists and not on what the parser accepts. That is why "position" has no match among the keys
    // of an entry.
    const std::vector<std::string_view> top = {
        "icon_size",       "magnification", "max_scale",    "position",      "app",
        "icon_theme",      "output",        "running_apps", "show_unpinned", "hide",
        "reveal_delay_ms", "hide_delay_ms", "reserve_space"};
    const std::vector<std::string_view> entry = {"desktop", "name", "exec", "icon"};
    struct Case {
        std::string_view word;
        // Points at one of the two lists above, which outlive the table, and saves copying the
        // list into every row.
        const std::vector<std::string_view>* known;
        std::optional<std::string> closest;
    };
    // How many edits are allowed depends on the length of the word. "runing_apps" is one away from
    // its key, while "hide_delay" lacks three characters and gets no suggestion. "ehxc" is two
    // away from "exec", too far for four letters. The row with the zero byte states its length, 4,
    // because a view made from the pointer alone would end before the first character.
    const std::vector<Case> cases = {
        {"runing_apps", &top, "running_apps"},
        {"icon_sise", &top, "icon_size"},
        {"apps", &top, "app"},
        {"icon-size", &top, "icon_size"},
        {"Icon_Size", &top, "icon_size"},
        {"reserve_spaces", &top, "reserve_space"},
        {"magnifcation", &top, "magnification"},
        {"hide_delay", &top, std::nullopt},  // three away from hide_delay_ms
        {"naem", &entry, "name"},
        {"exe", &entry, "exec"},
        {"Name", &entry, "name"},
        // Short words: one edit at most.
        {"ap", &top, "app"},
        {"ehxc", &entry, std::nullopt},
        {"x", &entry, std::nullopt},
        {"", &entry, std::nullopt},
        {"terminal", &entry, std::nullopt},
        {"position", &entry, std::nullopt},
        {"dock", &top, std::nullopt},
        {std::string_view("\0pp\n", 4), &top, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(config::closest_known(c.word, *c.known), c.closest) << c.word;
    }
    // A very long key is not compared at length.
    EXPECT_EQ(config::closest_known(std::string(1 << 20, 'a'), top), std::nullopt);
}

TEST(UnknownKeys, NamedWithTheirLinesAndTheClosestKnownKey) {
    // An expected key lists its line, its name, whether it is a table or an array of tables, the
    // index of the entry it is in, if any, and the suggested key.
    struct Case {
        std::string text;
        std::vector<config::UnknownKey> unknown;
    };
    using config::UnknownKey;
    // Entries are counted from 0, so a key in the second [[app]] has index 1. A name that appears
    // as several [[apps]] is reported once, with the line of the first. What is inside an unknown
    // table is not listed: [dock] gives one report and none for its icon_size. Names are shown
    // decoded, so the escape in "odd\nkey" becomes a real line break.
    const std::vector<Case> cases = {
        {"icon_size = 48\nrunning_apps = true\n", {}},
        {"icon_size = 48\n\nruning_apps = true\n", {{3, "runing_apps", false, {}, "running_apps"}}},
        // The file's order, not the name's.
        {"zzz = 1\nicon_sise = 40\naaa = 2\n",
         {{1, "zzz", false, {}, {}},
          {2, "icon_sise", false, {}, "icon_size"},
          {3, "aaa", false, {}, {}}}},
        {"[[apps]]\nname = \"x\"\n[[apps]]\nname = \"y\"\n", {{1, "apps", true, {}, "app"}}},
        {"[dock]\nicon_size = 48\n", {{1, "dock", true, {}, {}}}},
        {"[[app]]\nexec = \"a\"\n[[app]]\nnaem = \"b\"\nexec = \"b\"\nterminal = true\n",
         {{4, "naem", false, 1, "name"}, {6, "terminal", false, 1, {}}}},
        {"app = [{ exec = \"a\", exce = \"b\", desktop = \"d\" }]\n",
         {{1, "exce", false, 0, "exec"}}},
        // An entry given as an array has no keys.
        {"app = [[\"a.desktop\", \"A\", \"a\", \"a\", \"extra\"]]\n", {}},
        {"dock.size = 1\n\"odd\\nkey\" = 2\n",
         {{1, "dock", true, {}, {}}, {2, "odd\nkey", false, {}, {}}}},
    };
    for (const Case& c : cases) {
        // A new list for each row, so that keys found in one text cannot turn up in the comparison
        // for the next.
        std::vector<config::UnknownKey> unknown;
        const auto result = config::parse_config(c.text, unknown);
        // Unknown keys are no error: the parse has to succeed and report them on the side.
        // Suggestions do not alter the configuration either.
        ASSERT_TRUE(std::holds_alternative<config::Config>(result)) << c.text;
        EXPECT_EQ(unknown, c.unknown) << c.text;
    }
}

// Googletest builds a new fixture object for each test, so every test starts with a tree of its
// own. A test that loops over cases has to clear the files between them itself.
class LoadConfig : public ::testing::Test {
  protected:
    // Loads with the tree's "home" as HOME and its "etc/dock.toml" as the
    // system file; returns the configuration and checks what was written to
    // standard error.
    config::Config load(const std::optional<std::string>& home,
                        const std::string& expected_stderr) {
        // The capture has to be in place before the load, because the messages are written during
        // that call.
        test::StderrCapture capture;
        config::Config config = config::load_config_from(home, system_file()).config;
        EXPECT_EQ(capture.text(), expected_stderr);
        return config;
    }
    std::string home() const { return tree.path("home"); }
    // Spells out the path that load_config_from has to work out from the home directory alone. The
    // system file, in contrast, is passed to it as a whole path.
    std::string user_file() const { return tree.path("home/.config/quorvel/dock.toml"); }
    std::string system_file() const { return tree.path("etc/dock.toml"); }
    void write_user(const std::string& text) { tree.write("home/.config/quorvel/dock.toml", text); }
    void write_system(const std::string& text) { tree.write("etc/dock.toml", text); }

    test::TempTree tree;
};

TEST_F(LoadConfig, NoFileGivesTheBuiltInConfigurationSilently) {
    // The empty string is an expectation too: having no configuration file is normal and must not
    // put anything on standard error.
    EXPECT_EQ(load(home(), ""), config::default_config());
}

TEST_F(LoadConfig, UserFileBeforeSystemFile) {
    write_system("icon_size = 32");
    // Loaded once before the user file exists, to show that the system file is really in reach;
    // without this step the 64 below would not prove that one was preferred over the other.
    EXPECT_EQ(load(home(), "").icon_size, 32);
    write_user("icon_size = 64");
    EXPECT_EQ(load(home(), "").icon_size, 64);
}

// Which file was chosen, and whether the configuration came from it.
TEST_F(LoadConfig, ReportsTheFileItUsed) {
    struct Case {
        std::string user, system;  // "" writes no file
        std::optional<std::string> file;
        bool from_file;
    };
    // A file that was found but could not be used is still named, with from_file false. In the
    // fourth row the broken user file is the answer although a good system file exists. The byte
    // 0xFF never occurs in UTF-8, so the last row fails while reading, before any parsing.
    const std::vector<Case> cases = {
        {"", "", std::nullopt, false},
        {"", "icon_size = 32", system_file(), true},
        {"icon_size = 64", "icon_size = 32", user_file(), true},
        {"icon_size = 1.5", "icon_size = 32", user_file(), false},
        {"\xff", "", user_file(), false},
    };
    for (const Case& c : cases) {
        // Both directories go before each row, since a row with "" writes nothing and would
        // otherwise find the files of the row before.
        std::filesystem::remove_all(tree.path("home"));
        std::filesystem::remove_all(tree.path("etc"));
        if (!c.user.empty()) write_user(c.user);
        if (!c.system.empty()) write_system(c.system);
        // The broken rows write messages, which are not compared here; the tests of read and parse
        // errors below do that.
        test::StderrCapture capture;
        const config::LoadedConfig loaded = config::load_config_from(home(), system_file());
        EXPECT_EQ(loaded.file, c.file) << c.user;
        EXPECT_EQ(loaded.from_file, c.from_file) << c.user;
        if (!c.from_file) {
            EXPECT_EQ(loaded.config, config::default_config()) << c.user;
        }
    }
}

TEST_F(LoadConfig, HomeWithATrailingSlash) {
    write_user("icon_size = 64");
    // However the path is joined, a doubled slash included, it has to lead to the same file.
    EXPECT_EQ(load(home() + "/", "").icon_size, 64);
}

// An empty HOME makes the user file relative to the working directory.
TEST_F(LoadConfig, EmptyHomeLooksInTheWorkingDirectory) {
    write_user("icon_size = 64");
    // The working directory belongs to the whole process, so it is put back before the result is
    // checked. The check inside load does not end the test, so a wrong message there does not
    // prevent this.
    const auto saved = std::filesystem::current_path();
    std::filesystem::current_path(home());
    const config::Config config = load("", "");
    std::filesystem::current_path(saved);
    EXPECT_EQ(config.icon_size, 64);
}

// Without a usable HOME (unset, or not UTF-8) the user file is
// /tmp/quorvel/dock.toml. The test needs that path to itself.
TEST_F(LoadConfig, UnsetOrUndecodableHomeUsesTmp) {
    const std::string tmp_dir = "/tmp/quorvel";
    // Skipped when the directory is there already, because the test would otherwise overwrite its
    // dock.toml and remove the directory with everything in it at the end.
    if (std::filesystem::exists(tmp_dir)) GTEST_SKIP() << tmp_dir << " exists already";
    write_system("icon_size = 32");
    // Each possible source has its own size: 16 below the undecodable home, 24 in /tmp, 32 in the
    // system file. A result therefore tells which one was read, and 16 would mean the undecodable
    // path had been used after all.
    tree.write("home/\xFF/.config/quorvel/dock.toml", "icon_size = 16");

    std::filesystem::create_directory(tmp_dir);
    // The stream is a temporary, closed at the end of this statement, so the text is in the file
    // before the first load.
    std::ofstream(tmp_dir + "/dock.toml") << "icon_size = 24";
    const config::Config unset = load(std::nullopt, "");
    const config::Config undecodable = load(home() + "/\xFF", "");
    std::filesystem::remove_all(tmp_dir);

    EXPECT_EQ(unset.icon_size, 24);
    EXPECT_EQ(undecodable.icon_size, 24);
    // With the directory in /tmp gone, the search has to go on to the system file.
    EXPECT_EQ(load(std::nullopt, "").icon_size, 32);
}

TEST_F(LoadConfig, EmptyFileHasNoApplications) {
    write_user("");
    EXPECT_EQ(load(home(), ""), config::Config{});
}

TEST_F(LoadConfig, SymbolicLinksAreFollowed) {
    write_system("icon_size = 32");
    // A dangling link is no file: the system file is used.
    tree.link("home/.config/quorvel/dock.toml", tree.path("nowhere.toml"));
    EXPECT_EQ(load(home(), "").icon_size, 32);
    // Creating the target makes the same link valid, and the user file comes before the system
    // file again.
    tree.write("nowhere.toml", "icon_size = 64");
    EXPECT_EQ(load(home(), "").icon_size, 64);
}

// The user file is chosen as soon as it exists; when it cannot be read the
// built-in configuration is used and the system file is not tried.
TEST_F(LoadConfig, ReadErrors) {
    write_system("icon_size = 32");
    struct Case {
        // Puts something unreadable in the place of the user file. It runs inside the loop, after
        // the clearing, because all the cases use the same path.
        std::function<void()> make_user_file;
        std::string message;
    };
    // The byte 0xC3 opens a two-byte UTF-8 sequence, and 0x28 cannot continue one. The good
    // icon_size line before it does not count: the text is refused as a whole.
    const Case cases[] = {
        {[&] { tree.make_dir("home/.config/quorvel/dock.toml"); },
         "quorvel: config read error: Is a directory (os error 21)\n"},
        {[&] { write_user("icon_size = 64\nname = \"\xC3\x28\"\n"); },
         "quorvel: config read error: stream did not contain valid UTF-8\n"},
        // A device that never ends is refused instead of read until memory
        // runs out.
        {[&] { tree.link("home/.config/quorvel/dock.toml", "/dev/zero"); },
         "quorvel: config read error: File too large (os error 27)\n"},
    };
    for (const Case& c : cases) {
        // Removes whatever the previous case left at the path, be it a directory, a file or a
        // link. A symbolic link is removed itself, not followed, so /dev/zero is not touched.
        std::filesystem::remove_all(tree.path("home"));
        c.make_user_file();
        // The system file would give a size of 32, so getting the built-in configuration also
        // shows that it was not tried.
        EXPECT_EQ(load(home(), c.message), config::default_config()) << c.message;
    }
}

TEST_F(LoadConfig, UnreadableUserFile) {
    write_system("icon_size = 32");
    write_user("icon_size = 64");
    chmod(user_file().c_str(), 0);
    // Permission bits do not hold back root, so the load has to run without privileges. The
    // function returns the message and the verdict joined in one string, which is then compared
    // outside.
    const std::string outcome = test::run_unprivileged([&] {
        test::StderrCapture capture;
        const config::Config config = config::load_config_from(home(), system_file()).config;
        return capture.text() + (config == config::default_config() ? "built-in" : "other");
    });
    EXPECT_EQ(outcome, "quorvel: config read error: Permission denied (os error 13)\nbuilt-in");
}

// A FIFO without a writer reads as an empty file instead of holding up
// start-up.
TEST_F(LoadConfig, FifoWithoutWriter) {
    tree.make_dir("home/.config/quorvel");
    // Has to stop the test on failure: without the FIFO there is no user file, and the load below
    // would be testing another case.
    ASSERT_EQ(mkfifo(user_file().c_str(), 0644), 0);
    // The expected value is Config{}, without applications, and not the built-in configuration:
    // the FIFO counts as an existing file that happens to be empty.
    EXPECT_EQ(load(home(), ""), config::Config{});
}

TEST_F(LoadConfig, ParseErrorGivesTheBuiltInConfiguration) {
    write_system("icon_size = 32");
    write_user("icon_size = 64\nmagnification = \"on\"\n");
    EXPECT_EQ(load(home(),
                   "quorvel: config parse error: TOML parse error at line 2, column 17\n"
                   "2 | magnification = \"on\"\n"
                   "  |                 ^^^^\n"
                   "invalid type: string \"on\", expected a boolean\n"),
              config::default_config());
}

// A file named on the command line is read instead of the search, with the
// same messages and fallback; a missing one is a read error.
TEST_F(LoadConfig, GivenFileInsteadOfTheSearch) {
    // Both files of the normal search exist and are valid, so a load that fell back to them would
    // show up as 64 or 32 instead of the 24 in the given file.
    write_user("icon_size = 64\n");
    write_system("icon_size = 32\n");
    const std::string given = tree.write("elsewhere.toml", "icon_size = 24\n");
    struct Case {
        std::string file;
        std::optional<uint16_t> icon_size;  // nothing: the built-in configuration
        // Only the beginning of the message, since a parse error goes on with the position and the
        // marked line.
        std::string message;
    };
    const Case cases[] = {
        {given, 24, ""},
        {tree.path("missing.toml"), std::nullopt,
         "quorvel: config read error: No such file or directory (os error 2)\n"},
        {tree.write("bad.toml", "icon_size = \"big\"\n"), std::nullopt,
         "quorvel: config parse error: "},
    };
    for (const Case& c : cases) {
        test::StderrCapture capture;
        const config::LoadedConfig loaded = config::load_config_file(c.file);
        EXPECT_TRUE(capture.text().starts_with(c.message)) << c.file;
        // The file is named even when it does not exist, unlike in the search, where a missing
        // file is passed over and not reported.
        EXPECT_EQ(loaded.file, c.file);
        EXPECT_EQ(loaded.from_file, c.icon_size.has_value());
        // The lambda is called on the spot and only when a size is expected, so the empty optional
        // is not read. It sets the size alone, which means that the file must leave all other
        // fields, the applications included, at their defaults.
        EXPECT_EQ(loaded.config, c.icon_size ? [&] {
            config::Config expected;
            expected.icon_size = *c.icon_size;
            return expected;
        }()
                                             : config::default_config());
    }
    EXPECT_TRUE(config::distribution_names("gimp.desktop").empty());
    // The order of the names is part of the result, since vectors are compared element by element.
    // A name without alternatives gives an empty list, as in the check before.
    EXPECT_EQ(config::distribution_names("firefox.desktop"),
              (std::vector<std::string>{"firefox-esr.desktop", "org.mozilla.firefox.desktop"}));
    EXPECT_EQ(config::distribution_names("xterm.desktop"),
              (std::vector<std::string>{"debian-xterm.desktop"}));
}

TEST_F(LoadConfig, ValidFile) {
    // The same sample as in the parser test, this time taken through the file search and the read,
    // with nothing expected on standard error.
    write_user(read_fixture("toml/sample.toml"));
    const config::Config config = load(home(), "");
    EXPECT_EQ(config.icon_size, 56);
    // The suffix matters: 1.8 as a double is a different number from the nearest float, so the
    // comparison would fail without it.
    EXPECT_EQ(config.max_scale, 1.8f);
    EXPECT_EQ(config.app.size(), 2u);
}

}  // namespace

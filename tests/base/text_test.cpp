/*
 * Checks the text helpers of base, which find white space and character boundaries in UTF-8 bytes,
 * mostly through tables of input and expected result. The white space tests go from single code
 * points to trimming and splitting, which must recognise the same characters in encoded form. The
 * UTF-8 tests cover validity, the length of one character, and cutting a string to a byte limit
 * from either end. Malformed bytes appear throughout, as the helpers must give a defined result
 * for them too.
 */
#include "base/text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::literals;

TEST(WhiteSpace, ExactlyTheUnicodeProperty) {
    for (char32_t c : {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0x85, 0xA0, 0x1680, 0x2000, 0x2005,
                       0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000}) {
        EXPECT_TRUE(base::is_white_space(c)) << std::hex << static_cast<uint32_t>(c);
    }
    // Look-alikes without the property: information separators, zero-width
    // space, word joiner, byte order mark, Mongolian vowel separator.
    for (char32_t c : {0x00, 0x08, 0x0E, 0x1C, 0x1F, 0x21, 0x84, 0x86, 0x180E, 0x200B, 0x2060,
                       0xFEFF, 0x1FFF, 0x200B, 0x3001}) {
        EXPECT_FALSE(base::is_white_space(c)) << std::hex << static_cast<uint32_t>(c);
    }
}

TEST(WhiteSpace, Trim) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"", ""},
        {" \t\r\n", ""},
        {"  a b  ", "a b"},
        {"\u3000x\u00A0", "x"},
        {"\u2003Name=Files\r", "Name=Files"},
        {"x\u200B", "x\u200B"},  // zero-width space is not white space
        {"\xC2", "\xC2"},        // a truncated character is kept as it is
        {"a \x85", "a \x85"},    // a lone continuation byte is not U+0085
    };
    for (const Case& c : cases) EXPECT_EQ(base::trim_white_space(c.in), c.out) << c.in;
}

TEST(WhiteSpace, Split) {
    struct Case {
        std::string in;
        std::vector<std::string_view> words;
    };
    // Quotes, backslashes, "$HOME", "~" and "*" are ordinary bytes here: 'x y' splits in two at
    // its blank. The sv suffix keeps the bytes after a NUL, where a plain literal would end.
    const Case cases[] = {
        {"", {}},
        {" \t ", {}},
        {"firefox --new-window", {"firefox", "--new-window"}},
        {"/usr/bin/foo a  b", {"/usr/bin/foo", "a", "b"}},
        {"app 'x y'", {"app", "'x", "y'"}},
        {"  lead\u2028trail\u3000", {"lead", "trail"}},
        {"a\"b c\\ d $HOME ~ * %U", {"a\"b", "c\\", "d", "$HOME", "~", "*", "%U"}},
        {"nul\0inside x"s, {"nul\0inside"sv, "x"}},
        {"bad\xFF byte", {"bad\xFF", "byte"}},
    };
    for (const Case& c : cases) EXPECT_EQ(base::split_white_space(c.in), c.words) << c.in;
}

TEST(Utf8, Validity) {
    struct Case {
        std::string bytes;
        bool valid;
    };
    // Both overlong forms spell "/", which needs one byte. The surrogate is U+D800, and F4 90 80
    // 80 would be U+110000, one past the last code point.
    const Case cases[] = {
        {"", true},
        {"plain", true},
        {"nul\0byte"s, true},
        {"\u00E9\u20AC\U0001F600", true},
        {"\xC3", false},              // truncated
        {"\xC0\xAF", false},          // overlong
        {"\xE0\x80\xAF", false},      // overlong
        {"\xED\xA0\x80", false},      // surrogate
        {"\xF4\x90\x80\x80", false},  // above U+10FFFF
        {"\x80", false},              // lone continuation
        {"\xFF", false},
        {"ok\xE2\x82", false},
    };
    for (const Case& c : cases) EXPECT_EQ(base::is_valid_utf8(c.bytes), c.valid) << c.bytes;
}

TEST(Utf8, CharLength) {
    // The characters start at bytes 0, 1, 3 and 6. The 0xFF at byte 10 starts no character and
    // counts as one byte, so a walk by lengths still moves on.
    const std::string s = "a\u00E9\u20AC\U0001F600\xFF";
    EXPECT_EQ(base::utf8_char_length(s, 0), 1u);
    EXPECT_EQ(base::utf8_char_length(s, 1), 2u);
    EXPECT_EQ(base::utf8_char_length(s, 3), 3u);
    EXPECT_EQ(base::utf8_char_length(s, 6), 4u);
    EXPECT_EQ(base::utf8_char_length(s, 10), 1u);
}

// A prefix is never cut inside a character; one that fits is whole.
TEST(Utf8, Prefix) {
    const std::string s = "a\u00E9\u20AC\U0001F600";  // 1, 2, 3 and 4 bytes
    struct Case {
        size_t max_bytes;
        std::string_view prefix;
    };
    // Characters end at bytes 1, 3, 6 and 10. A limit of 5 falls inside the three-byte one, so the
    // prefix goes back to 3 bytes; 9 goes back to 6.
    const Case cases[] = {
        {0, ""},
        {1, "a"},
        {2, "a"},
        {3, "a\u00E9"},
        {5, "a\u00E9"},
        {6, "a\u00E9\u20AC"},
        {9, "a\u00E9\u20AC"},
        {10, s},
        {1000, s},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(base::utf8_prefix(s, c.max_bytes), c.prefix) << c.max_bytes;
    }
}

// A suffix starts at a character's first byte; one that fits is whole.
TEST(Utf8, Suffix) {
    const std::string s = "\U0001F600\u20AC\u00E9a";  // 4, 3, 2 and 1 bytes
    struct Case {
        size_t max_bytes;
        std::string_view suffix;
    };
    // Characters start at bytes 0, 4, 7 and 9. A limit of 5 would start at byte 5, inside the
    // second one, so the suffix moves on to byte 7 and keeps 3 bytes. With 1000, an unchecked size
    // minus limit would wrap round.
    const Case cases[] = {
        {0, ""},
        {1, "a"},
        {2, "a"},
        {3, "\u00E9a"},
        {5, "\u00E9a"},
        {6, "\u20AC\u00E9a"},
        {9, "\u20AC\u00E9a"},
        {10, s},
        {1000, s},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(base::utf8_suffix(s, c.max_bytes), c.suffix) << c.max_bytes;
    }
}

}  // namespace

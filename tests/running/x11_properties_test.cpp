/*
 * Checks the parsers that turn raw X11 window properties and pixmaps into names, states, hints and
 * icons. The inputs are built by hand as arrays of bytes or of unsigned long, in the form Xlib
 * delivers them, so no display is needed. Tables cover the ordinary cases together with data that
 * is cut short, oversized or padded. Icons come by two routes: best_icon picks a block of ARGB
 * words that rgba_pixels turns into bytes, while pixmap_icon makes the same kind of bytes from a
 * pixmap, its colour masks and an optional mask.
 */
#include "running/x11_properties.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;
using running::IconPixels;
using running::kMaxClassLength;
using running::kMaxIconEdge;
using running::KnownAtoms;
using running::WindowState;
using running::WmClass;

// The bytes in a heap block of their own size, so that a read past the end
// is one the sanitizers see.
WmClass parse_exactly(const std::string& bytes) {
    // The NULs between the parts are data here, so the length has to come from the container and
    // not from a terminator.
    const std::vector<char> data(bytes.begin(), bytes.end());
    return running::parse_wm_class(data);
}

// The property is two parts, the instance and then the class, each ended by a NUL. The rows leave
// out one NUL or part after another to show that the end of the data serves as an end too.
TEST(ParseWmClass, Table) {
    struct Case {
        const char* what;
        // The rows use the s suffix because a plain literal would be cut at its first NUL on
        // becoming a std::string.
        std::string data;
        WmClass parsed;
    };
    // Forty bytes over the limit, so a part that is not cut, or is cut in the wrong place, differs
    // from kept_part in length.
    const std::string long_part(kMaxClassLength + 40, 'i');
    const std::string kept_part(kMaxClassLength, 'i');
    // A different letter from the instance's, so a class filled from the wrong part would show
    // even though both have the same length.
    const std::string longest_class(kMaxClassLength, 'C');
    // A \0 in these literals must not be followed by an octal digit, which would become part of
    // the escape. Cutting one part does not shift the next: after a long instance, the class still
    // starts behind the NUL.
    const Case cases[] = {
        {"Firefox", "Navigator\0firefox\0"s, {"Navigator", "firefox"}},
        {"XTerm", "xterm\0XTerm\0"s, {"xterm", "XTerm"}},
        {"class without its NUL", "Navigator\0firefox"s, {"Navigator", "firefox"}},
        {"instance alone", "Navigator\0"s, {"Navigator", ""}},
        {"instance without its NUL", "Navigator"s, {"Navigator", ""}},
        {"empty", ""s, {"", ""}},
        {"two empty parts", "\0\0"s, {"", ""}},
        {"empty instance", "\0firefox\0"s, {"", "firefox"}},
        {"bytes after the class are ignored", "a\0b\0c\0d"s, {"a", "b"}},
        {"long parts are cut", long_part + '\0' + long_part + '\0', {kept_part, kept_part}},
        {"a long instance without a NUL is cut", long_part, {kept_part, ""}},
        {"parts of the longest length are kept whole",
         kept_part + '\0' + longest_class,
         {kept_part, longest_class}},
        {"bytes are kept as they are", "\xFF\xC3\0\x01\x7F\0"s, {"\xFF\xC3", "\x01\x7F"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(parse_exactly(c.data), c.parsed);
    }
}

// _NET_WM_ICON data built block by block. Each pixel tells its block and
// place: the block's larger edge in the upper half, its index in the lower.
struct IconData {
    // Xlib hands over items of format 32 as unsigned long, even where that is 64 bits wide, so
    // each item takes a whole long.
    std::vector<unsigned long> items;

    // Adds the width, the height and then the pixels row by row, and returns the object so that
    // blocks can be chained. An edge of 0 adds a header without pixels.
    IconData& block(unsigned long width, unsigned long height) {
        items.push_back(width);
        items.push_back(height);
        const unsigned long edge = std::max(width, height);
        // In a 24x64 block the pixel at index 5 is 64 << 16 | 5, or 0x400005. The index stays
        // clear of the edge as long as a block has at most 65536 pixels.
        for (unsigned long i = 0; i < width * height; ++i) items.push_back(edge << 16 | i);
        return *this;
    }
    // A block header with fewer pixels than it claims.
    IconData& cut_block(unsigned long width, unsigned long height, size_t pixels) {
        // The count of pixels is given apart from the edges so that the two can disagree. Their
        // one fixed value differs from the pattern of block() and square(), so such pixels cannot
        // pass for an expected icon.
        items.push_back(width);
        items.push_back(height);
        items.insert(items.end(), pixels, 0xFF0000FFUL);
        return *this;
    }
    // Adds items just as given, for headers whose claim could not be filled with real pixels, such
    // as 65536x65536.
    IconData& raw(std::vector<unsigned long> more) {
        items.insert(items.end(), more.begin(), more.end());
        return *this;
    }
};

// Builds the icon expected from block(edge, edge) with the same formula. Comparing the two checks
// which block was chosen and also that its pixels were copied whole and in order.
IconPixels square(uint32_t edge) {
    IconPixels icon{edge, edge, {}};
    for (uint32_t i = 0; i < edge * edge; ++i) icon.argb.push_back(edge << 16 | i);
    return icon;
}

// Items added one at a time can leave spare room behind them, where a read past the end might go
// unseen. A fresh copy normally has room for its items alone.
std::optional<IconPixels> best_of(const IconData& data, uint32_t size) {
    // Exactly the items, as the property's own block.
    const std::vector<unsigned long> items = data.items;
    return running::best_icon(items, size);
}

TEST(BestIcon, ChoosesTheSmallestAtOrAboveTheSizeElseTheLargest) {
    IconData data;
    // The sizes are out of order, so neither the first nor the last block can be right by its
    // place in the list.
    data.block(48, 48).block(16, 16).block(128, 128).block(32, 32);
    struct Case {
        uint32_t size;
        uint32_t edge;
    };
    // For 17 the candidates are 48, 128 and 32, and 32 is the smallest. For 129 no block is large
    // enough, so the largest, 128, is taken. A size of 0 is met by all four and gives 16.
    const Case cases[] = {{0, 16},  {1, 16},   {16, 16},  {17, 32},   {32, 32},   {33, 48},
                          {48, 48}, {49, 128}, {64, 128}, {128, 128}, {129, 128}, {4096, 128}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const auto icon = best_of(data, c.size);
        ASSERT_TRUE(icon.has_value());
        EXPECT_EQ(*icon, square(c.edge));
    }
}

// The larger edges are 40, 64 and 50. At size 45 both 64 and 50 would do, and 50x10 wins although
// it is only 10 high. At 51 only 24x64 is left; judged by its width of 24 it would lose.
TEST(BestIcon, RectangularBlocksGoByTheirLargerEdge) {
    IconData data;
    data.block(40, 40).block(24, 64).block(50, 10);
    struct Case {
        uint32_t size;
        uint32_t width;
        uint32_t height;
    };
    const Case cases[] = {{45, 50, 10}, {48, 50, 10}, {51, 24, 64}, {100, 24, 64}, {30, 40, 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const auto icon = best_of(data, c.size);
        ASSERT_TRUE(icon.has_value());
        EXPECT_EQ(icon->width, c.width);
        EXPECT_EQ(icon->height, c.height);
        // front() and back() below need pixels to be there, so a wrong count ends the test here.
        ASSERT_EQ(icon->argb.size(), size_t{c.width} * c.height);
        const uint32_t edge = std::max(c.width, c.height);
        EXPECT_EQ(icon->argb.front(), edge << 16);
        // The last index of a 50x10 block is 499. With the first pixel's index of 0, this shows
        // that the copy starts just behind the header and ends with the block.
        EXPECT_EQ(icon->argb.back(), edge << 16 | (c.width * c.height - 1));
    }
}

TEST(BestIcon, KeepsTheLowHalfOfEachItem) {
    // Where unsigned long has 32 bits there is no upper half to fill, and the test would have
    // nothing to show.
    if constexpr (sizeof(unsigned long) < 8) GTEST_SKIP() << "items have no padding here";
    // What a 64-bit Xlib may hand over: data in the low 32 bits only.
    const unsigned long padding = ~0UL << 16 << 16;
    // The edges are padded as well as a pixel. Read in full, the width would be 0xFFFFFFFF00000002
    // and the block would seem to run far past the data. The last item has no padding, so both
    // forms are met in one block.
    const std::vector<unsigned long> items = {padding | 2, padding | 1, padding | 0xFF102030UL,
                                              0x80ABCDEFUL};
    const auto icon = running::best_icon(items, 32);
    ASSERT_TRUE(icon.has_value());
    // The outer parentheses keep the macro from taking the commas inside the braces as separators
    // between its arguments.
    EXPECT_EQ(*icon, (IconPixels{2, 1, {0xFF102030u, 0x80ABCDEFu}}));
}

TEST(BestIcon, MalformedData) {
    struct Case {
        const char* what;
        IconData data;
        std::optional<IconPixels> icon;
    };
    // One more than the largest edge allowed, so these rows and TheLargestEdgeIsKept meet at the
    // limit from either side.
    const unsigned long big = kMaxIconEdge + 1;
    // A block that is empty or too large is stepped over by its own length, but one that claims
    // more than is left ends the search. The product needs more than 32 bits: 65536 * 65536 would
    // wrap to 0 and look like an empty block, and 0x80000001 * 2 would wrap to 2, just the number
    // of items before the good block. In the row with 4x4, 16 pixels are claimed and 9 items
    // follow, so the 2x2 header among them is not taken for a block.
    const Case cases[] = {
        {"empty", IconData{}, std::nullopt},
        {"a width alone", IconData{}.raw({16}), std::nullopt},
        {"a header alone", IconData{}.raw({2, 2}), std::nullopt},
        {"pixels cut short", IconData{}.cut_block(2, 2, 3), std::nullopt},
        {"a 0x0 block then a good one", IconData{}.block(0, 0).block(2, 2), square(2)},
        {"empty blocks of one edge then a good one", IconData{}.raw({0, 5, 7, 0}).block(3, 3),
         square(3)},
        {"only empty blocks", IconData{}.block(0, 0).block(0, 9), std::nullopt},
        {"width × height beyond the data", IconData{}.cut_block(16, 16, 200), std::nullopt},
        {"a cut-short block ends the list: what follows lies within it",
         IconData{}.block(1, 1).cut_block(4, 4, 3).raw({2, 2, 1, 2, 3, 4}), square(1)},
        {"65536x65536 claimed, a small block inside the claim",
         IconData{}.raw({65536, 65536}).block(1, 1), std::nullopt},
        {"65536x65536 claimed after a good block",
         IconData{}.block(2, 2).raw({65536, 65536, 1, 2, 3}), square(2)},
        {"edges of 2^32 - 1", IconData{}.raw({0xFFFFFFFFUL, 0xFFFFFFFFUL}).block(1, 1),
         std::nullopt},
        {"a product that wraps to a small count in 32 bits",
         IconData{}.raw({0x80000001UL, 2, 1, 2}).block(1, 1), std::nullopt},
        {"a block wider than the largest edge, then a good one",
         IconData{}.block(big, 1).block(2, 2), square(2)},
        {"a block taller than the largest edge, then a good one",
         IconData{}.block(1, big).block(2, 2), square(2)},
        {"too large alone", IconData{}.block(big, 1), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A size of 4096 lies above every good block here, so the largest one is expected. An
        // oversized block would win over the 2x2 one if it were let in.
        EXPECT_EQ(best_of(c.data, 4096), c.icon);
    }
}

TEST(BestIcon, TheLargestEdgeIsKept) {
    IconData data;
    // The wide block is the larger, so it must win for this size unless the limit shuts it out.
    // With a height of 1 the data stays small.
    data.block(kMaxIconEdge, 1).block(2, 2);
    const auto icon = best_of(data, 4096);
    ASSERT_TRUE(icon.has_value());
    EXPECT_EQ(icon->width, kMaxIconEdge);
    EXPECT_EQ(icon->height, 1u);
    EXPECT_EQ(icon->argb.size(), size_t{kMaxIconEdge});
}

// Atom numbers as a display might hand them out.
KnownAtoms known_atoms() {
    // The numbers differ from one another, so each match has one possible cause. Rows that must
    // not match use numbers outside these groups.
    KnownAtoms known;
    known.hidden = 301;
    known.demands_attention = 302;
    known.skip_taskbar = 303;
    known.fullscreen = 304;
    known.app_types = {401, 402};                     // normal, dialog
    known.not_app_types = {410, 411, 412, 413, 414};  // desktop, dock, toolbar, menu, utility
    // 410 and 411 are also in not_app_types. The other three there, such as 414, are neither an
    // app's type nor a desktop or dock.
    known.desktop_or_dock = {410, 411};
    return known;
}

TEST(ParseState, Table) {
    struct Case {
        const char* what;
        std::vector<unsigned long> atoms;
        WindowState state;
    };
    // The flags are gathered over the whole list, so order and repeats do not matter and unknown
    // atoms are passed over. 300 and 305 lie just outside the known numbers.
    const Case cases[] = {
        {"no state", {}, {}},
        {"hidden", {301}, {.hidden = true}},
        {"demands attention", {302}, {.demands_attention = true}},
        {"skips the taskbar", {303}, {.skip_taskbar = true}},
        {"fullscreen", {304}, {.fullscreen = true}},
        {"unknown atoms around a known one", {999, 5, 302, 1000}, {.demands_attention = true}},
        {"only unknown atoms", {999, 300, 305}, {}},
        {"all of them, twice", {304, 303, 302, 301, 301, 304}, {true, true, true, true}},
    };
    const KnownAtoms known = known_atoms();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(running::parse_state(c.atoms, known), c.state);
    }
}

// Atom 0 stands for no atom in X11, and a field of 0 here means that the name has no number. The
// property holds a 0 as well, so a bare comparison would report fullscreen. The 301 behind it
// shows that the list is read on.
TEST(ParseState, AnAtomTheDisplayHasNotNamedNeverMatches) {
    KnownAtoms known = known_atoms();
    known.fullscreen = 0;
    const std::vector<unsigned long> atoms = {0, 301};
    EXPECT_EQ(running::parse_state(atoms, known), (WindowState{.hidden = true}));
}

TEST(IsAppWindowType, Table) {
    struct Case {
        const char* what;
        std::vector<unsigned long> types;
        bool app;
        bool desktop_or_dock;
    };
    // Unknown types are skipped until a known one is met, and that one settles both answers. With
    // no known type the window counts as an app's. A utility window gives false twice, so one
    // answer cannot be derived from the other.
    const Case cases[] = {
        {"no type", {}, true, false},
        {"normal", {401}, true, false},
        {"dialog", {402}, true, false},
        {"dock", {411}, false, true},
        {"desktop", {410}, false, true},
        {"utility", {414}, false, false},
        {"unknown, then normal", {999, 401}, true, false},
        {"unknown, then dock", {999, 411}, false, true},
        {"dock, then normal: the first known decides", {411, 401}, false, true},
        {"normal, then dock: the first known decides", {401, 411}, true, false},
        {"utility, then dock: the first known decides", {414, 411}, false, false},
        {"unknown only", {999, 998}, true, false},
    };
    const KnownAtoms known = known_atoms();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(running::is_app_window_type(c.types, known), c.app);
        EXPECT_EQ(running::is_desktop_or_dock(c.types, known), c.desktop_or_dock);
    }
}

TEST(IsAppWindowType, AnAtomTheDisplayHasNotNamedNeverDecides) {
    KnownAtoms known = known_atoms();
    // With 0 in this list, a plain search would stop at the first type and answer false. The 0 has
    // to be skipped so that 401 can decide.
    known.not_app_types.push_back(0);
    const std::vector<unsigned long> types = {0, 401};
    EXPECT_TRUE(running::is_app_window_type(types, known));
    // Now 0 is in both lists. If it counted as an app type, the dock below would be taken for an
    // app, so 411 must decide.
    known.app_types.push_back(0);
    const std::vector<unsigned long> dock = {0, 411};
    EXPECT_FALSE(running::is_app_window_type(dock, known));
}

}  // namespace

namespace {

// _NET_WM_ICON's ARGB words become the RGBA bytes images are drawn from,
// alpha last, nothing premultiplied.
TEST(RgbaPixels, ArgbWordsBecomeRgbaBytes) {
    // 0x80FF2010 is alpha 80, red FF, green 20 and blue 10, and comes out as FF 20 10 80.
    // Premultiplied by its alpha, the red would be about half as large. The second pixel has four
    // different bytes, so two of them swapped would show.
    const running::IconPixels icon{2, 1, {0x80FF2010u, 0x01020304u}};
    const ui::Pixels pixels = running::rgba_pixels(icon);
    EXPECT_EQ(pixels.width, 2u);
    EXPECT_EQ(pixels.height, 1u);
    EXPECT_EQ(pixels.rgba, (std::vector<uint8_t>{0xFF, 0x20, 0x10, 0x80, 0x02, 0x03, 0x04, 0x01}));
}

}  // namespace

namespace {

using running::ChannelMasks;
using running::kMaxPixmapEdge;
using running::PixmapImage;
using running::WmHints;

// Item 0 holds the flags, item 3 the icon pixmap and item 7 the mask. A field counts only if its
// flag is set and the data reaches that far; otherwise it stays 0.
TEST(ParseWmHints, Table) {
    struct Case {
        const char* what;
        std::vector<unsigned long> data;
        WmHints hints;
    };
    // Flags: icon pixmap 1 << 2, icon mask 1 << 5, urgency 1 << 8.
    const Case cases[] = {
        {"empty", {}, {}},
        {"an icon and its mask",
         {0x24, 1, 1, 0x400001, 0, 0, 0, 0x400003, 0},
         {false, 0x400001, 0x400003}},
        {"an icon without a mask",
         {0x04, 1, 1, 0x400001, 0, 0, 0, 0x400003, 0},
         {false, 0x400001, 0}},
        {"a mask without an icon",
         {0x20, 1, 1, 0x400001, 0, 0, 0, 0x400003, 0},
         {false, 0, 0x400003}},
        {"no flags: the fields mean nothing", {0, 1, 1, 0x400001, 0, 0, 0, 0x400003, 0}, {}},
        {"urgent", {0x100}, {true, 0, 0}},
        {"cut short before the mask", {0x124, 1, 1, 0x400001, 0, 0}, {true, 0x400001, 0}},
        {"cut short before the icon", {0x24, 1, 1}, {}},
        {"the flags alone", {0x124}, {true, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(running::parse_wm_hints(c.data), c.hints);
    }
}

TEST(ParseWmHints, KeepsTheLowHalfOfEachItem) {
    if constexpr (sizeof(unsigned long) < 8) GTEST_SKIP() << "items have no padding here";
    // Shifted twice by 16 because a single shift by 32 is undefined where unsigned long has 32
    // bits, and this line is compiled there too.
    const unsigned long padding = ~0UL << 16 << 16;
    // The flags are padded as well, so they must also be read from the low half. The 7 and the 9
    // stand at the places of the icon and the mask.
    const std::vector<unsigned long> data = {padding | 0x24, 0, 0, padding | 7, 0, 0, 0,
                                             padding | 9};
    EXPECT_EQ(running::parse_wm_hints(data), (WmHints{false, 7, 9}));
}

constexpr ChannelMasks kRgb{0xFF0000, 0x00FF00, 0x0000FF};

// Pixels of RGBA bytes, row after row.
ui::Pixels rgba(uint32_t width, uint32_t height, std::vector<uint8_t> bytes) {
    return {width, height, std::move(bytes)};
}

// An image of the given edges whose every value is value.
PixmapImage filled(uint32_t width, uint32_t height, uint32_t depth, unsigned long value) {
    // One factor is widened first so that the product is worked out in size_t and not in 32 bits.
    return {width, height, depth, std::vector<unsigned long>(size_t{width} * height, value)};
}

TEST(PixmapIcon, Table) {
    struct Case {
        const char* what;
        PixmapImage image;
        ChannelMasks masks;
        std::optional<PixmapImage> mask;
        std::optional<ui::Pixels> icon;
    };
    // Channels are scaled rounding down: in 0x8410 red is 16 of 31, so 16 * 255 / 31 gives 131,
    // and green is 32 of 63, which gives 129. A mask changes only the alpha, so a hidden pixel
    // keeps its colour, as in 255, 255, 255, 0. Depth 1 needs no channel masks, but deeper images
    // give no icon unless all three are there. The count of values must match the edges exactly,
    // for the mask too.
    const Case cases[] = {
        {"a bitmap: set bits black, clear ones white",
         {2, 2, 1, {1, 0, 0, 1}},
         {},
         std::nullopt,
         rgba(2, 2, {0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255, 255, 0, 0, 0, 255})},
        {"a bitmap and its mask",
         {2, 2, 1, {1, 0, 0, 1}},
         {},
         PixmapImage{2, 2, 1, {1, 1, 0, 0}},
         rgba(2, 2, {0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255, 0, 0, 0, 0, 0})},
        {"a bitmap masked by itself, as xlogo's is",
         {3, 1, 1, {1, 0, 1}},
         {},
         PixmapImage{3, 1, 1, {1, 0, 1}},
         rgba(3, 1, {0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 0, 255})},
        {"a bitmap's colours whatever the masks",
         {1, 1, 1, {1}},
         kRgb,
         std::nullopt,
         rgba(1, 1, {0, 0, 0, 255})},
        {"depth 24 with a mask",
         {3, 1, 24, {0xFF0000, 0x00FF00, 0x102030}},
         kRgb,
         PixmapImage{3, 1, 1, {1, 0, 1}},
         rgba(3, 1, {255, 0, 0, 255, 0, 255, 0, 0, 0x10, 0x20, 0x30, 255})},
        {"depth 24 without a mask is opaque",
         {2, 1, 24, {0x0000FF, 0xFFFFFF}},
         kRgb,
         std::nullopt,
         rgba(2, 1, {0, 0, 255, 255, 255, 255, 255, 255})},
        {"a visual that keeps blue high",
         {2, 1, 24, {0xFF0000, 0x0000FF}},
         {0x0000FF, 0x00FF00, 0xFF0000},
         std::nullopt,
         rgba(2, 1, {0, 0, 255, 255, 255, 0, 0, 255})},
        {"depth 16: five, six and five bits scaled to eight",
         {3, 1, 16, {0xF800, 0x07E0, 0x8410}},
         {0xF800, 0x07E0, 0x001F},
         std::nullopt,
         rgba(3, 1, {255, 0, 0, 255, 0, 255, 0, 255, 131, 129, 131, 255})},
        {"depth 32: the bits above the colours are not read",
         {2, 1, 32, {0x00FF8000, 0xFF000080}},
         kRgb,
         std::nullopt,
         rgba(2, 1, {255, 128, 0, 255, 0, 0, 128, 255})},
        {"a mask smaller than the icon: beyond it is transparent",
         {2, 2, 1, {0, 0, 0, 0}},
         {},
         PixmapImage{1, 1, 1, {1}},
         rgba(2, 2, {255, 255, 255, 255, 255, 255, 255, 0, 255, 255, 255, 0, 255, 255, 255, 0})},
        {"a mask larger than the icon: only its part over the icon counts",
         {1, 2, 1, {1, 1}},
         {},
         PixmapImage{2, 2, 1, {1, 0, 0, 1}},
         rgba(1, 2, {0, 0, 0, 255, 0, 0, 0, 0})},
        {"a mask of a deeper pixmap: any value but 0 shows",
         {2, 1, 1, {1, 1}},
         {},
         PixmapImage{2, 1, 24, {0x000100, 0}},
         rgba(2, 1, {0, 0, 0, 255, 0, 0, 0, 0})},
        {"empty", {0, 0, 1, {}}, {}, std::nullopt, std::nullopt},
        {"no width", {0, 4, 1, {}}, {}, std::nullopt, std::nullopt},
        {"values cut short", {2, 2, 1, {1, 0, 1}}, {}, std::nullopt, std::nullopt},
        {"more values than pixels", {1, 1, 1, {1, 0}}, {}, std::nullopt, std::nullopt},
        {"a mask whose values are cut short",
         {2, 1, 1, {1, 0}},
         {},
         PixmapImage{2, 1, 1, {1}},
         std::nullopt},
        {"depth 24 with no TrueColor visual",
         {1, 1, 24, {0xFF0000}},
         {},
         std::nullopt,
         std::nullopt},
        {"depth 8 with only a red mask", {1, 1, 8, {3}}, {0xE0, 0, 0}, std::nullopt, std::nullopt},
        {"too wide", filled(kMaxPixmapEdge + 1, 1, 1, 1), {}, std::nullopt, std::nullopt},
        {"too tall", filled(1, kMaxPixmapEdge + 1, 24, 0), kRgb, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto icon = running::pixmap_icon(c.image, c.masks, c.mask);
        // Whether there is an icon must agree before either side is read. As an ASSERT, a mismatch
        // ends the whole table, not just this row.
        ASSERT_EQ(icon.has_value(), c.icon.has_value());
        // Both sides are without an icon here, so there is nothing further to compare.
        if (!icon) continue;
        EXPECT_EQ(icon->width, c.icon->width);
        EXPECT_EQ(icon->height, c.icon->height);
        EXPECT_EQ(icon->rgba, c.icon->rgba);
    }
}

TEST(PixmapIcon, TheLargestEdgeIsKept) {
    // The mask has the largest edges too, so the limit is met by both images at once.
    const PixmapImage mask = filled(kMaxPixmapEdge, kMaxPixmapEdge, 1, 1);
    const auto icon =
        running::pixmap_icon(filled(kMaxPixmapEdge, kMaxPixmapEdge, 24, 0x336699), kRgb, mask);
    ASSERT_TRUE(icon.has_value());
    EXPECT_EQ(icon->width, kMaxPixmapEdge);
    EXPECT_EQ(icon->height, kMaxPixmapEdge);
    // Each pixel takes four bytes. The size is settled before the last four are read, since
    // stepping back from the end needs them to exist.
    ASSERT_EQ(icon->rgba.size(), size_t{kMaxPixmapEdge} * kMaxPixmapEdge * 4);
    // The last pixel is checked because it is reached only if the whole image was converted.
    // 0x336699 splits into 33, 66 and 99, and the set mask gives the alpha of 255.
    EXPECT_EQ((std::vector<uint8_t>(icon->rgba.end() - 4, icon->rgba.end())),
              (std::vector<uint8_t>{0x33, 0x66, 0x99, 255}));
}

}  // namespace

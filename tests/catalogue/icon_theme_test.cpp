/*
 * Runs tables of cases against the index.theme parser and against the two functions that judge how
 * well a theme folder serves an icon size. The parser table pairs a whole text with the whole
 * result it must give, and the size table pairs one folder and a requested size with a match flag
 * and a distance. Both build their folders through one helper, so its defaults must stay equal to
 * the values the parser fills in for missing keys. The cases share no state, so they can be added
 * or reordered freely.
 */
#include "catalogue/icon_theme.hpp"

#include <gtest/gtest.h>

namespace {

using Type = catalogue::ThemeDirectoryType;

// Scale comes last here, though it is the third member of the struct, so that most cases can omit
// it. To set it, the threshold must be given too: the trailing 2, 2 of folder "b" means threshold
// 2, scale 2.
catalogue::ThemeDirectory folder(std::string path, int64_t size, Type type, int64_t min_size,
                                 int64_t max_size, int64_t threshold = 2, int64_t scale = 1) {
    // The values are matched to members by position. Several are int64_t, so a swapped pair would
    // still compile and only show up as wrong expectations.
    return catalogue::ThemeDirectory{std::move(path), size,     scale,    type,
                                     min_size,        max_size, threshold};
}

TEST(ParseThemeIndex, InheritsAndDirectories) {
    struct Case {
        std::string what;
        std::string text;
        // nullopt means the text is rejected as a whole. An empty ThemeIndex is a successful parse
        // of a theme that names no parents and no folders.
        std::optional<catalogue::ThemeIndex> expected;
    };
    // An unusable folder costs only itself: of the seven listed in that case, just "ok" remains. A
    // malformed line, by contrast, rejects the entire text.
    const Case cases[] = {
        {"every key of a folder",
         "[Icon Theme]\nName=T\nInherits=breeze,hicolor\nDirectories=48x48/apps,scalable/apps\n"
         "[48x48/apps]\nSize=48\nType=Fixed\n"
         "[scalable/apps]\nSize=64\nMinSize=8\nMaxSize=512\nType=Scalable\n",
         catalogue::ThemeIndex{{"breeze", "hicolor"},
                               {folder("48x48/apps", 48, Type::fixed, 48, 48),
                                folder("scalable/apps", 64, Type::scalable, 8, 512)}}},
        {"defaults: Threshold, threshold 2, min and max the size, scale 1",
         "[Icon Theme]\nDirectories=apps/22\n[apps/22]\nSize=22\n",
         catalogue::ThemeIndex{{}, {folder("apps/22", 22, Type::threshold, 22, 22)}}},
        {"an unknown type counts as Threshold; Threshold and Scale read",
         "[Icon Theme]\nDirectories=a,b\n[a]\nSize=16\nType=Fuzzy\nThreshold=5\n"
         "[b]\nSize=24\nScale=2\nType=Fixed\n",
         catalogue::ThemeIndex{{},
                               {folder("a", 16, Type::threshold, 16, 16, 5),
                                folder("b", 24, Type::fixed, 24, 24, 2, 2)}}},
        {"list order kept; blanks and a trailing comma dropped",
         "[Icon Theme]\nInherits= b , a,\nDirectories=y, x,\n[x]\nSize=1\n[y]\nSize=2\n",
         catalogue::ThemeIndex{
             {"b", "a"},
             {folder("y", 2, Type::threshold, 2, 2), folder("x", 1, Type::threshold, 1, 1)}}},
        {"folders without a group, a usable size or scale are left out",
         "[Icon Theme]\nDirectories=none,nosize,text,zero,negative,badscale,ok\n"
         "[nosize]\nType=Fixed\n[text]\nSize=big\n[zero]\nSize=0\n[negative]\nSize=-4\n"
         "[badscale]\nSize=8\nScale=0\n[ok]\nSize=8\n",
         catalogue::ThemeIndex{{}, {folder("ok", 8, Type::threshold, 8, 8)}}},
        {"groups not listed are not folders; ScaledDirectories is not read",
         "[Icon Theme]\nDirectories=a\nScaledDirectories=b\n[a]\nSize=8\n[b]\nSize=8\nScale=2\n",
         catalogue::ThemeIndex{{}, {folder("a", 8, Type::threshold, 8, 8)}}},
        {"comments and an empty theme", "# a theme\n[Icon Theme]\nName=Empty\n",
         catalogue::ThemeIndex{}},
        {"no [Icon Theme] group", "[Other]\nDirectories=a\n[a]\nSize=8\n", std::nullopt},
        {"not a key file", "Directories=a\n", std::nullopt},
        {"a broken line", "[Icon Theme]\nDirectories=a\nthis is no key\n", std::nullopt},
        {"empty text", "", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(catalogue::parse_theme_index(c.text), c.expected) << c.what;
}

// Which folders serve a size, and how far the others are from it.
TEST(ThemeDirectorySize, MatchAndDistance) {
    struct Case {
        catalogue::ThemeDirectory directory;
        int64_t size;
        bool matches;
        // Zero does not imply a match: the 24 pixel folder of scale 2 covers 48 pixels, so it is 0
        // away from 48 yet does not match.
        int64_t distance;
    };
    // Distance runs from the nearest edge of what a folder serves: 44 with threshold 2 reaches 46,
    // leaving 2 to 48. In the huge case size times scale would be 2^124, which overflows int64_t;
    // the expected value corresponds to a scaled size of 2^48.
    const Case cases[] = {
        {folder("f", 48, Type::fixed, 48, 48), 48, true, 0},
        {folder("f", 48, Type::fixed, 48, 48), 47, false, 1},
        {folder("f", 32, Type::fixed, 32, 32), 48, false, 16},
        {folder("f", 64, Type::fixed, 64, 64), 48, false, 16},
        // Scalable: its range, whatever its Size.
        {folder("s", 64, Type::scalable, 16, 256), 16, true, 0},
        {folder("s", 64, Type::scalable, 16, 256), 256, true, 0},
        {folder("s", 64, Type::scalable, 16, 32), 48, false, 16},
        {folder("s", 64, Type::scalable, 64, 256), 48, false, 16},
        // Threshold: Size ± Threshold.
        {folder("t", 50, Type::threshold, 50, 50, 2), 48, true, 0},
        {folder("t", 50, Type::threshold, 50, 50, 2), 47, false, 1},
        {folder("t", 44, Type::threshold, 44, 44, 2), 48, false, 2},
        {folder("t", 44, Type::threshold, 44, 44, 4), 48, true, 0},
        // A folder of another scale never matches; its distance counts its
        // pixels.
        {folder("f@2", 24, Type::fixed, 24, 24, 2, 2), 24, false, 24},
        {folder("f@2", 24, Type::fixed, 24, 24, 2, 2), 48, false, 0},
        // Values far beyond any icon stay in range.
        {folder("huge", int64_t{1} << 62, Type::fixed, 0, 0, 2, int64_t{1} << 62), 48, false,
         (int64_t{1} << 48) - 48},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(catalogue::directory_matches_size(c.directory, c.size), c.matches)
            << c.directory.path << " " << c.directory.size << " at " << c.size;
        // Found without the namespace prefix through argument-dependent lookup, as the directory
        // argument is a catalogue type.
        EXPECT_EQ(directory_size_distance(c.directory, c.size), c.distance)
            << c.directory.path << " " << c.directory.size << " at " << c.size;
    }
}

}  // namespace

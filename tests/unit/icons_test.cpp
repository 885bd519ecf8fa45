#include "icons.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <set>

#include "temp_tree.hpp"

namespace {

using namespace std::string_literals;

// Records every candidate and every directory listing it is asked about, in
// one sequence, and answers from a fake file system: candidates in accepted,
// listings from folders.
struct ProbeRecorder {
    std::vector<std::string> events;  // "probe <path>" and "list <directory>"
    std::set<std::string> accepted;
    std::map<std::string, std::vector<std::string>> folders;

    CandidateTest test() {
        return [this](const std::string& path) {
            events.push_back("probe " + path);
            return accepted.count(path) > 0;
        };
    }
    DirectoryListing list() {
        return [this](const std::string& directory) {
            events.push_back("list " + directory);
            const auto found = folders.find(directory);
            return found == folders.end() ? std::vector<std::string>{} : found->second;
        };
    }
    std::optional<std::string> find(std::string_view name, uint16_t icon_size,
                                    const IconRoots& roots) {
        return find_icon_path(name, icon_size, roots, test(), list());
    }
};

std::vector<std::string> probes(const std::vector<std::string>& paths) {
    std::vector<std::string> events;
    for (const std::string& path : paths) events.push_back("probe " + path);
    return events;
}

// Every candidate of the fixed search for one name, in the order they must
// be tried.
std::vector<std::string> fixed_order(const std::string& name, uint16_t icon_size) {
    const std::string preferred = std::to_string(icon_size) + "x" + std::to_string(icon_size);
    std::vector<std::string> paths;
    auto directory = [&](const std::string& dir) {
        for (const char* extension : {".png", ".xpm", ".svg", ""})
            paths.push_back(dir + "/" + name + extension);
    };
    for (const char* theme : {"hicolor", "Adwaita"}) {
        for (const std::string& size :
             {preferred, "256x256"s, "128x128"s, "96x96"s, "64x64"s, "48x48"s, "32x32"s}) {
            for (const char* context : {"apps", "categories", "mimetypes", "places"}) {
                directory("/icons/"s + theme + "/" + size + "/" + context);
            }
        }
    }
    directory("/pixmaps");
    return paths;
}

// The candidates of the last resort in one folder of each context.
std::vector<std::string> in_contexts(const std::string& folder, const std::string& name,
                                     std::vector<std::string> extensions) {
    std::vector<std::string> paths;
    for (const char* context : {"apps", "categories", "mimetypes", "places"}) {
        for (const std::string& extension : extensions)
            paths.push_back(folder + "/" + context + "/" + name + extension);
    }
    return paths;
}

const IconRoots kFakeRoots{"/icons", "/pixmaps"};

// A name found nowhere: the fixed search in its order, no listing before its
// end, then per theme "scalable", one listing and the remaining size folders
// largest first.
TEST(FindIconPath, ProbeOrder) {
    ProbeRecorder recorder;
    recorder.folders["/icons/hicolor"] = {"16x16", "48x48",   "512x512", "scalable",   "symbolic",
                                          "24x24", "256x256", "8x8",     "index.theme"};
    recorder.folders["/icons/Adwaita"] = {"scalable", "64x64", "22x22"};
    EXPECT_EQ(recorder.find("firefox", 48, kFakeRoots), std::nullopt);

    std::vector<std::string> expected = probes(fixed_order("firefox", 48));
    ASSERT_EQ(expected.size(), 228u);
    auto then = [&](const std::vector<std::string>& more) {
        expected.insert(expected.end(), more.begin(), more.end());
    };
    then(probes(in_contexts("/icons/hicolor/scalable", "firefox", {".svg", ".svgz"})));
    then({"list /icons/hicolor"});
    for (const char* size : {"512x512", "24x24", "16x16", "8x8"})
        then(probes(in_contexts("/icons/hicolor/"s + size, "firefox", {".png", ".svg"})));
    then(probes(in_contexts("/icons/Adwaita/scalable", "firefox", {".svg", ".svgz"})));
    then({"list /icons/Adwaita"});
    then(probes(in_contexts("/icons/Adwaita/22x22", "firefox", {".png", ".svg"})));
    EXPECT_EQ(recorder.events, expected);

    // Read plainly: the first candidates, then the next context.
    EXPECT_EQ(
        std::vector(recorder.events.begin(), recorder.events.begin() + 5),
        probes({"/icons/hicolor/48x48/apps/firefox.png", "/icons/hicolor/48x48/apps/firefox.xpm",
                "/icons/hicolor/48x48/apps/firefox.svg", "/icons/hicolor/48x48/apps/firefox",
                "/icons/hicolor/48x48/categories/firefox.png"}));
    // Adwaita only after all 28 hicolor directories.
    EXPECT_EQ(recorder.events[28 * 4], "probe /icons/Adwaita/48x48/apps/firefox.png");
    // The last resort starts right after the pixmap directory.
    EXPECT_EQ(recorder.events[227], "probe /pixmaps/firefox");
    EXPECT_EQ(recorder.events[228], "probe /icons/hicolor/scalable/apps/firefox.svg");
    EXPECT_EQ(recorder.events[229], "probe /icons/hicolor/scalable/apps/firefox.svgz");

    // The preferred size is not probed again, whatever it is.
    ProbeRecorder other_size;
    other_size.folders["/icons/hicolor"] = {"24x24", "0x0", "20x20"};
    other_size.find("x", 24, kFakeRoots);
    expected = probes(fixed_order("x", 24));
    then(probes(in_contexts("/icons/hicolor/scalable", "x", {".svg", ".svgz"})));
    then({"list /icons/hicolor"});
    then(probes(in_contexts("/icons/hicolor/20x20", "x", {".png", ".svg"})));
    then(probes(in_contexts("/icons/Adwaita/scalable", "x", {".svg", ".svgz"})));
    then({"list /icons/Adwaita"});
    EXPECT_EQ(other_size.events, expected);
}

// A name that the fixed search finds costs exactly its probes up to that
// place, and nothing is listed; every place it reaches wins over any place
// of the last resort.
TEST(FindIconPath, FixedSearchUnchangedForNamesItFinds) {
    const std::vector<std::string> order = fixed_order("a", 48);
    // The first folder's first and third candidates, the last of hicolor,
    // the first and last of Adwaita, the bare name in the pixmap directory.
    for (const size_t at :
         {size_t{0}, size_t{2}, size_t{111}, size_t{112}, size_t{223}, size_t{227}}) {
        ProbeRecorder recorder;
        recorder.folders["/icons/hicolor"] = {"512x512", "16x16"};
        recorder.accepted = {order[at], "/icons/hicolor/scalable/apps/a.svg",
                             "/icons/hicolor/512x512/apps/a.png"};
        EXPECT_EQ(recorder.find("a", 48, kFakeRoots), order[at]);
        EXPECT_EQ(recorder.events, probes({order.begin(), order.begin() + at + 1})) << order[at];
    }
}

// An absolute name is first tried as it is, then joined like any other name,
// which for an absolute name gives the name itself with the extensions. The
// last resort, which would only join it the same way again, is not tried.
TEST(FindIconPath, AbsoluteNameProbes) {
    ProbeRecorder recorder;
    recorder.folders["/icons/hicolor"] = {"512x512"};
    recorder.find("/opt/app/icon", 48, kFakeRoots);
    ASSERT_EQ(recorder.events.size(), 229u);
    EXPECT_EQ(recorder.events[0], "probe /opt/app/icon");
    const std::array<std::string, 4> candidates = {"/opt/app/icon.png", "/opt/app/icon.xpm",
                                                   "/opt/app/icon.svg", "/opt/app/icon"};
    for (size_t i = 1; i < recorder.events.size(); ++i) {
        EXPECT_EQ(recorder.events[i], "probe " + candidates[(i - 1) % 4]) << i;
    }
}

TEST(FindIconPath, EmptyNameFindsNothingWithoutProbing) {
    test::TempTree tree;
    tree.write("icons/hicolor/48x48/apps/.png", "");
    tree.write("icons/hicolor/scalable/apps/.svg", "");
    tree.write("icons/hicolor/512x512/apps/.png", "");
    tree.write("pixmaps/.png", "");
    ProbeRecorder recorder;
    EXPECT_EQ(recorder.find("", 48, kFakeRoots), std::nullopt);
    EXPECT_TRUE(recorder.events.empty());
    EXPECT_EQ(find_icon_path("", 48, {tree.path("icons"), tree.path("pixmaps")}), std::nullopt);
}

// Real trees holding the same icon in several places: the first place in
// the probe order wins.
TEST(FindIconPath, FirstPlaceWins) {
    struct Case {
        std::vector<std::string> files;  // made in the tree, relative to it
        uint16_t icon_size;
        std::string name;
        std::optional<std::string> found;
    };
    const Case cases[] = {
        {{"icons/hicolor/48x48/apps/firefox.svg", "icons/hicolor/256x256/apps/firefox.png"},
         48,
         "firefox",
         "icons/hicolor/48x48/apps/firefox.svg"},
        {{"icons/hicolor/48x48/apps/firefox.svg", "icons/hicolor/48x48/apps/firefox.xpm",
          "icons/hicolor/48x48/apps/firefox.png", "icons/hicolor/48x48/apps/firefox"},
         48,
         "firefox",
         "icons/hicolor/48x48/apps/firefox.png"},
        {{"icons/hicolor/48x48/apps/firefox.svg", "icons/hicolor/48x48/apps/firefox.xpm"},
         48,
         "firefox",
         "icons/hicolor/48x48/apps/firefox.xpm"},
        {{"icons/hicolor/48x48/apps/firefox", "icons/hicolor/48x48/categories/firefox.png"},
         48,
         "firefox",
         "icons/hicolor/48x48/apps/firefox"},
        {{"icons/hicolor/48x48/categories/firefox.png", "icons/hicolor/48x48/places/firefox.png"},
         48,
         "firefox",
         "icons/hicolor/48x48/categories/firefox.png"},
        // After the preferred size, larger sizes before smaller ones.
        {{"icons/hicolor/32x32/apps/a.png", "icons/hicolor/128x128/apps/a.png",
          "icons/hicolor/64x64/apps/a.png"},
         48,
         "a",
         "icons/hicolor/128x128/apps/a.png"},
        {{"icons/hicolor/32x32/apps/a.png", "icons/hicolor/48x48/places/a.png"},
         24,
         "a",
         "icons/hicolor/48x48/places/a.png"},
        {{"icons/hicolor/24x24/mimetypes/a.png", "icons/hicolor/256x256/apps/a.png"},
         24,
         "a",
         "icons/hicolor/24x24/mimetypes/a.png"},
        // Every hicolor size before any Adwaita one.
        {{"icons/Adwaita/48x48/apps/a.png", "icons/hicolor/32x32/places/a.svg"},
         48,
         "a",
         "icons/hicolor/32x32/places/a.svg"},
        {{"icons/Adwaita/32x32/places/a.png", "pixmaps/a.png"},
         48,
         "a",
         "icons/Adwaita/32x32/places/a.png"},
        {{"pixmaps/a.xpm", "icons/hicolor/16x16/apps/a.png", "icons/hicolor/scalable/apps/a.svg"},
         48,
         "a",
         "pixmaps/a.xpm"},
        // A name with its extension is found by the bare-name candidate.
        {{"pixmaps/debian-logo.png"}, 48, "debian-logo.png", "pixmaps/debian-logo.png"},
        // A name with an inner "/" reaches into a subdirectory.
        {{"icons/hicolor/48x48/apps/vendor/a.png"},
         48,
         "vendor/a",
         "icons/hicolor/48x48/apps/vendor/a.png"},
        {{"icons/hicolor/48x48/apps/b.png", "pixmaps/ab.png"}, 48, "a", std::nullopt},
        // The sizes are directory names, not a range: 47x47 comes only in
        // the last resort, after the larger 512x512.
        {{"icons/hicolor/47x47/apps/a.png", "icons/hicolor/512x512/apps/a.png"},
         48,
         "a",
         "icons/hicolor/512x512/apps/a.png"},
    };
    for (const Case& c : cases) {
        test::TempTree tree;
        for (const std::string& file : c.files) tree.write(file, "x");
        const auto found =
            find_icon_path(c.name, c.icon_size, {tree.path("icons"), tree.path("pixmaps")});
        EXPECT_EQ(found, c.found ? std::optional(tree.path(*c.found)) : std::nullopt)
            << c.name << " in " << c.files[0];
    }
}

// Names the fixed search cannot find, in real trees laid out as themes ship
// them: the last resort finds them, in its order, and a place of the fixed
// search always wins over it.
TEST(FindIconPath, LastResort) {
    struct Case {
        std::vector<std::string> files;  // made in the tree, relative to it
        std::optional<std::string> found;
    };
    const Case cases[] = {
        // Only under "scalable", only compressed.
        {{"icons/hicolor/scalable/apps/a.svgz"}, "icons/hicolor/scalable/apps/a.svgz"},
        {{"icons/Adwaita/scalable/places/a.svgz"}, "icons/Adwaita/scalable/places/a.svgz"},
        // In a context, .svg before .svgz; the contexts in their order.
        {{"icons/hicolor/scalable/apps/a.svgz", "icons/hicolor/scalable/apps/a.svg"},
         "icons/hicolor/scalable/apps/a.svg"},
        {{"icons/hicolor/scalable/places/a.svg", "icons/hicolor/scalable/categories/a.svgz"},
         "icons/hicolor/scalable/categories/a.svgz"},
        // "scalable" before the other sizes of its theme.
        {{"icons/hicolor/512x512/apps/a.png", "icons/hicolor/scalable/mimetypes/a.svgz"},
         "icons/hicolor/scalable/mimetypes/a.svgz"},
        // Other sizes largest first, by number: 512 before 72, 72 before 8.
        {{"icons/hicolor/8x8/apps/a.png", "icons/hicolor/72x72/apps/a.png",
          "icons/hicolor/512x512/places/a.svg", "icons/hicolor/192x192/apps/a.png"},
         "icons/hicolor/512x512/places/a.svg"},
        {{"icons/hicolor/8x8/apps/a.png", "icons/hicolor/16x16/apps/a.png"},
         "icons/hicolor/16x16/apps/a.png"},
        // In a size folder, .png before .svg; the contexts in their order.
        {{"icons/hicolor/16x16/apps/a.svg", "icons/hicolor/16x16/apps/a.png"},
         "icons/hicolor/16x16/apps/a.png"},
        {{"icons/hicolor/16x16/places/a.png", "icons/hicolor/16x16/apps/a.svg"},
         "icons/hicolor/16x16/apps/a.svg"},
        // Every place of hicolor before any of Adwaita.
        {{"icons/Adwaita/scalable/apps/a.svg", "icons/hicolor/8x8/places/a.png"},
         "icons/hicolor/8x8/places/a.png"},
        // Names that are not size folders, and a size name that is a file.
        {{"icons/hicolor/48x48@2/apps/a.png", "icons/hicolor/scalable-up-to-32/apps/a.svg",
          "icons/hicolor/016x016/apps/a.png", "icons/hicolor/16x32/apps/a.png",
          "icons/hicolor/20x20", "icons/Adwaita/24x24/apps/a.png"},
         "icons/Adwaita/24x24/apps/a.png"},
        // Only its own candidates and contexts: no .xpm, .png or bare name in
        // "scalable", no .svgz in size folders, no other contexts.
        {{"icons/hicolor/scalable/apps/a.png", "icons/hicolor/scalable/apps/a",
          "icons/hicolor/scalable/apps/a.xpm", "icons/hicolor/16x16/apps/a.svgz",
          "icons/hicolor/16x16/apps/a.xpm", "icons/hicolor/16x16/apps/a",
          "icons/Adwaita/48x48/legacy/a.png", "icons/Adwaita/scalable/status/a.svg",
          "pixmaps/a.svgz"},
         std::nullopt},
        // The fixed search first: its last hicolor folder, an Adwaita folder
        // and the pixmap directory each win over every place of the last
        // resort.
        {{"icons/hicolor/32x32/places/a", "icons/hicolor/scalable/apps/a.svg"},
         "icons/hicolor/32x32/places/a"},
        {{"icons/Adwaita/32x32/places/a.svg", "icons/hicolor/scalable/apps/a.svgz",
          "icons/hicolor/512x512/apps/a.png"},
         "icons/Adwaita/32x32/places/a.svg"},
        {{"pixmaps/a", "icons/hicolor/scalable/apps/a.svg"}, "pixmaps/a"},
    };
    for (const Case& c : cases) {
        test::TempTree tree;
        for (const std::string& file : c.files) tree.write(file, "x");
        const auto found = find_icon_path("a", 48, {tree.path("icons"), tree.path("pixmaps")});
        EXPECT_EQ(found, c.found ? std::optional(tree.path(*c.found)) : std::nullopt)
            << "a in " << c.files[0];
    }
}

TEST(RemainingSizeFolders, SquareSizesOutsideTheFixedSearchLargestFirst) {
    struct Case {
        std::vector<std::string> entries;
        uint16_t icon_size;
        std::vector<std::string> folders;
    };
    const Case cases[] = {
        {{"16x16", "512x512", "8x8", "72x72", "192x192", "1x1"},
         48,
         {"512x512", "192x192", "72x72", "16x16", "8x8", "1x1"}},
        // Already probed: the six fixed sizes and the preferred one.
        {{"256x256", "128x128", "96x96", "64x64", "48x48", "32x32", "24x24", "22x22"},
         24,
         {"22x22"}},
        {{"24x24", "22x22"}, 48, {"24x24", "22x22"}},
        // Not size folders.
        {{"scalable", "symbolic", "scalable-up-to-32", "48x48@2", "16x32", "016x016", "0x0", "x",
          "16x", "x16", "16X16", "+16x+16", "-1x-1", "16x16x16", " 16x16", "index.theme",
          "99999999999x99999999999"},
         48,
         {}},
        // Sizes beyond 16 bits are still sizes.
        {{"4294967295x4294967295", "65536x65536", "4294967296x4294967296"},
         48,
         {"4294967295x4294967295", "65536x65536"}},
        {{}, 48, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(remaining_size_folders(c.entries, c.icon_size), c.folders)
            << c.entries.size() << " entries at " << c.icon_size;
    }
}

TEST(ListDirectory, NamesOfEveryEntryOrNoneWhenUnreadable) {
    test::TempTree tree;
    tree.make_dir("theme/16x16/apps");
    tree.make_dir("theme/scalable");
    tree.write("theme/index.theme", "");
    tree.link("theme/512x512", tree.path("theme/16x16"));
    std::vector<std::string> names = list_directory(tree.path("theme"));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"16x16", "512x512", "index.theme", "scalable"}));
    EXPECT_TRUE(list_directory(tree.path("missing")).empty());
    EXPECT_TRUE(list_directory(tree.path("theme/index.theme")).empty());
}

// Acceptable means something exists there, following links, that is not a
// directory; nothing is opened, so an unreadable or undecodable file counts.
TEST(FindIconInDir, AcceptableCandidates) {
    test::TempTree tree;
    tree.make_dir("d/a.png");
    tree.write("d/a.xpm", "not an image");
    tree.link("d/b.png", tree.path("missing.png"));
    tree.write("target.svg", "");
    tree.link("d/b.xpm", tree.path("target.svg"));
    tree.link("d/c.png", tree.path("d"));
    tree.make_dir("d/c");
    const std::string dir = tree.path("d");
    EXPECT_EQ(find_icon_in_dir(dir, "a"), tree.path("d/a.xpm"));
    EXPECT_EQ(find_icon_in_dir(dir, "b"), tree.path("d/b.xpm"));
    EXPECT_EQ(find_icon_in_dir(dir, "c"), std::nullopt);
    // A trailing "/" on the directory gives the same paths.
    EXPECT_EQ(find_icon_in_dir(dir + "/", "a"), tree.path("d/a.xpm"));
    // An absolute name replaces the directory.
    EXPECT_EQ(find_icon_in_dir("/nonexistent", tree.path("d/a")), tree.path("d/a.xpm"));
    // A name with a NUL byte names no file, not the file before the NUL.
    EXPECT_EQ(find_icon_in_dir(dir, "a.xpm\0.png"s), std::nullopt);
}

TEST(FindIconPath, AbsoluteNames) {
    test::TempTree tree;
    tree.write("opt/app/icon.png", "");
    tree.write("opt/app/logo.svg", "");
    tree.write("opt/app/raw", "");
    tree.make_dir("opt/app/dir");
    tree.write("opt/app/dir.xpm", "");
    tree.write("icons/hicolor/48x48/apps/ghost.png", "");
    const IconRoots roots{tree.path("icons"), tree.path("pixmaps")};
    // An existing absolute path is returned unchanged, whatever it is called.
    EXPECT_EQ(find_icon_path(tree.path("opt/app/logo.svg"), 48, roots),
              tree.path("opt/app/logo.svg"));
    EXPECT_EQ(find_icon_path(tree.path("opt/app/raw"), 48, roots), tree.path("opt/app/raw"));
    // A missing one is still found with an extension added...
    EXPECT_EQ(find_icon_path(tree.path("opt/app/icon"), 48, roots), tree.path("opt/app/icon.png"));
    // ...and so is one that is a directory.
    EXPECT_EQ(find_icon_path(tree.path("opt/app/dir"), 48, roots), tree.path("opt/app/dir.xpm"));
    // The theme directories play no part for an absolute name.
    EXPECT_EQ(find_icon_path(tree.path("ghost"), 48, roots), std::nullopt);
}

TEST(ResolveIcon, ImageFromTheFoundPath) {
    test::TempTree tree;
    const std::string file = tree.write("icon.png", "");
    const auto image = resolve_icon(file, 48);
    ASSERT_TRUE(image);
    ASSERT_NE(image->path(), nullptr);
    EXPECT_EQ(*image->path(), file);
    EXPECT_EQ(resolve_icon(tree.path("absent"), 48), std::nullopt);
    EXPECT_EQ(resolve_icon("", 48), std::nullopt);
}

using Rgba = std::array<uint8_t, 4>;

Rgba pixel_at(const ui::Pixels& pixels, uint32_t x, uint32_t y) {
    const size_t at = (static_cast<size_t>(y) * pixels.width + x) * 4;
    return {pixels.rgba[at], pixels.rgba[at + 1], pixels.rgba[at + 2], pixels.rgba[at + 3]};
}

ui::Pixels placeholder_pixels(std::string_view name, uint16_t size) {
    const ui::IconImage image = placeholder_icon(name, size);
    EXPECT_EQ(image.path(), nullptr);
    return image.pixels() ? *image.pixels() : ui::Pixels{};
}

constexpr Rgba kClear = {0, 0, 0, 0};
constexpr Rgba kBar = {255, 255, 255, 200};

TEST(Placeholder, FillColourFromTheName) {
    struct Case {
        std::string name;
        Rgba fill;
    };
    const Case cases[] = {
        {"abc", {194, 164, 171, 220}},
        {"", {80, 80, 80, 220}},
        // Long enough for the seed to wrap around 2^32.
        {"org.gnome.Nautilus", {163, 126, 197, 220}},
        // The seed runs over the UTF-8 bytes.
        {"Fichiers \u00e9t\u00e9", {161, 194, 113, 220}},
    };
    for (const Case& c : cases) {
        const ui::Pixels pixels = placeholder_pixels(c.name, 48);
        EXPECT_EQ(pixel_at(pixels, 5, 24), c.fill) << c.name;
        EXPECT_EQ(pixel_at(pixels, 24, 5), c.fill) << c.name;
    }
}

TEST(Placeholder, Size48) {
    const ui::Pixels pixels = placeholder_pixels("abc", 48);
    ASSERT_EQ(pixels.width, 48u);
    ASSERT_EQ(pixels.height, 48u);
    ASSERT_EQ(pixels.rgba.size(), 48u * 48u * 4u);
    const Rgba fill = {194, 164, 171, 220};
    struct Case {
        uint32_t x, y;
        Rgba expected;
    };
    // r = 9, corner centres at 9 and 38; the bar covers rows 16 to 32 and
    // columns 20 to 28.
    const Case cases[] = {
        {0, 0, kClear},   {47, 0, kClear}, {0, 47, kClear},  {47, 47, kClear}, {8, 0, kClear},
        {8, 1, fill},     {9, 0, fill},    {2, 2, kClear},   {3, 3, fill},     {39, 47, kClear},
        {38, 47, fill},   {47, 38, fill},  {47, 39, kClear}, {0, 9, fill},     {0, 8, kClear},
        {46, 45, kClear}, {20, 16, kBar},  {28, 32, kBar},   {24, 24, kBar},   {19, 16, fill},
        {20, 15, fill},   {29, 32, fill},  {28, 33, fill},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pixel_at(pixels, c.x, c.y), c.expected) << c.x << "," << c.y;
}

// Small sizes, every pixel: no rounded corners below 5 (r = 0), and the bar
// covering the middle.
TEST(Placeholder, SmallSizes) {
    struct Case {
        uint16_t size;
        std::set<std::pair<uint32_t, uint32_t>> clear, bar;
    };
    const Case cases[] = {
        {1, {}, {{0, 0}}},
        {2, {}, {{1, 1}}},
        {3, {}, {{1, 1}}},
        {4, {}, {{2, 2}}},
        {5, {{0, 0}, {4, 0}, {0, 4}, {4, 4}}, {{2, 2}}},
        {6, {{0, 0}, {5, 0}, {0, 5}, {5, 5}}, {{3, 2}, {3, 3}, {3, 4}}},
    };
    const Rgba fill = {80, 80, 80, 220};
    for (const Case& c : cases) {
        const ui::Pixels pixels = placeholder_pixels("", c.size);
        ASSERT_EQ(pixels.width, c.size);
        ASSERT_EQ(pixels.height, c.size);
        ASSERT_EQ(pixels.rgba.size(), size_t{c.size} * c.size * 4);
        for (uint32_t y = 0; y < c.size; ++y) {
            for (uint32_t x = 0; x < c.size; ++x) {
                const Rgba expected = c.clear.count({x, y}) ? kClear
                                      : c.bar.count({x, y}) ? kBar
                                                            : fill;
                EXPECT_EQ(pixel_at(pixels, x, y), expected)
                    << "size " << c.size << " at " << x << "," << y;
            }
        }
    }
    const ui::Pixels empty = placeholder_pixels("abc", 0);
    EXPECT_EQ(empty.width, 0u);
    EXPECT_EQ(empty.height, 0u);
    EXPECT_TRUE(empty.rgba.empty());
}

// Beyond the bound the placeholder is drawn at the bound, the same picture.
TEST(Placeholder, HugeSizesAreBounded) {
    for (uint16_t size : {uint16_t{1025}, uint16_t{32768}, uint16_t{65535}}) {
        const ui::Pixels pixels = placeholder_pixels("abc", size);
        ASSERT_EQ(pixels.width, kPlaceholderMaxSize);
        ASSERT_EQ(pixels.height, kPlaceholderMaxSize);
        EXPECT_EQ(pixels.rgba, placeholder_pixels("abc", kPlaceholderMaxSize).rgba);
    }
    const ui::Pixels at_bound = placeholder_pixels("abc", kPlaceholderMaxSize);
    EXPECT_EQ(pixel_at(at_bound, 0, 0), kClear);
    EXPECT_EQ(pixel_at(at_bound, 512, 512), kBar);
    EXPECT_EQ(pixel_at(at_bound, 10, 512), (Rgba{194, 164, 171, 220}));
}

// Same name, same picture; still a new image each time.
TEST(Placeholder, EachCallIsANewImage) {
    const ui::IconImage a = placeholder_icon("abc", 48);
    const ui::IconImage b = placeholder_icon("abc", 48);
    EXPECT_FALSE(a == b);
    EXPECT_EQ(a.pixels()->rgba, b.pixels()->rgba);
    EXPECT_NE(placeholder_pixels("abd", 48).rgba, a.pixels()->rgba);
}

}  // namespace

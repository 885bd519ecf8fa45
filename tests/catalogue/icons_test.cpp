#include "catalogue/icons.hpp"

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

    catalogue::CandidateTest test() {
        return [this](const std::string& path) {
            events.push_back("probe " + path);
            return accepted.count(path) > 0;
        };
    }
    catalogue::DirectoryListing list() {
        return [this](const std::string& directory) {
            events.push_back("list " + directory);
            const auto found = folders.find(directory);
            return found == folders.end() ? std::vector<std::string>{} : found->second;
        };
    }
    std::optional<std::string> find(std::string_view name, uint16_t icon_size,
                                    const catalogue::IconRoots& roots) {
        return catalogue::find_icon_path(name, icon_size, roots, test(), list());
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

const catalogue::IconRoots kFakeRoots{"/icons", "/pixmaps"};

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
    EXPECT_EQ(catalogue::find_icon_path("", 48, {tree.path("icons"), tree.path("pixmaps")}),
              std::nullopt);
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
        const auto found = catalogue::find_icon_path(c.name, c.icon_size,
                                                     {tree.path("icons"), tree.path("pixmaps")});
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
        const auto found =
            catalogue::find_icon_path("a", 48, {tree.path("icons"), tree.path("pixmaps")});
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
        EXPECT_EQ(catalogue::remaining_size_folders(c.entries, c.icon_size), c.folders)
            << c.entries.size() << " entries at " << c.icon_size;
    }
}

TEST(ListDirectory, NamesOfEveryEntryOrNoneWhenUnreadable) {
    test::TempTree tree;
    tree.make_dir("theme/16x16/apps");
    tree.make_dir("theme/scalable");
    tree.write("theme/index.theme", "");
    tree.link("theme/512x512", tree.path("theme/16x16"));
    std::vector<std::string> names = catalogue::list_directory(tree.path("theme"));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"16x16", "512x512", "index.theme", "scalable"}));
    EXPECT_TRUE(catalogue::list_directory(tree.path("missing")).empty());
    EXPECT_TRUE(catalogue::list_directory(tree.path("theme/index.theme")).empty());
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
    EXPECT_EQ(catalogue::find_icon_in_dir(dir, "a"), tree.path("d/a.xpm"));
    EXPECT_EQ(catalogue::find_icon_in_dir(dir, "b"), tree.path("d/b.xpm"));
    EXPECT_EQ(catalogue::find_icon_in_dir(dir, "c"), std::nullopt);
    // A trailing "/" on the directory gives the same paths.
    EXPECT_EQ(catalogue::find_icon_in_dir(dir + "/", "a"), tree.path("d/a.xpm"));
    // An absolute name replaces the directory.
    EXPECT_EQ(catalogue::find_icon_in_dir("/nonexistent", tree.path("d/a")), tree.path("d/a.xpm"));
    // A name with a NUL byte names no file, not the file before the NUL.
    EXPECT_EQ(catalogue::find_icon_in_dir(dir, "a.xpm\0.png"s), std::nullopt);
}

TEST(FindIconPath, AbsoluteNames) {
    test::TempTree tree;
    tree.write("opt/app/icon.png", "");
    tree.write("opt/app/logo.svg", "");
    tree.write("opt/app/raw", "");
    tree.make_dir("opt/app/dir");
    tree.write("opt/app/dir.xpm", "");
    tree.write("icons/hicolor/48x48/apps/ghost.png", "");
    const catalogue::IconRoots roots{tree.path("icons"), tree.path("pixmaps")};
    // An existing absolute path is returned unchanged, whatever it is called.
    EXPECT_EQ(catalogue::find_icon_path(tree.path("opt/app/logo.svg"), 48, roots),
              tree.path("opt/app/logo.svg"));
    EXPECT_EQ(catalogue::find_icon_path(tree.path("opt/app/raw"), 48, roots),
              tree.path("opt/app/raw"));
    // A missing one is still found with an extension added...
    EXPECT_EQ(catalogue::find_icon_path(tree.path("opt/app/icon"), 48, roots),
              tree.path("opt/app/icon.png"));
    // ...and so is one that is a directory.
    EXPECT_EQ(catalogue::find_icon_path(tree.path("opt/app/dir"), 48, roots),
              tree.path("opt/app/dir.xpm"));
    // The theme directories play no part for an absolute name.
    EXPECT_EQ(catalogue::find_icon_path(tree.path("ghost"), 48, roots), std::nullopt);
}

TEST(ResolveIcon, ImageFromTheFoundPath) {
    test::TempTree tree;
    const std::string file = tree.write("icon.png", "");
    const auto image = catalogue::resolve_icon(file, 48);
    ASSERT_TRUE(image);
    ASSERT_NE(image->path(), nullptr);
    EXPECT_EQ(*image->path(), file);
    EXPECT_EQ(catalogue::resolve_icon(tree.path("absent"), 48), std::nullopt);
    EXPECT_EQ(catalogue::resolve_icon("", 48), std::nullopt);
}

// The candidates of the fixed grid of one theme folder in the given
// contexts, as find_icon_in_dir tries them.
std::vector<std::string> grid_order(const std::string& theme_dir, const std::string& name,
                                    std::vector<std::string> contexts) {
    std::vector<std::string> paths;
    for (const char* size : {"48x48", "256x256", "128x128", "96x96", "64x64", "48x48", "32x32"}) {
        for (const std::string& context : contexts) {
            for (const char* extension : {".png", ".xpm", ".svg", ""})
                paths.push_back(theme_dir + "/" + size + "/" + context + "/" + name + extension);
        }
    }
    return paths;
}

const std::vector<std::string> kAllContexts = {"apps", "categories", "mimetypes", "places"};

// The whole search in a tree: icons/ and pixmaps/ as the system's roots,
// the data roots given relative to the tree.
struct IconTree {
    test::TempTree tree;

    catalogue::IconRoots roots(const std::vector<std::string>& data_roots = {}) const {
        catalogue::IconRoots roots{tree.path("icons"), tree.path("pixmaps")};
        for (const std::string& root : data_roots) roots.data_roots.push_back(tree.path(root));
        return roots;
    }
    std::optional<catalogue::FoundIcon> find(
        std::string_view name, const catalogue::IconQuery& query,
        const std::vector<std::string>& data_roots = {}) const {
        catalogue::IconFileCache cache;
        return catalogue::find_icon(name, query, roots(data_roots), cache);
    }
    // The path found, relative to the tree; nothing when none is.
    std::optional<std::string> found(std::string_view name, const catalogue::IconQuery& query,
                                     const std::vector<std::string>& data_roots = {}) const {
        const auto icon = find(name, query, data_roots);
        if (!icon) return std::nullopt;
        EXPECT_TRUE(icon->path.starts_with(tree.path() + "/")) << icon->path;
        return icon->path.substr(tree.path().size() + 1);
    }
};

const std::vector<std::string> kDataRoots = {"data/icons", "home/.icons", "share/icons"};

// Without a theme and without data roots, find_icon is find_icon_path for
// every name that finds something: the same file after the same probes.
TEST(FindIcon, WithoutThemeOrDataRootsTheSearchIsUnchanged) {
    const std::vector<std::string> order = fixed_order("a", 48);
    for (const size_t at :
         {size_t{0}, size_t{2}, size_t{111}, size_t{112}, size_t{223}, size_t{227}}) {
        ProbeRecorder recorder;
        recorder.folders["/icons/hicolor"] = {"512x512", "16x16"};
        recorder.accepted = {order[at], "/icons/hicolor/scalable/apps/a.svg",
                             "/icons/hicolor/512x512/apps/a.png"};
        catalogue::IconFileCache cache(recorder.list());
        const auto found =
            catalogue::find_icon("a", catalogue::IconQuery{48}, kFakeRoots, cache, recorder.test());
        EXPECT_EQ(found, (catalogue::FoundIcon{order[at], std::nullopt}));
        EXPECT_EQ(recorder.events, probes({order.begin(), order.begin() + at + 1})) << order[at];
    }
    // The last resort, and an absolute name.
    for (const std::string& path :
         {"/icons/hicolor/scalable/apps/a.svg"s, "/icons/Adwaita/512x512/places/a.png"s}) {
        ProbeRecorder expected;
        expected.folders["/icons/Adwaita"] = {"512x512"};
        expected.accepted = {path};
        ASSERT_EQ(expected.find("a", 48, kFakeRoots), path);
        ProbeRecorder recorder;
        recorder.folders = expected.folders;
        recorder.accepted = expected.accepted;
        catalogue::IconFileCache cache(recorder.list());
        EXPECT_EQ(
            catalogue::find_icon("a", catalogue::IconQuery{48}, kFakeRoots, cache, recorder.test()),
            (catalogue::FoundIcon{path, std::nullopt}));
        EXPECT_EQ(recorder.events, expected.events) << path;
    }
    ProbeRecorder expected;
    expected.find("/opt/a", 48, kFakeRoots);
    ProbeRecorder recorder;
    catalogue::IconFileCache cache(recorder.list());
    catalogue::IconRoots with_data = kFakeRoots;
    with_data.data_roots = {"/data/icons"};
    EXPECT_EQ(catalogue::find_icon("/opt/a", catalogue::IconQuery{48, 2.0f, "A"}, with_data, cache,
                                   recorder.test()),
              std::nullopt);
    EXPECT_EQ(recorder.events, expected.events);
}

// A name found nowhere: the whole current search first, then hicolor under
// each data root that holds it (a root without it costs one listing), then
// Adwaita's legacy context; every directory is listed once.
TEST(FindIcon, ProbeOrderAfterTheCurrentSearch) {
    ProbeRecorder recorder;
    recorder.folders["/icons/hicolor"] = {"16x16"};
    recorder.folders["/icons/Adwaita"] = {"22x22"};
    recorder.folders["/data/icons"] = {"Papirus", "hicolor"};
    recorder.folders["/data/icons/hicolor"] = {"512x512", "48x48", "scalable"};
    catalogue::IconRoots roots = kFakeRoots;
    // The last one is the themes root again, with a slash: not searched twice.
    roots.data_roots = {"/data/icons", "/home/.icons", "/icons/"};
    catalogue::IconFileCache cache(recorder.list());
    EXPECT_EQ(
        catalogue::find_icon("a", catalogue::IconQuery{48, 1.67f}, roots, cache, recorder.test()),
        std::nullopt);

    std::vector<std::string> expected = probes(fixed_order("a", 48));
    auto then = [&](const std::vector<std::string>& more) {
        expected.insert(expected.end(), more.begin(), more.end());
    };
    then(probes(in_contexts("/icons/hicolor/scalable", "a", {".svg", ".svgz"})));
    then({"list /icons/hicolor"});
    then(probes(in_contexts("/icons/hicolor/16x16", "a", {".png", ".svg"})));
    then(probes(in_contexts("/icons/Adwaita/scalable", "a", {".svg", ".svgz"})));
    then({"list /icons/Adwaita"});
    then(probes(in_contexts("/icons/Adwaita/22x22", "a", {".png", ".svg"})));
    // Everything before here is the current search, unchanged.
    then({"list /data/icons"});
    then(probes(grid_order("/data/icons/hicolor", "a", kAllContexts)));
    then(probes(in_contexts("/data/icons/hicolor/scalable", "a", {".svg", ".svgz"})));
    then({"list /data/icons/hicolor"});
    then(probes(in_contexts("/data/icons/hicolor/512x512", "a", {".png", ".svg"})));
    then({"list /home/.icons"});
    then(probes(grid_order("/icons/Adwaita", "a", {"legacy"})));
    then(probes({"/icons/Adwaita/scalable/legacy/a.svg", "/icons/Adwaita/scalable/legacy/a.svgz",
                 "/icons/Adwaita/22x22/legacy/a.png", "/icons/Adwaita/22x22/legacy/a.svg"}));
    EXPECT_EQ(recorder.events, expected);
}

// Many items through one cache: each directory is listed once, however many
// names need it.
TEST(FindIcon, ListingsReadOncePerCache) {
    IconTree icons;
    icons.tree.write("icons/A/index.theme", "[Icon Theme]\nInherits=hicolor\nDirectories=\n");
    icons.tree.write("icons/hicolor/16x16/apps/small.png", "x");
    icons.tree.write("data/icons/hicolor/24x24/apps/data.png", "x");
    icons.tree.write("home/.icons/hicolor/scalable/apps/home.svg", "x");
    icons.tree.write("icons/Adwaita/24x24/legacy/old.png", "x");
    icons.tree.write("icons/hicolor/48x48/apps/found.png", "x");
    icons.tree.write("icons/hicolor/512x512/apps/found.png", "x");
    std::map<std::string, int> listed;
    catalogue::IconFileCache cache([&](const std::string& directory) {
        ++listed[directory];
        return catalogue::list_directory(directory);
    });
    const catalogue::IconRoots roots = icons.roots(kDataRoots);
    for (int round = 0; round < 2; ++round) {
        for (const char* name : {"small", "data", "home", "old", "found", "missing", "missing2"}) {
            const bool exists = std::string_view(name).find("missing") == std::string_view::npos;
            EXPECT_EQ(catalogue::find_icon(name, catalogue::IconQuery{48, 1.67f, "A"}, roots, cache)
                          .has_value(),
                      exists)
                << name;
        }
    }
    EXPECT_FALSE(listed.empty());
    for (const auto& [directory, times] : listed) EXPECT_EQ(times, 1) << directory;
    EXPECT_EQ(listed.count(icons.tree.path("icons/hicolor")), 1u);
    EXPECT_EQ(listed.count(icons.tree.path("data/icons")), 1u);
}

// Names only under the data roots are found after everything the current
// search does, in the order of the roots; only hicolor is searched there.
TEST(FindIcon, HicolorUnderTheDataRoots) {
    struct Case {
        std::vector<std::string> files;
        std::optional<std::string> found;
    };
    const Case cases[] = {
        {{"data/icons/hicolor/48x48/apps/a.png"}, "data/icons/hicolor/48x48/apps/a.png"},
        {{"home/.icons/hicolor/scalable/apps/a.svg"}, "home/.icons/hicolor/scalable/apps/a.svg"},
        {{"share/icons/hicolor/512x512/places/a.svg"}, "share/icons/hicolor/512x512/places/a.svg"},
        // The grid, then scalable, then the other sizes, root by root.
        {{"data/icons/hicolor/512x512/apps/a.png", "data/icons/hicolor/scalable/apps/a.svgz",
          "data/icons/hicolor/32x32/places/a.xpm"},
         "data/icons/hicolor/32x32/places/a.xpm"},
        {{"home/.icons/hicolor/48x48/apps/a.png", "data/icons/hicolor/16x16/apps/a.png"},
         "data/icons/hicolor/16x16/apps/a.png"},
        {{"share/icons/hicolor/48x48/apps/a.png", "home/.icons/hicolor/16x16/apps/a.svg"},
         "home/.icons/hicolor/16x16/apps/a.svg"},
        // Every place of the current search first: its last resort, the
        // pixmap directory.
        {{"icons/hicolor/16x16/apps/a.png", "data/icons/hicolor/48x48/apps/a.png"},
         "icons/hicolor/16x16/apps/a.png"},
        {{"icons/Adwaita/8x8/places/a.png", "data/icons/hicolor/48x48/apps/a.png"},
         "icons/Adwaita/8x8/places/a.png"},
        {{"pixmaps/a", "data/icons/hicolor/48x48/apps/a.png"}, "pixmaps/a"},
        // Before Adwaita's legacy context.
        {{"icons/Adwaita/48x48/legacy/a.png", "share/icons/hicolor/64x64/apps/a.png"},
         "share/icons/hicolor/64x64/apps/a.png"},
        // Nothing else there: other themes, other contexts, files at the
        // root of ~/.icons.
        {{"data/icons/Adwaita/48x48/apps/a.png", "home/.icons/Papirus/48x48/apps/a.png",
          "data/icons/hicolor/48x48/status/a.png", "home/.icons/a.png", "data/icons/a.svg"},
         std::nullopt},
    };
    for (const Case& c : cases) {
        IconTree icons;
        for (const std::string& file : c.files) icons.tree.write(file, "x");
        EXPECT_EQ(icons.found("a", catalogue::IconQuery{48}, kDataRoots), c.found) << c.files[0];
    }
    // Without data roots those files are not found.
    IconTree icons;
    icons.tree.write("data/icons/hicolor/48x48/apps/a.png", "x");
    EXPECT_EQ(icons.found("a", catalogue::IconQuery{48}), std::nullopt);
}

// Adwaita keeps some application icons only in its "legacy" context: they
// are found last, in the folders the current search uses.
TEST(FindIcon, AdwaitaLegacyContext) {
    struct Case {
        std::vector<std::string> files;
        uint16_t icon_size;
        std::optional<std::string> found;
    };
    const Case cases[] = {
        {{"icons/Adwaita/48x48/legacy/a.png"}, 48, "icons/Adwaita/48x48/legacy/a.png"},
        {{"icons/Adwaita/24x24/legacy/a.png", "icons/Adwaita/256x256/legacy/a.png"},
         48,
         "icons/Adwaita/256x256/legacy/a.png"},
        {{"icons/Adwaita/24x24/legacy/a.png", "icons/Adwaita/256x256/legacy/a.png"},
         24,
         "icons/Adwaita/24x24/legacy/a.png"},
        {{"icons/Adwaita/24x24/legacy/a.png", "icons/Adwaita/scalable/legacy/a.svg"},
         48,
         "icons/Adwaita/scalable/legacy/a.svg"},
        {{"icons/Adwaita/24x24/legacy/a.png"}, 48, "icons/Adwaita/24x24/legacy/a.png"},
        // Every other place first.
        {{"icons/Adwaita/48x48/legacy/a.png", "icons/hicolor/8x8/places/a.png"},
         48,
         "icons/hicolor/8x8/places/a.png"},
        {{"icons/Adwaita/48x48/legacy/a.png", "pixmaps/a.xpm"}, 48, "pixmaps/a.xpm"},
        // Only Adwaita's.
        {{"icons/hicolor/48x48/legacy/a.png"}, 48, std::nullopt},
    };
    for (const Case& c : cases) {
        IconTree icons;
        for (const std::string& file : c.files) icons.tree.write(file, "x");
        EXPECT_EQ(icons.found("a", catalogue::IconQuery{c.icon_size}), c.found) << c.files[0];
    }
}

// An index.theme of folders named by their paths, each given as
// "path:Type:Size" with optional ":MinSize:MaxSize" or ":Threshold".
std::string theme_index(const std::string& inherits, const std::vector<std::string>& folders) {
    std::string directories;
    std::string groups;
    for (const std::string& folder : folders) {
        std::vector<std::string> fields;
        size_t start = 0;
        for (size_t colon; (colon = folder.find(':', start)) != std::string::npos;
             start = colon + 1) {
            fields.push_back(folder.substr(start, colon - start));
        }
        fields.push_back(folder.substr(start));
        directories += fields[0] + ",";
        groups += "[" + fields[0] + "]\nType=" + fields[1] + "\nSize=" + fields[2] + "\n";
        if (fields[1] == "Scalable") {
            groups += "MinSize=" + fields[3] + "\nMaxSize=" + fields[4] + "\n";
        } else if (fields[1] == "Threshold" && fields.size() > 3) {
            groups += "Threshold=" + fields[3] + "\n";
        }
    }
    return "[Icon Theme]\nName=Test\nInherits=" + inherits + "\nDirectories=" + directories +
           "\n\n" + groups;
}

const std::vector<std::string> kFixedFolders = {"16x16/apps:Fixed:16", "32x32/apps:Fixed:32",
                                                "48x48/apps:Fixed:48", "64x64/apps:Fixed:64"};

// The user's theme: searched first, with the themes it inherits, choosing
// the folder for the size as the freedesktop lookup does.
TEST(FindIcon, UserTheme) {
    struct Case {
        std::string what;
        std::vector<std::pair<std::string, std::string>> files;  // path, content
        std::optional<std::string> found;
        std::optional<std::string> theme = "A";
        uint16_t icon_size = 48;
    };
    const std::string fixed = theme_index("", kFixedFolders);
    const Case cases[] = {
        {"before the current search",
         {{"icons/A/index.theme", fixed},
          {"icons/A/48x48/apps/a.png", "x"},
          {"icons/hicolor/48x48/apps/a.png", "x"}},
         "icons/A/48x48/apps/a.png"},
        {"without the key the theme plays no part",
         {{"icons/A/index.theme", fixed},
          {"icons/A/48x48/apps/a.png", "x"},
          {"icons/hicolor/32x32/apps/a.png", "x"}},
         "icons/hicolor/32x32/apps/a.png",
         std::nullopt},
        {"a folder for the size before a nearer-listed one",
         {{"icons/A/index.theme",
           theme_index("", {"32x32/apps:Fixed:32", "apps/50:Threshold:50:2"})},
          {"icons/A/32x32/apps/a.png", "x"},
          {"icons/A/apps/50/a.png", "x"}},
         "icons/A/apps/50/a.png"},
        {"a scalable folder serves its range",
         {{"icons/A/index.theme",
           theme_index("", {"32x32/apps:Fixed:32", "scalable/apps:Scalable:128:8:512"})},
          {"icons/A/32x32/apps/a.png", "x"},
          {"icons/A/scalable/apps/a.svg", "x"}},
         "icons/A/scalable/apps/a.svg"},
        {"else the nearest size",
         {{"icons/A/index.theme", fixed},
          {"icons/A/16x16/apps/a.png", "x"},
          {"icons/A/64x64/apps/a.png", "x"}},
         "icons/A/64x64/apps/a.png"},
        {"equally near: the first listed",
         {{"icons/A/index.theme", fixed},
          {"icons/A/64x64/apps/a.png", "x"},
          {"icons/A/32x32/apps/a.png", "x"}},
         "icons/A/32x32/apps/a.png"},
        {"a threshold beyond reach is only near",
         {{"icons/A/index.theme", theme_index("", {"t/44:Threshold:44:2", "f/32:Fixed:32"})},
          {"icons/A/t/44/a.png", "x"},
          {"icons/A/f/32/a.png", "x"}},
         "icons/A/t/44/a.png"},
        {"at another icon size",
         {{"icons/A/index.theme", fixed},
          {"icons/A/16x16/apps/a.png", "x"},
          {"icons/A/64x64/apps/a.png", "x"}},
         "icons/A/16x16/apps/a.png",
         "A",
         20},
        {"extensions: png, svg, svgz, xpm",
         {{"icons/A/index.theme", fixed},
          {"icons/A/48x48/apps/a.xpm", "x"},
          {"icons/A/48x48/apps/a.svgz", "x"},
          {"icons/A/48x48/apps/a.svg", "x"}},
         "icons/A/48x48/apps/a.svg"},
        {"only folders listed in Directories",
         {{"icons/A/index.theme", fixed},
          {"icons/A/48x48/status/a.png", "x"},
          {"icons/hicolor/32x32/apps/a.png", "x"}},
         "icons/hicolor/32x32/apps/a.png"},
        {"inherited themes next",
         {{"icons/A/index.theme", theme_index("B", kFixedFolders)},
          {"icons/B/index.theme", fixed},
          {"icons/B/48x48/apps/a.png", "x"},
          {"icons/hicolor/48x48/apps/a.png", "x"}},
         "icons/B/48x48/apps/a.png"},
        {"a theme's own nearest size before its parent's exact one",
         {{"icons/A/index.theme", theme_index("B", kFixedFolders)},
          {"icons/A/16x16/apps/a.png", "x"},
          {"icons/B/index.theme", fixed},
          {"icons/B/48x48/apps/a.png", "x"}},
         "icons/A/16x16/apps/a.png"},
        {"depth first: a parent's parents before the next parent",
         {{"icons/A/index.theme", theme_index("B,C", kFixedFolders)},
          {"icons/B/index.theme", theme_index("D", kFixedFolders)},
          {"icons/C/index.theme", fixed},
          {"icons/D/index.theme", fixed},
          {"icons/C/48x48/apps/a.png", "x"},
          {"icons/D/48x48/apps/a.png", "x"}},
         "icons/D/48x48/apps/a.png"},
        {"a cycle ends, and the current search follows",
         {{"icons/A/index.theme", theme_index("B", kFixedFolders)},
          {"icons/B/index.theme", theme_index("A,B", kFixedFolders)},
          {"icons/hicolor/32x32/apps/a.png", "x"}},
         "icons/hicolor/32x32/apps/a.png"},
        {"a theme without index.theme is passed over",
         {{"icons/A/48x48/apps/a.png", "x"}, {"icons/hicolor/32x32/apps/a.png", "x"}},
         "icons/hicolor/32x32/apps/a.png"},
        {"an unreadable index.theme is passed over, its parents with it",
         {{"icons/A/index.theme", "Inherits=B\n"},
          {"icons/A/48x48/apps/a.png", "x"},
          {"icons/B/index.theme", fixed},
          {"icons/B/48x48/apps/a.png", "x"},
          {"icons/hicolor/32x32/apps/a.png", "x"}},
         "icons/hicolor/32x32/apps/a.png"},
        {"a missing parent is passed over",
         {{"icons/A/index.theme", theme_index("Missing,B", kFixedFolders)},
          {"icons/B/index.theme", fixed},
          {"icons/B/48x48/apps/a.png", "x"}},
         "icons/B/48x48/apps/a.png"},
        {"a theme in a data root",
         {{"home/.icons/A/index.theme", fixed}, {"home/.icons/A/48x48/apps/a.png", "x"}},
         "home/.icons/A/48x48/apps/a.png"},
        {"a parent in another root",
         {{"data/icons/A/index.theme", theme_index("B", kFixedFolders)},
          {"share/icons/B/index.theme", fixed},
          {"share/icons/B/64x64/apps/a.png", "x"}},
         "share/icons/B/64x64/apps/a.png"},
        {"a theme spread over roots: each folder in root order",
         {{"icons/A/index.theme", fixed},
          {"data/icons/A/64x64/apps/a.png", "x"},
          {"share/icons/A/48x48/apps/a.png", "x"},
          {"home/.icons/A/48x48/apps/a.png", "x"}},
         "home/.icons/A/48x48/apps/a.png"},
        {"the folders of the first root's index.theme",
         {{"icons/A/index.theme", theme_index("", {"48x48/apps:Fixed:48"})},
          {"data/icons/A/index.theme", fixed},
          {"data/icons/A/32x32/apps/a.png", "x"}},
         std::nullopt},
        {"a theme name is one folder",
         {{"icons/A/index.theme", fixed}, {"icons/A/48x48/apps/a.png", "x"}},
         std::nullopt,
         "../icons/A"},
        {"so is an inherited one",
         {{"icons/B/index.theme", theme_index("../icons/C", kFixedFolders)},
          {"icons/C/index.theme", fixed},
          {"icons/C/48x48/apps/a.png", "x"}},
         std::nullopt,
         "B"},
    };
    for (const Case& c : cases) {
        IconTree icons;
        for (const auto& [file, content] : c.files) icons.tree.write(file, content);
        EXPECT_EQ(icons.found("a", catalogue::IconQuery{c.icon_size, 1.0f, c.theme}, kDataRoots),
                  c.found)
            << c.what;
    }
}

// Each theme is searched once, and each of its candidates probed once, even
// when themes inherit from each other in a cycle.
TEST(FindIcon, EachThemeOnce) {
    IconTree icons;
    icons.tree.write("icons/A/index.theme", theme_index("B,A,C", kFixedFolders));
    icons.tree.write("icons/B/index.theme", theme_index("A,C,B", kFixedFolders));
    icons.tree.write("data/icons/C/index.theme", theme_index("A", kFixedFolders));
    std::map<std::string, int> probed;
    catalogue::IconFileCache cache;
    const auto found =
        catalogue::find_icon("a", catalogue::IconQuery{48, 1.0f, "A"}, icons.roots(kDataRoots),
                             cache, [&](const std::string& path) {
                                 ++probed[path];
                                 return false;
                             });
    EXPECT_EQ(found, std::nullopt);
    // (The fixed search probes its preferred size twice when it is a fixed
    // one; only the themes' own folders count here.)
    size_t in_themes = 0;
    for (const auto& [path, times] : probed) {
        for (const char* theme : {"/A/", "/B/", "/C/"}) {
            if (path.find(theme) == std::string::npos) continue;
            ++in_themes;
            EXPECT_EQ(times, 1) << path;
        }
    }
    // Four folders, four extensions, each theme under the one root that
    // holds it.
    EXPECT_EQ(in_themes, 3u * 4u * 4u);
    for (const char* first : {"icons/A/48x48/apps/a.png", "icons/B/48x48/apps/a.png",
                              "data/icons/C/48x48/apps/a.png"}) {
        EXPECT_EQ(probed.count(icons.tree.path(first)), 1u) << first;
    }
}

// A raster icon chosen in a size folder smaller than it is drawn is drawn
// from the same file in a larger size folder of its theme and context.
TEST(FindIcon, SharperCopyWhenMagnified) {
    struct Case {
        std::vector<std::string> files;
        float max_scale;
        std::string path;
        std::optional<std::string> sharper;
        uint16_t icon_size = 48;
    };
    const Case cases[] = {
        // 48 x 1.75 = 84: 96 is the smallest folder that needs no
        // magnifying.
        {{"icons/hicolor/48x48/apps/a.png", "icons/hicolor/96x96/apps/a.png",
          "icons/hicolor/128x128/apps/a.png"},
         1.75f,
         "icons/hicolor/48x48/apps/a.png",
         "icons/hicolor/96x96/apps/a.png"},
        // 48 x 1.67 rounds up to 81.
        {{"icons/hicolor/48x48/apps/a.png", "icons/hicolor/64x64/apps/a.png",
          "icons/hicolor/256x256/apps/a.png"},
         1.67f,
         "icons/hicolor/48x48/apps/a.png",
         "icons/hicolor/256x256/apps/a.png"},
        // None large enough: the largest above the chosen one.
        {{"icons/hicolor/48x48/apps/a.png", "icons/hicolor/64x64/apps/a.png",
          "icons/hicolor/72x72/apps/a.png"},
         1.75f,
         "icons/hicolor/48x48/apps/a.png",
         "icons/hicolor/72x72/apps/a.png"},
        // No raster large enough: the theme's scalable icon of the name, in
        // the same context, before a raster that still magnifies.
        {{"icons/hicolor/48x48/apps/a.png", "icons/hicolor/scalable/apps/a.svg"},
         1.67f,
         "icons/hicolor/48x48/apps/a.png",
         "icons/hicolor/scalable/apps/a.svg"},
        {{"icons/hicolor/48x48/apps/a.png", "icons/hicolor/64x64/apps/a.png",
          "icons/hicolor/scalable/apps/a.svgz"},
         1.75f,
         "icons/hicolor/48x48/apps/a.png",
         "icons/hicolor/scalable/apps/a.svgz"},
        {{"icons/hicolor/48x48/apps/a.xpm", "icons/hicolor/scalable/apps/a.svg",
          "icons/hicolor/96x96/apps/a.xpm"},
         1.75f,
         "icons/hicolor/48x48/apps/a.xpm",
         "icons/hicolor/96x96/apps/a.xpm"},
        {{"icons/hicolor/48x48/apps/a.png", "icons/hicolor/scalable/places/a.svg",
          "icons/Adwaita/scalable/apps/a.svg"},
         1.75f,
         "icons/hicolor/48x48/apps/a.png",
         std::nullopt},
        // Size folders the theme holds beyond the fixed ones.
        {{"icons/hicolor/48x48/apps/a.png", "icons/hicolor/512x512/apps/a.png"},
         1.75f,
         "icons/hicolor/48x48/apps/a.png",
         "icons/hicolor/512x512/apps/a.png"},
        {{"icons/Adwaita/48x48/places/a.xpm", "icons/Adwaita/96x96/places/a.xpm"},
         1.75f,
         "icons/Adwaita/48x48/places/a.xpm",
         "icons/Adwaita/96x96/places/a.xpm"},
        {{"icons/Adwaita/48x48/legacy/a.png", "icons/Adwaita/96x96/legacy/a.png"},
         1.75f,
         "icons/Adwaita/48x48/legacy/a.png",
         "icons/Adwaita/96x96/legacy/a.png"},
        {{"data/icons/hicolor/48x48/apps/a.png", "data/icons/hicolor/96x96/apps/a.png"},
         1.75f,
         "data/icons/hicolor/48x48/apps/a.png",
         "data/icons/hicolor/96x96/apps/a.png"},
        // Chosen at a small size after larger folders had nothing.
        {{"icons/hicolor/16x16/apps/a.png", "icons/hicolor/512x512/apps/a.png"},
         1.0f,
         "icons/hicolor/512x512/apps/a.png",
         std::nullopt},
        {{"icons/hicolor/32x32/apps/a.png", "icons/hicolor/512x512/apps/a.png"},
         1.0f,
         "icons/hicolor/32x32/apps/a.png",
         "icons/hicolor/512x512/apps/a.png"},
        // Not drawn larger than its folder.
        {{"icons/hicolor/48x48/apps/a.png", "icons/hicolor/96x96/apps/a.png"},
         1.0f,
         "icons/hicolor/48x48/apps/a.png",
         std::nullopt},
        {{"icons/hicolor/96x96/apps/a.png", "icons/hicolor/512x512/apps/a.png"},
         1.75f,
         "icons/hicolor/96x96/apps/a.png",
         std::nullopt},
        {{"icons/hicolor/64x64/apps/a.png", "icons/hicolor/512x512/apps/a.png"},
         1.75f,
         "icons/hicolor/64x64/apps/a.png",
         std::nullopt,
         24},
        // No larger copy of that very file in that theme and context.
        {{"icons/hicolor/48x48/apps/a.png"}, 1.75f, "icons/hicolor/48x48/apps/a.png", std::nullopt},
        {{"icons/hicolor/48x48/apps/a.png", "icons/hicolor/96x96/categories/a.png",
          "icons/hicolor/96x96/apps/a.svg", "icons/Adwaita/96x96/apps/a.png"},
         1.75f,
         "icons/hicolor/48x48/apps/a.png",
         std::nullopt},
        // Vector icons, and files outside the themes, are drawn as found.
        {{"icons/hicolor/48x48/apps/a.svg", "icons/hicolor/96x96/apps/a.svg"},
         1.75f,
         "icons/hicolor/48x48/apps/a.svg",
         std::nullopt},
        {{"icons/hicolor/scalable/apps/a.svg", "icons/hicolor/512x512/apps/a.svg"},
         1.75f,
         "icons/hicolor/scalable/apps/a.svg",
         std::nullopt},
        {{"pixmaps/a.png", "icons/hicolor/16x16/apps/b.png"}, 1.75f, "pixmaps/a.png", std::nullopt},
    };
    for (const Case& c : cases) {
        IconTree icons;
        for (const std::string& file : c.files) icons.tree.write(file, "x");
        const auto found =
            icons.find("a", catalogue::IconQuery{c.icon_size, c.max_scale}, kDataRoots);
        ASSERT_TRUE(found) << c.files[0];
        EXPECT_EQ(found->path, icons.tree.path(c.path)) << c.files[0];
        EXPECT_EQ(found->sharper,
                  c.sharper ? std::optional(icons.tree.path(*c.sharper)) : std::nullopt)
            << c.files[0] << " at " << c.max_scale;
        EXPECT_EQ(found->drawn(), found->sharper.value_or(found->path));
    }
    // In the user's theme too, when its folders are named by size.
    IconTree icons;
    icons.tree.write("icons/A/index.theme", theme_index("", {"48x48/apps:Fixed:48"}));
    icons.tree.write("icons/A/48x48/apps/a.png", "x");
    icons.tree.write("icons/A/96x96/apps/a.png", "x");
    EXPECT_EQ(icons.find("a", catalogue::IconQuery{48, 1.75f, "A"}),
              (catalogue::FoundIcon{icons.tree.path("icons/A/48x48/apps/a.png"),
                                    icons.tree.path("icons/A/96x96/apps/a.png")}));
    // An absolute name is drawn as found.
    EXPECT_EQ(
        icons.find(icons.tree.path("icons/A/48x48/apps/a.png"), catalogue::IconQuery{48, 1.75f}),
        (catalogue::FoundIcon{icons.tree.path("icons/A/48x48/apps/a.png")}));
}

using Rgba = std::array<uint8_t, 4>;

Rgba pixel_at(const ui::Pixels& pixels, uint32_t x, uint32_t y) {
    const size_t at = (static_cast<size_t>(y) * pixels.width + x) * 4;
    return {pixels.rgba[at], pixels.rgba[at + 1], pixels.rgba[at + 2], pixels.rgba[at + 3]};
}

ui::Pixels placeholder_pixels(std::string_view name, uint16_t size) {
    const ui::IconImage image = catalogue::placeholder_icon(name, size);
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
        ASSERT_EQ(pixels.width, catalogue::kPlaceholderMaxSize);
        ASSERT_EQ(pixels.height, catalogue::kPlaceholderMaxSize);
        EXPECT_EQ(pixels.rgba, placeholder_pixels("abc", catalogue::kPlaceholderMaxSize).rgba);
    }
    const ui::Pixels at_bound = placeholder_pixels("abc", catalogue::kPlaceholderMaxSize);
    EXPECT_EQ(pixel_at(at_bound, 0, 0), kClear);
    EXPECT_EQ(pixel_at(at_bound, 512, 512), kBar);
    EXPECT_EQ(pixel_at(at_bound, 10, 512), (Rgba{194, 164, 171, 220}));
}

// Same name, same picture; still a new image each time.
TEST(Placeholder, EachCallIsANewImage) {
    const ui::IconImage a = catalogue::placeholder_icon("abc", 48);
    const ui::IconImage b = catalogue::placeholder_icon("abc", 48);
    EXPECT_FALSE(a == b);
    EXPECT_EQ(a.pixels()->rgba, b.pixels()->rgba);
    EXPECT_NE(placeholder_pixels("abd", 48).rgba, a.pixels()->rgba);
}

}  // namespace

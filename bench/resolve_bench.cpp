// Start-up's catalogue work: icon look-ups against the machine's own icon
// themes, whole entries through desktop files, and the placeholder.
#include <benchmark/benchmark.h>

#include <array>
#include <string_view>

#include "catalogue/desktop.hpp"
#include "catalogue/icons.hpp"

namespace {

// A dock's worth of icon names: some that a Debian system ships in hicolor,
// Adwaita or the pixmap directory, and many applications it may not have.
constexpr std::array<std::string_view, 50> kIconNames = {"display-im6.q16",
                                                         "openjdk-17",
                                                         "gvim",
                                                         "folder",
                                                         "folder-documents",
                                                         "folder-download",
                                                         "folder-music",
                                                         "folder-pictures",
                                                         "user-home",
                                                         "user-trash",
                                                         "application-x-executable",
                                                         "text-x-generic",
                                                         "audio-x-generic",
                                                         "video-x-generic",
                                                         "image-x-generic",
                                                         "debian-logo",
                                                         "python3",
                                                         "openbox",
                                                         "pstree32",
                                                         "python3.11",
                                                         "firefox",
                                                         "firefox-esr",
                                                         "thunderbird",
                                                         "org.gnome.Nautilus",
                                                         "org.gnome.Terminal",
                                                         "libreoffice-writer",
                                                         "libreoffice-calc",
                                                         "gimp",
                                                         "inkscape",
                                                         "vlc",
                                                         "code",
                                                         "chromium",
                                                         "xterm",
                                                         "org.gnome.Settings",
                                                         "steam",
                                                         "spotify",
                                                         "discord",
                                                         "slack",
                                                         "blender",
                                                         "krita",
                                                         "kate",
                                                         "konsole",
                                                         "dolphin",
                                                         "okular",
                                                         "evince",
                                                         "eog",
                                                         "gedit",
                                                         "rhythmbox",
                                                         "totem",
                                                         "transmission-gtk"};

// The file system as the resolver sees it, counting existence checks and
// directory listings.
struct CountingFileSystem {
    // Both counters belong to this object, and the callables from test() and list() write to them
    // through a captured pointer. The object must therefore outlive each callable and must not be
    // moved or copied while one is in use.
    int64_t checks = 0;
    int64_t listings = 0;
    catalogue::CandidateTest test() {
        return [this](const std::string& path) {
            // The count goes up before the path is judged, so rejected candidates count as well as
            // the accepted one. The real check still runs, so the measured time includes the file
            // system's own work.
            ++checks;
            return catalogue::is_acceptable_candidate(path);
        };
    }
    catalogue::DirectoryListing list() {
        return [this](const std::string& directory) {
            ++listings;
            return catalogue::list_directory(directory);
        };
    }
};

// Every name through the whole probe order, counting the existence checks
// and the listings of the last resort.
void BM_ResolveIcons50(benchmark::State& state) {
    CountingFileSystem counting;
    int64_t found = 0;
    // Built once ahead of the timed loop, so constructing the roots adds nothing to the figures.
    const catalogue::IconRoots roots;
    for (auto _ : state) {
        // The benchmark library picks the number of passes, so totals kept across them would vary
        // from run to run. Resetting here leaves the counts of the last pass alone for the report.
        // Assigning a fresh value keeps the object's address, which the callables capture.
        counting = {};
        found = 0;
        for (std::string_view name : kIconNames) {
            // Both callables are made anew for each name but share the one counting object, so the
            // counts add up over the whole list.
            const auto path =
                catalogue::find_icon_path(name, 48, roots, counting.test(), counting.list());
            // has_value() adds 1 for a name with a path and 0 for one without, so the result
            // depends on the icons installed on the machine.
            found += path.has_value();
            benchmark::DoNotOptimize(path);
        }
    }
    state.counters["names"] = static_cast<double>(kIconNames.size());
    state.counters["found"] = static_cast<double>(found);
    // Dividing the pass's total by the 50 names gives an average: 400 checks would be reported as
    // 8. The cast comes first, so fractions survive.
    state.counters["checks_per_name"] = static_cast<double>(counting.checks) / kIconNames.size();
    state.counters["listings_per_name"] =
        static_cast<double>(counting.listings) / kIconNames.size();
}
BENCHMARK(BM_ResolveIcons50)->Unit(benchmark::kMillisecond);

// The worst case: a name found nowhere costs every check there is, and one
// listing per theme.
void BM_ResolveMissingIcon(benchmark::State& state) {
    CountingFileSystem counting;
    for (auto _ : state) {
        counting = {};
        // IconRoots is constructed inside the loop here, so its cost is part of the time, unlike
        // in BM_ResolveIcons50.
        benchmark::DoNotOptimize(catalogue::find_icon_path(
            "no-such-application", 48, catalogue::IconRoots{}, counting.test(), counting.list()));
    }
    // One pass looks up one name, so the total is already the figure per name and needs no
    // division.
    state.counters["checks_per_name"] = static_cast<double>(counting.checks);
    state.counters["listings_per_name"] = static_cast<double>(counting.listings);
}
BENCHMARK(BM_ResolveMissingIcon)->Unit(benchmark::kMicrosecond);

// Fifty configured entries as start-up resolves them: desktop files from the
// system's application directories (some present, some not) and command
// lines with an icon name, each ending with an icon file or a placeholder.
void BM_ResolveEntries50(benchmark::State& state) {
    constexpr std::array<std::string_view, 5> kDesktopFiles = {
        "vim.desktop", "python3.11.desktop", "openbox.desktop", "display-im6.q16.desktop",
        "firefox-esr.desktop"};
    // The entries are prepared before timing starts and only read inside the loop, so every pass
    // resolves the same list and string copying here is not measured.
    std::vector<config::AppEntry> entries;
    for (size_t i = 0; i < kIconNames.size(); ++i) {
        config::AppEntry entry;
        if (i % 2 == 0) {
            // Even positions take the desktop files in turn. Halving i first makes the index step
            // by one: i = 0, 2, 4, 6, 8 gives 0 to 4, and i = 10 gives 5 % 5 = 0 again. The 25
            // even positions thus use each of the five files five times.
            entry.desktop = std::string(kDesktopFiles[i / 2 % kDesktopFiles.size()]);
        } else {
            // Odd positions use the icon name as the command too, so i = 1 gives "openjdk-17" for
            // both. The desktop field is left as default-constructed.
            entry.exec = std::string(kIconNames[i]);
            entry.icon = std::string(kIconNames[i]);
        }
        entries.push_back(std::move(entry));
    }
    int64_t items = 0;
    for (auto _ : state) {
        items = 0;
        for (const config::AppEntry& entry : entries) {
            const auto item = catalogue::resolve_dock_item(entry, 48);
            // An entry that resolves to nothing adds 0, so "items" can be lower than "entries" in
            // the report.
            items += item.has_value();
            benchmark::DoNotOptimize(item);
        }
    }
    state.counters["entries"] = static_cast<double>(entries.size());
    state.counters["items"] = static_cast<double>(items);
}
BENCHMARK(BM_ResolveEntries50)->Unit(benchmark::kMillisecond);

void BM_Placeholder(benchmark::State& state) {
    // The argument arrives as a 64-bit integer and is narrowed to 16 bits. An Arg above 65535
    // would wrap, with 65536 becoming 0, so the largest size registered below is the largest this
    // can carry.
    const auto size = static_cast<uint16_t>(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(catalogue::placeholder_icon("org.example.Viewer", size));
}
BENCHMARK(BM_Placeholder)
    ->Arg(48)
    ->Arg(catalogue::kPlaceholderMaxSize)
    ->Arg(65535)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

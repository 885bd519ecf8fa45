// The configuration watch: every way an editor saves a file is seen, once
// per burst, also when the file's directory only appears later.
#include "system/watch.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace {

namespace fs = std::filesystem;

// Well beyond the moment a burst settles, even on a loaded machine.
constexpr auto kLongEnough = std::chrono::milliseconds(sys::kWatchSettleMs * 8);

// Owns a fresh directory and removes it with everything inside on destruction. The tests declare
// it before their FileWatch, so the watch is destroyed first and is gone when the tree is deleted.
class TempDir {
  public:
    TempDir() {
        // mkdtemp overwrites the six X characters in place, so this has to be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/quorvel-watch-XXXXXX";
        path_ = mkdtemp(pattern);
    }
    ~TempDir() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

void write(const fs::path& path, const std::string& text) {
    // The temporary stream is flushed and closed at the end of this statement, so the full text is
    // on file when write returns. An existing file is truncated first.
    std::ofstream(path) << text;
}

// Runs the main loop for a while, doing what is asked at the start.
void run_loop_for(std::chrono::milliseconds time, const std::function<void()>& action) {
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    // A GLib callback carries only a pointer, so the action travels as a heap copy which the idle
    // callback deletes after its single run. References captured by the action stay valid, because
    // the loop runs to its end before this function returns.
    auto* call = new std::function<void()>(action);
    g_idle_add(
        [](gpointer data) {
            auto* f = static_cast<std::function<void()>*>(data);
            (*f)();
            delete f;
            return G_SOURCE_REMOVE;
        },
        call);
    // The loop runs for the whole time even when the expected call has already come. That is what
    // lets a test notice a second call, or show that none came at all.
    g_timeout_add(
        static_cast<guint>(time.count()),
        [](gpointer data) {
            g_main_loop_quit(static_cast<GMainLoop*>(data));
            return G_SOURCE_REMOVE;
        },
        loop);
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
}

struct Save {
    const char* how;
    std::function<void(const fs::path& file)> save;
};

TEST(FileWatch, EveryWayOfSavingIsSeenOncePerBurst) {
    const Save saves[] = {
        {"write in place", [](const fs::path& f) { write(f, "icon_size = 32\n"); }},
        {"append in place",
         [](const fs::path& f) { std::ofstream(f, std::ios::app) << "max_scale = 1.5\n"; }},
        {"write another file and rename it over",
         [](const fs::path& f) {
             // The neighbour file is written in the watched directory itself, so its own events
             // fall into the same burst as the rename and must not add a call.
             write(f.parent_path() / ".dock.toml.swp", "icon_size = 40\n");
             fs::rename(f.parent_path() / ".dock.toml.swp", f);
         }},
        {"remove and create",
         [](const fs::path& f) {
             fs::remove(f);
             write(f, "icon_size = 56\n");
         }},
        {"a burst of writes",
         [](const fs::path& f) {
             // Twenty truncating rewrites, with sizes from 20 to 39, must still end in one call.
             for (int i = 0; i < 20; ++i) write(f, "icon_size = " + std::to_string(20 + i) + "\n");
         }},
        {"remove", [](const fs::path& f) { fs::remove(f); }},
    };
    for (const Save& save : saves) {
        TempDir dir;
        const fs::path file = dir.path() / "dock.toml";
        // The file exists before the watch begins, so its creation is not part of what is counted.
        write(file, "icon_size = 48\n");
        int calls = 0;
        sys::FileWatch watch([&] { ++calls; });
        watch.watch({file.string()});
        run_loop_for(kLongEnough, [&] { save.save(file); });
        EXPECT_EQ(calls, 1) << save.how;
    }
}

TEST(FileWatch, OtherFilesBesideItAreIgnored) {
    TempDir dir;
    const fs::path file = dir.path() / "dock.toml";
    write(file, "icon_size = 48\n");
    int calls = 0;
    sys::FileWatch watch([&] { ++calls; });
    watch.watch({file.string()});
    run_loop_for(kLongEnough, [&] {
        write(dir.path() / "notes.txt", "x");
        // This name begins with the whole watched name, so comparing only a prefix would wrongly
        // count it.
        write(dir.path() / "dock.toml.bak", "x");
        fs::create_directory(dir.path() / "sub");
    });
    EXPECT_EQ(calls, 0);
}

TEST(FileWatch, FileIsSeenWhenItsDirectoriesAppearLater) {
    TempDir dir;
    const fs::path file = dir.path() / ".config" / "quorvel" / "dock.toml";
    int calls = 0;
    sys::FileWatch watch([&] { ++calls; });
    // Neither .config nor quorvel exists yet; only the temporary directory does.
    watch.watch({file.string()});

    // The directories alone change nothing to load.
    run_loop_for(kLongEnough, [&] { fs::create_directories(file.parent_path()); });
    EXPECT_EQ(calls, 0);
    // Now watched through its own directory.
    run_loop_for(kLongEnough, [&] { write(file, "icon_size = 48\n"); });
    EXPECT_EQ(calls, 1);
}

TEST(FileWatch, DirectoryMovedIntoPlaceWithTheFileInItIsSeen) {
    TempDir dir;
    const fs::path file = dir.path() / ".config" / "quorvel" / "dock.toml";
    fs::create_directories(dir.path() / "elsewhere" / "quorvel");
    write(dir.path() / "elsewhere" / "quorvel" / "dock.toml", "icon_size = 48\n");
    fs::create_directories(dir.path() / ".config");
    int calls = 0;
    sys::FileWatch watch([&] { ++calls; });
    watch.watch({file.string()});
    // The rename brings directory and file in one step. Nothing is written to the file afterwards,
    // so the call can only come from finding it already there.
    run_loop_for(kLongEnough,
                 [&] { fs::rename(dir.path() / "elsewhere" / "quorvel", file.parent_path()); });
    EXPECT_EQ(calls, 1);
}

TEST(FileWatch, WatchingOtherPathsForgetsTheFormerOnes) {
    TempDir dir;
    const fs::path first = dir.path() / "a" / "dock.toml";
    const fs::path second = dir.path() / "b" / "dock.toml";
    fs::create_directories(first.parent_path());
    fs::create_directories(second.parent_path());
    int calls = 0;
    sys::FileWatch watch([&] { ++calls; });
    watch.watch({first.string(), second.string()});
    // The second call replaces the list instead of adding to it. The path in both lists must still
    // give one call below, not one for each time it was named.
    watch.watch({second.string()});
    run_loop_for(kLongEnough, [&] { write(first, "icon_size = 48\n"); });
    EXPECT_EQ(calls, 0);
    run_loop_for(kLongEnough, [&] { write(second, "icon_size = 48\n"); });
    EXPECT_EQ(calls, 1);
}

}  // namespace

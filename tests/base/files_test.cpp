/*
 * Exercises base::write_file_atomically on real files, each test or case inside its own
 * test::TempTree. A write that succeeds returns std::nullopt and one that fails returns the error
 * text, so the tests compare that result first and then look at the disk. Small helpers read back
 * content, permission bits and the names in a directory, which together show a lost mode, a
 * replaced link or a stray temporary file. The failure table takes a snapshot before the write and
 * compares against it afterwards, and the last test does the same with the count of open
 * descriptors.
 */
#include "base/files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "temp_tree.hpp"

namespace {

namespace fs = std::filesystem;

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened also reads as an empty string, so comparing with "" does not
    // prove that the file exists; names_in does that.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The names in a directory: a temporary file left behind shows here.
std::set<std::string> names_in(const std::string& directory) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) {
        names.insert(entry.path().filename());
    }
    return names;
}

mode_t mode_of(const std::string& path) {
    struct stat info;
    // The mask drops the file type and keeps the permission, set-id and sticky bits. stat follows
    // links, so for a link this is the mode of its target. A failed stat gives 0, which none of
    // the expected modes equals.
    return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

mode_t current_umask() {
    // The mask can be read through umask only by setting it, so it is set to 0 and put back at
    // once. A file made by another thread between the two calls would miss the mask.
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

TEST(WriteFileAtomically, ANewFileAndItsDirectories) {
    test::TempTree tree;
    const std::string file = tree.path("home/.config/quorvel/dock.toml");
    // Just "home" is made here; .config and quorvel below it are left for the write to create.
    tree.make_dir("home");
    EXPECT_EQ(base::write_file_atomically(file, "icon_size = 40\n"), std::nullopt);
    EXPECT_EQ(read_file(file), "icon_size = 40\n");
    // A new file follows the umask: 022 leaves 0644, while 027 leaves 0640.
    EXPECT_EQ(mode_of(file), 0644 & ~current_umask());
    EXPECT_EQ(mode_of(tree.path("home/.config")), 0700u);
    EXPECT_EQ(mode_of(tree.path("home/.config/quorvel")), 0700u);
    EXPECT_EQ(names_in(tree.path("home/.config/quorvel")), std::set<std::string>{"dock.toml"});
}

TEST(WriteFileAtomically, ReplacesTheContentKeepsTheMode) {
    test::TempTree tree;
    const std::string file = tree.write("dock.toml", "a much longer old content\n");
    // 0604 is not what a new file gets under the common umask 022 (0644), so a replacement that
    // forgot to carry the old mode over would show.
    chmod(file.c_str(), 0604);
    // Each pass replaces what the one before wrote: 4 bytes over 26, where a leftover tail would
    // show, then nothing at all, then 100000 bytes.
    for (const std::string& text :
         {std::string("new\n"), std::string(), std::string(100000, 'x')}) {
        EXPECT_EQ(base::write_file_atomically(file, text), std::nullopt);
        EXPECT_EQ(read_file(file), text);
        EXPECT_EQ(mode_of(file), 0604u);
        EXPECT_EQ(names_in(tree.path()), std::set<std::string>{"dock.toml"});
    }
}

// Dotfile managers link dock.toml into the home directory: the file they
// manage is written, the links stay links to it.
TEST(WriteFileAtomically, WritesThroughSymbolicLinks) {
    test::TempTree tree;
    const std::string target = tree.write("dotfiles/quorvel/dock.toml", "old\n");
    chmod(target.c_str(), 0640);
    // A relative link to an absolute one to the file.
    tree.link("links/absolute.toml", target);
    // A relative target counts from the directory holding the link, so this one leads from home to
    // links/absolute.toml, and from there to the real file.
    const std::string file = tree.link("home/dock.toml", "../links/absolute.toml");
    EXPECT_EQ(base::write_file_atomically(file, "new\n"), std::nullopt);
    EXPECT_EQ(read_file(target), "new\n");
    EXPECT_EQ(mode_of(target), 0640u);
    // Renaming a new file onto the given path would put a regular file where the link was.
    EXPECT_TRUE(fs::is_symlink(file));
    EXPECT_EQ(fs::read_symlink(file), "../links/absolute.toml");
    EXPECT_EQ(fs::read_symlink(tree.path("links/absolute.toml")), target);
    // Both ends are listed, as a temporary file could be left beside the target or beside the
    // link.
    EXPECT_EQ(names_in(tree.path("dotfiles/quorvel")), std::set<std::string>{"dock.toml"});
    EXPECT_EQ(names_in(tree.path("home")), std::set<std::string>{"dock.toml"});

    // A link to a file not made yet makes it.
    const std::string dangling = tree.link("home/new.toml", tree.path("dotfiles/new/dock.toml"));
    // dotfiles/new does not exist either, so the directory of the link's target has to be made
    // along with the file.
    EXPECT_EQ(base::write_file_atomically(dangling, "made\n"), std::nullopt);
    EXPECT_EQ(read_file(tree.path("dotfiles/new/dock.toml")), "made\n");
    EXPECT_TRUE(fs::is_symlink(dangling));
}

// Each failure leaves the directory as it was: the same names, the same
// content.
TEST(WriteFileAtomically, FailuresChangeNothing) {
    struct Case {
        std::string name;
        // Has to create "dir" in the tree: names_in throws when the directory it lists is missing.
        std::function<std::string(const test::TempTree&)> make;  // returns the path to write
        // A part of the message to look for, since the full text holds the tree's own path.
        std::string error;
        bool as_another_user = false;
    };
    const std::vector<Case> cases = {
        {"the parent is a regular file",
         [](const test::TempTree& t) {
             t.write("dir/dock.toml", "kept\n");
             return t.write("dir/config", "a file") + "/dock.toml";
         },
         "/dir/config/dock.toml: Not a directory (os error 20)"},
        {"the file is a directory",
         [](const test::TempTree& t) {
             t.write("dir/dock.toml/inside", "kept\n");
             return t.path("dir/dock.toml");
         },
         "/dir/dock.toml: Is a directory (os error 21)"},
        {"a chain of links that never ends",
         [](const test::TempTree& t) {
             // a.toml leads to b.toml and back again, so following them never reaches a file.
             t.link("dir/a.toml", "b.toml");
             return t.link("dir/b.toml", "a.toml");
         },
         "Too many levels of symbolic links (os error 40)"},
        // The user the check runs as may not write the directory (root
        // becomes nobody for it; root itself may write anywhere).
        {"a directory the user may not write",
         [](const test::TempTree& t) {
             const std::string file = t.write("dir/dock.toml", "kept\n");
             chmod(t.path("dir").c_str(), 0555);
             return file;
         },
         "cannot make a file in " /* the directory */, true},
    };
    for (const Case& c : cases) {
        test::TempTree tree;
        const std::string path = c.make(tree);
        const std::set<std::string> names_before = names_in(tree.path("dir"));
        std::map<std::string, std::string> contents_before;
        for (const auto& entry : fs::recursive_directory_iterator(tree.path("dir"))) {
            // symlink_status does not follow links; following the looping pair would throw. Links
            // are thus compared by name alone, while files further down, such as dock.toml/inside,
            // are compared by content.
            if (fs::is_regular_file(entry.symlink_status()))
                contents_before[entry.path()] = read_file(entry.path());
        }

        const auto write = [&] {
            // An unexpected success becomes a text that matches no expected error, so the check
            // below fails and prints it.
            return base::write_file_atomically(path, "new\n").value_or("(written)");
        };
        const std::string error = c.as_another_user ? test::run_unprivileged(write) : write();
        EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
        if (c.as_another_user) {
            EXPECT_NE(error.find("Permission denied (os error 13)"), std::string::npos) << error;
        }

        EXPECT_EQ(names_in(tree.path("dir")), names_before) << c.name;
        for (const auto& [file, content] : contents_before) {
            EXPECT_EQ(read_file(file), content) << c.name << ": " << file;
        }
        // The last case took write permission from "dir", and a user other than root needs it to
        // remove what is inside. The checks above are EXPECT, not ASSERT, so a mismatch there
        // still gets here.
        chmod(tree.path("dir").c_str(), 0755);
    }
}

size_t open_descriptors() {
    // The iterator's own descriptor on /proc/self/fd is counted too, but equally in both counts,
    // so comparing them stays exact.
    return static_cast<size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), {}));
}

// Written or not, no descriptor stays open.
TEST(WriteFileAtomically, LeavesNoDescriptorOpen) {
    test::TempTree tree;
    const std::string file = tree.write("dock.toml", "old\n");
    const std::string directory = tree.make_dir("directory.toml");
    const size_t before = open_descriptors();
    // Two writes that succeed, the second making a directory first, then two that fail: onto a
    // directory, and below a regular file.
    EXPECT_EQ(base::write_file_atomically(file, "new\n"), std::nullopt);
    EXPECT_EQ(base::write_file_atomically(tree.path("new/dock.toml"), "new\n"), std::nullopt);
    EXPECT_NE(base::write_file_atomically(directory, "new\n"), std::nullopt);
    EXPECT_NE(base::write_file_atomically(file + "/below", "new\n"), std::nullopt);
    EXPECT_EQ(open_descriptors(), before);
}

}  // namespace

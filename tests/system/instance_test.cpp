#include "system/instance.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "temp_tree.hpp"

namespace {

TEST(InstanceLockPath, OnePerDisplay) {
    struct Case {
        const char* wayland;
        const char* x11;
        const char* runtime_dir;
        std::optional<std::string> path;
    };
    const std::vector<Case> cases = {
        {nullptr, ":0", "/run/user/1000", "/run/user/1000/quorvel-:0.lock"},
        // A screen number names the same display.
        {nullptr, ":0.1", "/run/user/1000", "/run/user/1000/quorvel-:0.lock"},
        {nullptr, "host.example:10.0", "/run/user/1000",
         "/run/user/1000/quorvel-host.example:10.lock"},
        {nullptr, "host.example:10", "/run/user/1000",
         "/run/user/1000/quorvel-host.example:10.lock"},
        // Wayland wins when both are set; a path becomes one file name.
        {"wayland-1", ":0", "/run/user/1000", "/run/user/1000/quorvel-wayland-1.lock"},
        {"/tmp/sock/wl-0", nullptr, "/run/user/1000", "/run/user/1000/quorvel-_tmp_sock_wl-0.lock"},
        {"", ":1", "/run/user/1000", "/run/user/1000/quorvel-:1.lock"},
        // No usable runtime directory: a per-user file in /tmp.
        {nullptr, ":0", nullptr, "/tmp/quorvel-1000-:0.lock"},
        {nullptr, ":0", "", "/tmp/quorvel-1000-:0.lock"},
        {nullptr, ":0", "relative", "/tmp/quorvel-1000-:0.lock"},
        // No display, nothing to lock.
        {nullptr, nullptr, "/run/user/1000", std::nullopt},
        {"", "", "/run/user/1000", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sys::instance_lock_path(c.wayland, c.x11, c.runtime_dir, 1000), c.path)
            << (c.wayland ? c.wayland : "-") << " " << (c.x11 ? c.x11 : "-");
    }
}

// A child that takes the lock and holds it until it is killed; returns its
// pid once it holds the lock.
pid_t hold_in_child(const std::string& path) {
    int ready[2];
    if (pipe(ready) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
        const char answer = sys::take_instance_lock(path) == sys::InstanceLock::held ? 'y' : 'n';
        if (write(ready[1], &answer, 1) != 1) _exit(1);
        for (;;) pause();
    }
    close(ready[1]);
    char answer = 0;
    const bool held = read(ready[0], &answer, 1) == 1 && answer == 'y';
    close(ready[0]);
    return held ? child : -1;
}

TEST(InstanceLock, HeldUntilTheHolderDiesEvenByKill) {
    test::TempTree tree;
    const std::string path = tree.path("quorvel-:5.lock");
    const pid_t holder = hold_in_child(path);
    ASSERT_GT(holder, 0);
    EXPECT_EQ(sys::take_instance_lock(path), sys::InstanceLock::busy);

    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    EXPECT_EQ(sys::take_instance_lock(path), sys::InstanceLock::held);
    // Held by this process now: another taker is turned away.
    EXPECT_EQ(sys::take_instance_lock(path), sys::InstanceLock::busy);
}

TEST(InstanceLock, OtherLockFilesDoNotInterfere) {
    test::TempTree tree;
    const pid_t holder = hold_in_child(tree.path("quorvel-:5.lock"));
    ASSERT_GT(holder, 0);
    EXPECT_EQ(sys::take_instance_lock(tree.path("quorvel-:6.lock")), sys::InstanceLock::held);
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
}

// Files the dock must not use, so that nobody else can hold it back or make
// it write where it should not: it then runs without a lock.
TEST(InstanceLock, UnusableFiles) {
    test::TempTree tree;
    tree.write("target", "");
    tree.link("link.lock", tree.path("target"));
    tree.make_dir("dir.lock");
    EXPECT_EQ(sys::take_instance_lock(tree.path("link.lock")), sys::InstanceLock::unavailable);
    EXPECT_EQ(sys::take_instance_lock(tree.path("dir.lock")), sys::InstanceLock::unavailable);
    EXPECT_EQ(sys::take_instance_lock(tree.path("missing/x.lock")), sys::InstanceLock::unavailable);

    if (geteuid() == 0) {
        // Another user's file, open to all, in a shared directory.
        const std::string foreign = tree.write("foreign.lock", "");
        ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);
        chmod(foreign.c_str(), 0666);
        EXPECT_EQ(sys::take_instance_lock(foreign), sys::InstanceLock::unavailable);
    }
}

TEST(InstanceLock, DescriptorIsNotInherited) {
    test::TempTree tree;
    const std::string path = tree.path("quorvel-:7.lock");
    ASSERT_EQ(sys::take_instance_lock(path), sys::InstanceLock::held);
    const std::string fd_dir = "/proc/self/fd";
    bool found = false;
    for (const auto& entry : std::filesystem::directory_iterator(fd_dir)) {
        std::error_code error;
        if (std::filesystem::read_symlink(entry.path(), error) != path) continue;
        found = true;
        const int fd = std::stoi(entry.path().filename());
        EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
    }
    EXPECT_TRUE(found);
}

}  // namespace

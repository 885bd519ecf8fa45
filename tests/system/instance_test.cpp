#include "system/instance.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "temp_tree.hpp"

namespace {

// Every name of one X display, and only of it, gives its identity.
TEST(X11DisplayIdentity, EveryNameOfADisplay) {
    struct Case {
        const char* name;
        std::optional<std::string> identity;
    };
    const std::vector<Case> cases = {
        {":41", ":41"},
        {":41.0", ":41"},
        {":41.3", ":41"},
        {":41.", ":41"},
        {":041", ":41"},
        {"unix:41", ":41"},
        {"unix/:41", ":41"},
        {"unix/:41.0", ":41"},
        // The unix protocol takes the local socket whatever host follows.
        {"unix/elsewhere:41", ":41"},
        {"/tmp/.X11-unix/X41", ":41"},
        {"/tmp/.X11-unix/X41.0", ":41"},
        {"/tmp/.X11-unix/../.X11-unix/X41", ":41"},
        // Over TCP, this machine by any of its names.
        {"localhost:41", ":41"},
        {"LocalHost:41.0", ":41"},
        {"tcp/localhost:41", ":41"},
        {"127.0.0.1:41", ":41"},
        {"::1:41", ":41"},
        {"[::1]:41", ":41"},
        {"thishost:41", ":41"},
        {"ThisHost:41.1", ":41"},
        // Another host's display is its own, whatever its screen.
        {"elsewhere:41", "elsewhere:41"},
        {"Elsewhere.Example:41.2", "elsewhere.example:41"},
        {"tcp/elsewhere:41", "elsewhere:41"},
        {"10.1.2.3:41", "10.1.2.3:41"},
        {"[fe80::1]:41", "fe80::1:41"},
        {"thishost.example:41", "thishost.example:41"},
        {":4", ":4"},
        {"/tmp/.X11-unix/X4", ":4"},
        // Not a display name.
        {"", std::nullopt},
        {"41", std::nullopt},
        {":", std::nullopt},
        {"elsewhere:", std::nullopt},
        {":x", std::nullopt},
        {":-1", std::nullopt},
        {":+1", std::nullopt},
        {": 1", std::nullopt},
        {":41.x", std::nullopt},
        {":41.0.0", std::nullopt},
        {":99999999999999999999999999", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sys::x11_display_identity(c.name, "thishost"), c.identity) << c.name;
    }
    // With no host name known, only the names that always mean this machine.
    EXPECT_EQ(sys::x11_display_identity("thishost:41", ""), "thishost:41");
    EXPECT_EQ(sys::x11_display_identity("localhost:41", ""), ":41");
}

// A socket named by its path is that socket, however the path reaches it.
TEST(X11DisplayIdentity, SocketPaths) {
    test::TempTree tree;
    const std::string socket = std::filesystem::canonical(tree.write("sockets/x", ""));
    tree.link("alias", tree.path("sockets"));
    for (const std::string& name :
         {socket, tree.path("alias/x"), tree.path("sockets/../sockets/x"), socket + ".0"}) {
        EXPECT_EQ(sys::x11_display_identity(name, "thishost"), socket) << name;
    }
    // A dot in a path that exists is part of it.
    const std::string dotted = std::filesystem::canonical(tree.write("sockets/y.1", ""));
    EXPECT_EQ(sys::x11_display_identity(dotted, "thishost"), dotted);
}

TEST(WaylandDisplayIdentity, BareNamesLieInTheRuntimeDirectory) {
    test::TempTree tree;
    const std::string runtime = std::filesystem::canonical(tree.make_dir("run"));
    const std::string socket = tree.write("run/wayland-1", "");
    tree.link("run-link", runtime);
    tree.link("run/alias", socket);
    struct Case {
        std::optional<std::string> name;
        std::optional<std::string> runtime_dir;
        std::optional<std::string> identity;
    };
    const std::vector<Case> cases = {
        {"wayland-1", runtime, runtime + "/wayland-1"},
        {runtime + "/wayland-1", runtime, runtime + "/wayland-1"},
        // An absolute name needs no runtime directory.
        {runtime + "/wayland-1", std::nullopt, runtime + "/wayland-1"},
        {"wayland-1", runtime + "/", runtime + "/wayland-1"},
        {"wayland-1", tree.path("run-link"), runtime + "/wayland-1"},
        {tree.path("run-link/wayland-1"), std::nullopt, runtime + "/wayland-1"},
        {"alias", runtime, runtime + "/wayland-1"},
        {"./wayland-1", runtime, runtime + "/wayland-1"},
        // Not there (yet): the path as written, without redundant parts.
        {"wayland-9", runtime, runtime + "/wayland-9"},
        {"/nowhere/a/../wl", std::nullopt, "/nowhere/wl"},
        // No name is wayland-0, as for the client library.
        {std::nullopt, runtime, runtime + "/wayland-0"},
        {"", runtime, runtime + "/wayland-0"},
        // A bare name needs an absolute runtime directory.
        {"wayland-1", std::nullopt, std::nullopt},
        {"wayland-1", "", std::nullopt},
        {"wayland-1", "run", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sys::wayland_display_identity(c.name ? c.name->c_str() : nullptr,
                                                c.runtime_dir ? c.runtime_dir->c_str() : nullptr),
                  c.identity)
            << c.name.value_or("-") << " in " << c.runtime_dir.value_or("-");
    }
}

TEST(InstanceLockPath, OneFilePerIdentity) {
    struct Case {
        std::string identity;
        std::string path;
    };
    const std::vector<Case> cases = {
        {":41", "/run/user/1000/quorvel-:41.lock"},
        {"elsewhere:41", "/run/user/1000/quorvel-elsewhere:41.lock"},
        {"/run/user/1000/wayland-1", "/run/user/1000/quorvel-_run_user_1000_wayland-1.lock"},
        // Slashes become underscores, so underscores (and the escape) are
        // written otherwise.
        {"/tmp/a_b", "/run/user/1000/quorvel-_tmp_a%5Fb.lock"},
        {"/tmp/a/b", "/run/user/1000/quorvel-_tmp_a_b.lock"},
        {"/tmp/a%5Fb", "/run/user/1000/quorvel-_tmp_a%255Fb.lock"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sys::instance_lock_path("/run/user/1000", c.identity), c.path) << c.identity;
    }
    // A path too long for a file name gives a file name of its digest.
    const std::string deep = "/tmp/" + std::string(300, 'd');
    const std::filesystem::path first = sys::instance_lock_path("/run", deep + "/wayland-0");
    const std::filesystem::path second = sys::instance_lock_path("/run", deep + "/wayland-1");
    EXPECT_EQ(first.parent_path(), "/run");
    EXPECT_LE(first.filename().string().size(), 255u);
    EXPECT_TRUE(first.filename().string().starts_with("quorvel-")) << first;
    EXPECT_TRUE(first.filename().string().ends_with(".lock")) << first;
    EXPECT_NE(first, second);
}

TEST(LockDirectory, RuntimeDirectoryElseOneOfTheUsersOwn) {
    test::TempTree tree;
    EXPECT_EQ(sys::lock_directory("/run/user/1000", tree.path()), "/run/user/1000");
    const std::string own = tree.path("quorvel-" + std::to_string(geteuid()));
    for (const char* runtime_dir : {static_cast<const char*>(nullptr), "", "relative"}) {
        EXPECT_EQ(sys::lock_directory(runtime_dir, tree.path()), own);
        struct stat status;
        ASSERT_EQ(lstat(own.c_str(), &status), 0);
        EXPECT_TRUE(S_ISDIR(status.st_mode));
        EXPECT_EQ(status.st_mode & 0777, 0700u);
        EXPECT_EQ(status.st_uid, geteuid());
    }
}

// A directory in a shared place that another user could have made or can
// enter is not used: the dock then runs without a lock.
TEST(LockDirectory, RefusesWhatOthersMadeOrCanEnter) {
    const std::string name = "quorvel-" + std::to_string(geteuid());
    {
        test::TempTree tree;
        tree.make_dir(name);
        chmod(tree.path(name).c_str(), 0755);
        EXPECT_EQ(sys::lock_directory(nullptr, tree.path()), std::nullopt);
    }
    {
        test::TempTree tree;
        mkdir(tree.path("real").c_str(), 0700);
        tree.link(name, tree.path("real"));
        EXPECT_EQ(sys::lock_directory(nullptr, tree.path()), std::nullopt);
    }
    {
        test::TempTree tree;
        tree.write(name, "");
        EXPECT_EQ(sys::lock_directory(nullptr, tree.path()), std::nullopt);
    }
    {
        test::TempTree tree;
        EXPECT_EQ(sys::lock_directory(nullptr, tree.path("missing")), std::nullopt);
    }
    if (geteuid() == 0) {
        test::TempTree tree;
        mkdir(tree.path(name).c_str(), 0700);
        ASSERT_EQ(chown(tree.path(name).c_str(), 65534, 65534), 0);
        EXPECT_EQ(sys::lock_directory(nullptr, tree.path()), std::nullopt);
    }
}

// A child that takes a lock and holds it until it is killed; returns its
// pid once it holds the lock.
pid_t hold_in_child(const std::function<sys::InstanceLock()>& take) {
    int ready[2];
    if (pipe(ready) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
        const char answer = take() == sys::InstanceLock::held ? 'y' : 'n';
        if (write(ready[1], &answer, 1) != 1) _exit(1);
        for (;;) pause();
    }
    close(ready[1]);
    char answer = 0;
    const bool held = read(ready[0], &answer, 1) == 1 && answer == 'y';
    close(ready[0]);
    return held ? child : -1;
}

pid_t hold_in_child(const std::string& path) {
    return hold_in_child([&] { return sys::take_instance_lock(path); });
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

namespace {

// A dock that holds its display's lock under one name of it turns away
// another under any other name of the same display, and only of it.
TEST(LockThisDisplay, EveryNameOfOneDisplayFindsTheSameLock) {
    test::TempTree tree;
    const std::string runtime = tree.make_dir("run");
    tree.write("run/wayland-1", "");
    struct Case {
        sys::DisplayKind kind;
        std::string first;
        std::string second;
        sys::InstanceLock second_gets;
    };
    const std::vector<Case> cases = {
        {sys::DisplayKind::x11, ":41", "unix/:41", sys::InstanceLock::busy},
        {sys::DisplayKind::x11, ":42", ":42.0", sys::InstanceLock::busy},
        {sys::DisplayKind::x11, "unix:43", "localhost:43.0", sys::InstanceLock::busy},
        {sys::DisplayKind::x11, ":44", ":45", sys::InstanceLock::held},
        {sys::DisplayKind::x11, ":46", "elsewhere:46", sys::InstanceLock::held},
        {sys::DisplayKind::wayland, "wayland-1", runtime + "/wayland-1", sys::InstanceLock::busy},
        {sys::DisplayKind::wayland, "wayland-2", "wayland-3", sys::InstanceLock::held},
    };
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    for (const Case& c : cases) {
        const char* variable = c.kind == sys::DisplayKind::x11 ? "DISPLAY" : "WAYLAND_DISPLAY";
        setenv(variable, c.first.c_str(), 1);
        const pid_t holder = hold_in_child([&] { return sys::lock_this_display(c.kind); });
        ASSERT_GT(holder, 0) << c.first;
        setenv(variable, c.second.c_str(), 1);
        EXPECT_EQ(sys::lock_this_display(c.kind), c.second_gets) << c.first << " " << c.second;
        kill(holder, SIGKILL);
        waitpid(holder, nullptr, 0);
    }
    // Nothing to name the display: no lock, and no file.
    unsetenv("DISPLAY");
    EXPECT_EQ(sys::lock_this_display(sys::DisplayKind::x11), sys::InstanceLock::unavailable);
    setenv("DISPLAY", "nonsense", 1);
    EXPECT_EQ(sys::lock_this_display(sys::DisplayKind::x11), sys::InstanceLock::unavailable);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("XDG_RUNTIME_DIR");
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(runtime)) {
        if (entry.path().filename().string().ends_with(".lock")) ++files;
    }
    EXPECT_EQ(files, 10u);
}

}  // namespace

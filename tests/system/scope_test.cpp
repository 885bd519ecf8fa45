// Started applications in systemd scopes of their own: the unit names, the
// session bus, and the launcher against a stand-in for the user manager on a
// private bus.
#include "system/scope.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "proc.hpp"
#include "session_bus.hpp"
#include "support.hpp"
#include "system/launch.hpp"
#include "temp_tree.hpp"

namespace {

using namespace std::chrono_literals;

TEST(SystemdEscape, Table) {
    struct Case {
        const char* text;
        const char* escaped;
    };
    const Case cases[] = {
        {"firefox-esr", "firefox\\x2desr"},
        {"org.mozilla.firefox", "org.mozilla.firefox"},
        {".hidden", "\\x2ehidden"},
        {"a.b", "a.b"},
        {"my app", "my\\x20app"},
        {"a:b_c", "a:b_c"},
        {"a/b", "a\\x2fb"},
        {"caf\u00e9", "caf\\xc3\\xa9"},
        {"\\", "\\x5c"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(sys::systemd_escape(c.text), c.escaped) << c.text;
}

TEST(ScopeName, ConventionForApplications) {
    EXPECT_EQ(sys::scope_name("firefox-esr", 4242), "app-quorvel-firefox\\x2desr-4242.scope");
    EXPECT_EQ(sys::scope_name("org.gnome.Nautilus", 7), "app-quorvel-org.gnome.Nautilus-7.scope");
}

// A name that would pass 255 characters is cut in its app id, at a whole
// character or escape.
TEST(ScopeName, CutShortNeverInsideAnEscape) {
    const std::string fixed = "app-quorvel--12345.scope";
    const size_t room = sys::kUnitNameMax - fixed.size();
    for (size_t plain = room - 5; plain <= room; ++plain) {
        const std::string id = std::string(plain, 'a') + "-----";
        const std::string name = sys::scope_name(id, 12345);
        SCOPED_TRACE(plain);
        EXPECT_LE(name.size(), sys::kUnitNameMax);
        EXPECT_TRUE(name.ends_with("-12345.scope"));
        std::string escaped = name.substr(12, name.size() - fixed.size());
        // What is left of the id is whole: plain letters, then whole escapes.
        while (escaped.ends_with("\\x2d")) escaped.resize(escaped.size() - 4);
        EXPECT_EQ(escaped, std::string(std::min(plain, room), 'a'));
        EXPECT_GT(name.size(), sys::kUnitNameMax - 4);
    }
    EXPECT_EQ(sys::scope_name(std::string(1000, 'b'), 1).size(), sys::kUnitNameMax);
}

TEST(SessionBusAddress, FromTheEnvironmentOrTheUserSocket) {
    test::TempTree tree;
    const std::string with_socket = tree.make_dir("run");
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = with_socket + "/bus";
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const std::string plain_file = tree.make_dir("plain");
    tree.write("plain/bus", "");

    struct Case {
        const char* what;
        const char* bus_address;
        std::string runtime_dir;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"the variable wins", "unix:path=/x", with_socket, "unix:path=/x"},
        {"the user socket", nullptr, with_socket, "unix:path=" + path},
        {"an empty variable is unset", "", with_socket, "unix:path=" + path},
        {"no socket there", nullptr, tree.path("none"), std::nullopt},
        {"a file that is no socket", nullptr, plain_file, std::nullopt},
        {"a relative runtime directory", nullptr, "run", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sys::session_bus_address(c.bus_address, c.runtime_dir.c_str()), c.expected)
            << c.what;
    }
    EXPECT_EQ(sys::session_bus_address(nullptr, nullptr), std::nullopt);
    close(listener);
}

// The pids of the test's children that run linger with this argument.
std::vector<pid_t> running_linger(const std::string& marker) {
    std::vector<pid_t> found;
    for (pid_t pid : test::children()) {
        const auto args = test::cmdline(pid);
        if (args.size() == 2 && args[1] == marker) found.push_back(pid);
    }
    return found;
}

// The test's children but the bus and its stand-in.
std::vector<pid_t> started_children(const test::SessionBus& bus) {
    std::vector<pid_t> started;
    for (pid_t pid : test::children()) {
        if (!bus.owns(pid)) started.push_back(pid);
    }
    return started;
}

// Ends what the test started.
void end_all(const test::SessionBus& bus) {
    for (pid_t pid : started_children(bus)) kill(pid, SIGKILL);
    EXPECT_TRUE(test::iterate_until([&] { return started_children(bus).empty(); }));
}

const std::string kLinger = LINGER_PATH;

class ScopedLaunch : public ::testing::Test {
  protected:
    // A launcher on the test bus, at once: launches it is asked for before
    // it knows whether a user manager is there wait for it to find out.
    std::unique_ptr<sys::ScopeLauncher> connected_launcher() {
        auto launcher = std::make_unique<sys::ScopeLauncher>(bus.address());
        EXPECT_TRUE(launcher->scopes().holds_launches());
        return launcher;
    }

    std::string marker = "scope-marker-" + std::to_string(getpid());
    test::SessionBus bus;
};

// The string value of a property in a call's a(sv), as text.
std::string property(GVariant* properties, const char* name) {
    GVariant* value = nullptr;
    for (gsize i = 0; i < g_variant_n_children(properties); ++i) {
        const gchar* key = nullptr;
        GVariant* candidate = nullptr;
        g_variant_get_child(properties, i, "(&sv)", &key, &candidate);
        if (std::string(key) == name)
            value = candidate;
        else
            g_variant_unref(candidate);
    }
    if (!value) return "";
    gchar* text = g_variant_print(value, TRUE);
    std::string result = text;
    g_free(text);
    g_variant_unref(value);
    return result;
}

TEST_F(ScopedLaunch, OneCallWithTheScopeOfTheRunningProcess) {
    bus.start_systemd();
    auto launcher = connected_launcher();
    test::StderrCapture capture;
    launcher->launch({kLinger + " " + marker, "org.example.Linger", "Linger"});
    std::vector<pid_t> started;
    ASSERT_TRUE(test::iterate_until([&] {
        started = running_linger(marker);
        return started.size() == 1 && launcher->scopes().pending() == 0;
    }));
    EXPECT_EQ(capture.text(), "quorvel: launching " + kLinger + " " + marker + "\n");

    const std::vector<GVariant*> calls = bus.start_transient_unit_calls();
    ASSERT_EQ(calls.size(), 1u);
    GVariant* args = calls[0];
    ASSERT_EQ(g_variant_n_children(args), 4u);
    auto child = [&](gsize i) {
        GVariant* boxed = g_variant_get_child_value(args, i);
        GVariant* value = g_variant_get_variant(boxed);
        g_variant_unref(boxed);
        return value;
    };
    GVariant* name = child(0);
    GVariant* mode = child(1);
    GVariant* properties = child(2);
    GVariant* aux = child(3);
    EXPECT_EQ(std::string(g_variant_get_string(name, nullptr)),
              "app-quorvel-org.example.Linger-" + std::to_string(started[0]) + ".scope");
    EXPECT_EQ(std::string(g_variant_get_string(mode, nullptr)), "fail");
    EXPECT_EQ(property(properties, "PIDs"), "[uint32 " + std::to_string(started[0]) + "]");
    EXPECT_EQ(property(properties, "Description"), "'Linger'");
    EXPECT_EQ(property(properties, "CollectMode"), "'inactive-or-failed'");
    EXPECT_EQ(g_variant_n_children(aux), 0u);
    for (GVariant* v : {name, mode, properties, aux, args}) g_variant_unref(v);
    end_all(bus);
}

// The program runs only once the scope's job has ended: the stand-in answers
// late and writes down when, and the process is seen running its program
// only after that.
TEST_F(ScopedLaunch, TheProgramWaitsForItsScope) {
    bus.start_systemd();
    test::TempTree tree;
    const std::string answered = tree.path("answered");
    bus.replace_start_transient_unit(
        "import time\n"
        "time.sleep(0.4)\n"
        "open('" +
        answered +
        "', 'w').write(repr(time.monotonic()))\n"
        "self.EmitSignal('org.freedesktop.systemd1.Manager', 'JobRemoved', 'uoss',"
        " [1, '/org/freedesktop/systemd1/job/1', args[0], 'done'])\n"
        "ret = '/org/freedesktop/systemd1/job/1'\n");
    auto launcher = connected_launcher();
    launcher->launch({kLinger + " " + marker, "linger", "Linger"});

    // The moment linger first shows in the new process, on the clock python
    // reads with time.monotonic().
    double ran_at = 0;
    ASSERT_TRUE(test::iterate_until(
        [&] {
            if (running_linger(marker).empty()) return false;
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            ran_at = static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
            return true;
        },
        10s));
    std::ifstream file(answered);
    double answered_at = 0;
    ASSERT_TRUE(file >> answered_at) << "the program ran before the stand-in answered";
    EXPECT_GE(ran_at, answered_at);
    EXPECT_TRUE(test::iterate_until([&] { return launcher->scopes().pending() == 0; }));
    end_all(bus);
}

// No session bus, or one on which nothing owns systemd's name: the program
// starts at once, as it always has, with no call and no message.
TEST_F(ScopedLaunch, WithoutAUserManagerAsBefore) {
    std::vector<std::unique_ptr<sys::ScopeLauncher>> launchers;
    launchers.push_back(std::make_unique<sys::ScopeLauncher>(std::nullopt));
    launchers.push_back(std::make_unique<sys::ScopeLauncher>(bus.address()));
    // The second connects and finds no user manager.
    EXPECT_TRUE(test::iterate_until([&] { return !launchers[1]->scopes().holds_launches(); }));
    for (const auto& launcher : launchers) {
        test::StderrCapture capture;
        launcher->launch({kLinger + " " + marker, "linger", "Linger"});
        // The program was running when launch returned: nothing held the
        // process back.
        const std::vector<pid_t> started = started_children(bus);
        ASSERT_EQ(started.size(), 1u);
        EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(started[0]) + "/exe"),
                  kLinger);
        EXPECT_EQ(capture.text(), "quorvel: launching " + kLinger + " " + marker + "\n");
        end_all(bus);
    }
    bus.start_systemd();
    EXPECT_TRUE(bus.start_transient_unit_calls().empty());
}

// A launch asked for before the launcher knows that no user manager is
// there waits only until it knows, then runs as any other, without a word.
TEST_F(ScopedLaunch, ALaunchBeforeTheBusIsKnown) {
    sys::ScopeLauncher launcher(bus.address());
    test::StderrCapture capture;
    launcher.launch({kLinger + " " + marker, "linger", "Linger"});
    EXPECT_TRUE(test::iterate_until(
        [&] { return running_linger(marker).size() == 1 && launcher.scopes().pending() == 0; }));
    EXPECT_FALSE(launcher.scopes().holds_launches());
    EXPECT_EQ(capture.text(), "quorvel: launching " + kLinger + " " + marker + "\n");
    end_all(bus);
    bus.start_systemd();
    EXPECT_TRUE(bus.start_transient_unit_calls().empty());
}

// A user manager that never answers: the program still runs after about a
// second, launch returns at once meanwhile, and the failure is said once.
TEST_F(ScopedLaunch, ABusThatNeverAnswers) {
    bus.start_systemd();
    test::TempTree tree;
    const std::string answered = tree.path("answered");
    bus.replace_start_transient_unit("import time\ntime.sleep(4)\nopen('" + answered +
                                     "', 'w').write('late')\nret = '/x'\n");
    auto launcher = connected_launcher();
    test::StderrCapture capture;
    for (int i = 0; i < 2; ++i) launcher->launch({kLinger + " " + marker, "linger", "Linger"});
    EXPECT_TRUE(running_linger(marker).empty() || !std::filesystem::exists(answered));
    ASSERT_TRUE(test::iterate_until([&] { return running_linger(marker).size() == 2; }, 3500ms));
    EXPECT_FALSE(std::filesystem::exists(answered)) << "ran only once the stand-in answered";
    ASSERT_TRUE(test::iterate_until([&] { return launcher->scopes().pending() == 0; }));
    const std::string line = "quorvel: launching " + kLinger + " " + marker + "\n";
    EXPECT_EQ(capture.text(), line + line +
                                  "quorvel: could not give Linger its own scope: no answer within "
                                  "a second\n");
    end_all(bus);
}

// A program that cannot run is reported once the process knows it.
TEST_F(ScopedLaunch, AProgramThatCannotRun) {
    bus.start_systemd();
    auto launcher = connected_launcher();
    test::StderrCapture capture;
    launcher->launch({"/nonexistent/program --x", "program", "Program"});
    EXPECT_TRUE(test::iterate_until(
        [&] { return launcher->scopes().pending() == 0 && started_children(bus).empty(); }));
    test::iterate_until([] { return false; }, 100ms);
    EXPECT_EQ(capture.text(),
              "quorvel: launching /nonexistent/program --x\n"
              "quorvel: failed to launch /nonexistent/program --x: No such file or directory (os "
              "error 2)\n");
}

// Many launches leave nothing behind: no request, descriptor or zombie.
TEST_F(ScopedLaunch, ThousandLaunchesLeaveNothingBehind) {
    bus.start_systemd();
    auto launcher = connected_launcher();
    test::StderrCapture capture;
    const auto settled = [&] {
        return test::iterate_until(
            [&] { return launcher->scopes().pending() == 0 && started_children(bus).empty(); },
            60s);
    };
    // One launch first, so that the connection to the bus is counted in.
    launcher->launch({kLinger + " exit", "linger", "Linger"});
    ASSERT_TRUE(settled());
    const size_t descriptors = test::open_descriptors(getpid());
    for (int i = 0; i < 1000; ++i) {
        launcher->launch({kLinger + " exit", "linger", "Linger"});
        if (i % 50 == 49) {
            test::iterate_until([&] { return launcher->scopes().pending() == 0; }, 30s);
        }
    }
    ASSERT_TRUE(settled());
    EXPECT_EQ(bus.start_transient_unit_calls().size(), 1001u);
    // The last processes' error pipes close as the loop sees them end.
    EXPECT_TRUE(test::iterate_until([&] {
        return test::open_descriptors(getpid()) == descriptors;
    })) << test::open_descriptors(getpid())
        << " descriptors open, " << descriptors << " before";
}

}  // namespace

// The real dock with a systemd user manager on its session bus (a stand-in on
// a private bus): a press puts the started application into a scope of its
// own.

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>

#include "dock_run.hpp"
#include "proc.hpp"
#include "session_bus.hpp"
#include "x_session.hpp"

namespace {

namespace fs = std::filesystem;

// Clicks the only item of a running dock and checks two sides of the launch: the child process
// that appears under the dock, and the single StartTransientUnit call recorded on the private bus.
// The child's pid, found first, is what the expected scope name is built from.
TEST(Scopes, APressStartsTheApplicationInAScopeOfItsOwn) {
    test::SessionBus bus;
    bus.start_systemd();
    e2e::XSession x(1920, 1080);
    const fs::path dir = fs::temp_directory_path() / ("quorvel-scopes." + std::to_string(getpid()));
    fs::create_directories(dir);
    e2e::write_icon(dir / "red.png", 48, 0xFF0000);
    const std::string marker = "e2e-scope-" + std::to_string(getpid());
    const fs::path entry = dir / "org.example.Linger.desktop";
    std::ofstream(entry) << "[Desktop Entry]\nName=Linger\nExec=" LINGER_PATH " " << marker
                         << "\nIcon=" << (dir / "red.png").string() << "\n";

    e2e::DockRun run("[[app]]\ndesktop = \"" + entry.string() + "\"\n");
    const Window window = run.start_and_wait(x, {{"DBUS_SESSION_BUS_ADDRESS", bus.address()}});
    const auto g = x.geometry(window);
    x.move_pointer(g.x + g.width / 2, g.y + g.height - 30);
    x.click(1);

    pid_t started = -1;
    ASSERT_TRUE(e2e::wait_for([&] {
        // The application is known by its one argument, which carries this test's pid, so other
        // children of the dock are passed over.
        for (pid_t pid : test::children(run.process().pid)) {
            const auto args = test::cmdline(pid);
            if (args.size() == 2 && args[1] == marker) started = pid;
        }
        return started > 0;
    })) << run.stderr_text();
    std::vector<GVariant*> calls;
    ASSERT_TRUE(e2e::wait_for([&] {
        // Each poll replaces the list, so the references held from the last one are dropped first.
        for (GVariant* call : calls) g_variant_unref(call);
        calls = bus.start_transient_unit_calls();
        return !calls.empty();
    }));
    ASSERT_EQ(calls.size(), 1u);
    GVariant* boxed = g_variant_get_child_value(calls[0], 0);
    GVariant* name = g_variant_get_variant(boxed);
    // With pid 4242 the name is app-quorvel-org.example.Linger-4242.scope, its middle being the
    // entry's file name without .desktop.
    EXPECT_EQ(std::string(g_variant_get_string(name, nullptr)),
              "app-quorvel-org.example.Linger-" + std::to_string(started) + ".scope");
    g_variant_unref(name);
    g_variant_unref(boxed);
    for (GVariant* call : calls) g_variant_unref(call);
    EXPECT_EQ(run.stderr_text(), "quorvel: launching " LINGER_PATH " " + marker + "\n");
    // The assertion above guarantees a positive pid here; kill with -1 would signal every process
    // it may.
    kill(started, SIGKILL);
    fs::remove_all(dir);
}

}  // namespace

#pragma once

// A private session bus for tests (dbus-daemon with the session
// configuration, so the system's activation files are there as on a real
// desktop), and a stand-in for the systemd user manager on it: python3-
// dbusmock's systemd template, which records every call.

#include <gio/gio.h>
#include <glib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace test {

// Runs the default main context until the condition holds or the time is
// up; whether it holds.
inline bool iterate_until(const std::function<bool()>& condition,
                          std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        g_main_context_iteration(nullptr, FALSE);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class SessionBus {
  public:
    SessionBus() {
        const char* argv[] = {"dbus-daemon", "--session", "--nofork", "--print-address", nullptr};
        int out = -1;
        GError* error = nullptr;
        if (!g_spawn_async_with_pipes(nullptr, const_cast<gchar**>(argv), nullptr,
                                      GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                                                  G_SPAWN_STDERR_TO_DEV_NULL),
                                      nullptr, nullptr, &daemon_, nullptr, &out, nullptr, &error)) {
            throw std::runtime_error(error->message);
        }
        std::string line;
        char c;
        while (read(out, &c, 1) == 1 && c != '\n') line.push_back(c);
        close(out);
        if (line.empty()) throw std::runtime_error("dbus-daemon gave no address");
        address_ = line;
        connection_ = g_dbus_connection_new_for_address_sync(
            address_.c_str(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        if (!connection_) throw std::runtime_error("cannot connect to the test bus");
    }
    ~SessionBus() {
        stop_systemd();
        g_object_unref(connection_);
        stop(daemon_);
    }
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    const std::string& address() const { return address_; }

    // Whether pid is the bus or the stand-in, not something a test started.
    bool owns(pid_t pid) const { return pid == daemon_ || pid == mock_; }

    // Starts the stand-in for systemd's user manager and waits for its name.
    void start_systemd() {
        const char* argv[] = {"/usr/bin/python3", "-m",      "dbusmock", "--session",
                              "--template",       "systemd", nullptr};
        gchar** environment =
            g_environ_setenv(g_get_environ(), "DBUS_SESSION_BUS_ADDRESS", address_.c_str(), TRUE);
        GError* error = nullptr;
        const bool started =
            g_spawn_async(nullptr, const_cast<gchar**>(argv), environment,
                          GSpawnFlags(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDOUT_TO_DEV_NULL),
                          nullptr, nullptr, &mock_, &error);
        g_strfreev(environment);
        if (!started) throw std::runtime_error(error->message);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!has_owner("org.freedesktop.systemd1")) {
            if (std::chrono::steady_clock::now() > end) throw std::runtime_error("no mock");
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    void stop_systemd() {
        if (mock_ > 0) stop(mock_);
        mock_ = -1;
    }

    bool has_owner(const char* name) const {
        GVariant* reply = g_dbus_connection_call_sync(
            connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "NameHasOwner", g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"),
            G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
        gboolean owned = FALSE;
        if (reply) {
            g_variant_get(reply, "(b)", &owned);
            g_variant_unref(reply);
        }
        return owned;
    }

    // Replaces the stand-in's StartTransientUnit with python code; args holds
    // the call's arguments, and the code sets ret to the job's path.
    void replace_start_transient_unit(const std::string& code) {
        mock_call("AddMethod",
                  g_variant_new("(sssss)", "org.freedesktop.systemd1.Manager", "StartTransientUnit",
                                "ssa(sv)a(sa(sv))", "o", code.c_str()));
    }

    // The arguments of every StartTransientUnit call the stand-in received.
    std::vector<GVariant*> start_transient_unit_calls() {
        GVariant* reply = mock_call("GetMethodCalls", g_variant_new("(s)", "StartTransientUnit"));
        std::vector<GVariant*> calls;
        GVariant* list = g_variant_get_child_value(reply, 0);
        for (gsize i = 0; i < g_variant_n_children(list); ++i) {
            GVariant* call = g_variant_get_child_value(list, i);
            calls.push_back(g_variant_get_child_value(call, 1));
            g_variant_unref(call);
        }
        g_variant_unref(list);
        g_variant_unref(reply);
        return calls;
    }

  private:
    GVariant* mock_call(const char* method, GVariant* parameters) {
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_sync(
            connection_, "org.freedesktop.systemd1", "/org/freedesktop/systemd1",
            "org.freedesktop.DBus.Mock", method, parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, 10000,
            nullptr, &error);
        if (!reply) throw std::runtime_error(error->message);
        return reply;
    }

    static void stop(GPid pid) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }

    GPid daemon_ = -1;
    GPid mock_ = -1;
    std::string address_;
    GDBusConnection* connection_ = nullptr;
};

}  // namespace test

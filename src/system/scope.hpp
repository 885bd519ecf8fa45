#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace sys {

// Started applications get a systemd scope of their own, as desktop
// environments give them: otherwise they stay in the dock's control group,
// and stopping or restarting the dock's unit would kill them with it.

// The text escaped as systemd escapes unit name parts: every byte other than
// an ASCII letter or digit, ":", "_" or "." becomes "\xNN" (lower-case hex),
// and so does a leading ".".
std::string systemd_escape(std::string_view text);

// Unit names are at most this long, ".scope" included.
inline constexpr size_t kUnitNameMax = 255;

// The scope for an application started as pid, named as systemd's
// convention for applications asks: "app-quorvel-<escaped app id>-<pid>.scope".
// An app id that would make the name longer than kUnitNameMax is cut short,
// never inside an escape.
std::string scope_name(std::string_view app_id, pid_t pid);

// The session bus: DBUS_SESSION_BUS_ADDRESS when set, else the user bus
// socket runtime_dir/bus when it exists; nothing otherwise. A bus is never
// started for the dock.
std::optional<std::string> session_bus_address(const char* bus_address, const char* runtime_dir);
// The same for the process's environment.
std::optional<std::string> session_bus_address();

// The systemd user manager on a session bus. It connects in the background
// and follows whether anything owns systemd's name there; nothing waits for
// the bus, and no service is ever started on the dock's behalf.
class SystemdScopes {
  public:
    // Nothing connects without an address.
    explicit SystemdScopes(const std::optional<std::string>& address);
    ~SystemdScopes();
    SystemdScopes(const SystemdScopes&) = delete;
    SystemdScopes& operator=(const SystemdScopes&) = delete;

    // Whether launches wait for a scope: a user manager is there, or the
    // dock is still finding out (the first moments after start).
    bool holds_launches() const;

    // What became of a request: nothing to say once the scope exists, or
    // when there turned out to be no user manager to ask; else why there is
    // no scope.
    using Done = std::function<void(const std::optional<std::string>& failure)>;

    // Asks for the scope name holding pid, described by description, as soon
    // as the user manager is known to be there, and calls done once the scope
    // exists, the request failed, there is no user manager after all, or a
    // second has passed.
    void start_scope(const std::string& name, pid_t pid, const std::string& description, Done done);

    // Requests not answered yet.
    size_t pending() const;

    struct State;

  private:
    std::unique_ptr<State> state_;
};

}  // namespace sys

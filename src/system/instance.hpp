#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sys {

// One dock per display: a lock file per display, held with flock for the
// life of the dock, so the system drops it however the dock ends. The file
// is named after the display's identity, which every name of the display
// shares, so that no second dock starts on it under another name.

// The identity of an X display, its screen number dropped:
// - ":N" for local display N, however it is named (":N", ":N.0",
//   "unix:N", "unix/:N", "/tmp/.X11-unix/XN", or over TCP "localhost:N",
//   "127.0.0.1:N", "[::1]:N" or this machine's own host_name with ":N");
// - "host:N" for display N of another host, the host in lower case;
// - the socket's path, symbolic links resolved, for any other socket named
//   by its path.
// Nothing for a text that names no display.
std::optional<std::string> x11_display_identity(std::string_view name, std::string_view host_name);

// The identity of a Wayland display: the path of its socket as the client
// library finds it (an absolute name is the path; any other, wayland-0 when
// nothing is named, lies in runtime_dir), symbolic links resolved where the
// path exists. Nothing when a relative name has no absolute runtime_dir.
std::optional<std::string> wayland_display_identity(const char* name, const char* runtime_dir);

// The lock file of a display identity in the given directory. Slashes of a
// socket's path become underscores (an underscore "%5F"), so that no two
// identities share a file.
std::string instance_lock_path(const std::string& directory, std::string_view identity);

// The directory of the lock files: runtime_dir when it is an absolute path;
// else "quorvel-<uid>" in shared, made with mode 0700 when missing. An
// existing one is used only when it is a directory (not a link to one) that
// belongs to this user and that nobody else may enter, so that nobody else
// can keep the dock from starting or see its files. Nothing when neither
// can be used.
std::optional<std::string> lock_directory(const char* runtime_dir,
                                          const std::string& shared = "/tmp");

enum class InstanceLock {
    held,         // this process holds the lock now, until it ends
    busy,         // another process holds it
    unavailable,  // the file cannot be used; the dock runs without a lock
};

// Takes the lock without waiting. The descriptor stays open, close-on-exec,
// for the rest of the process. A file that belongs to another user is not
// used, so nobody else can keep the dock from starting.
InstanceLock take_instance_lock(const std::string& path);

// The kind of display the dock opened.
enum class DisplayKind { x11, wayland };

// Locks the display the dock opened, named by the process's environment
// (DISPLAY or WAYLAND_DISPLAY); unavailable when it cannot be told or no
// directory can hold the lock. Called once the display is open, so that a
// display that cannot be opened leaves no file behind.
InstanceLock lock_this_display(DisplayKind kind);

}  // namespace sys

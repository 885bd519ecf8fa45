#pragma once

#include <optional>
#include <string>

namespace sys {

// One dock per display: a lock file per display, held with flock for the
// life of the dock, so the system drops it however the dock ends.

// The lock file for the display the dock would show on: WAYLAND_DISPLAY when
// set, else DISPLAY (its screen number dropped: ":0" and ":0.0" are one
// display). It lies in runtime_dir when that is an absolute path, else in
// /tmp with the user's id in its name. Nothing without a display.
std::optional<std::string> instance_lock_path(const char* wayland_display, const char* display,
                                              const char* runtime_dir, unsigned uid);

enum class InstanceLock {
    held,         // this process holds the lock now, until it ends
    busy,         // another process holds it
    unavailable,  // the file cannot be used; the dock runs without a lock
};

// Takes the lock without waiting. The descriptor stays open, close-on-exec,
// for the rest of the process. A file that belongs to another user is not
// used, so nobody else can keep the dock from starting.
InstanceLock take_instance_lock(const std::string& path);

// instance_lock_path and take_instance_lock with the process's environment;
// unavailable when there is no display to lock.
InstanceLock lock_this_display();

}  // namespace sys

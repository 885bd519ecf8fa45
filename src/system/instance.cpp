#include "system/instance.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

namespace sys {

namespace {

// The display name as one file name component.
std::string display_key(std::string_view name, bool x11) {
    if (x11) {
        // ":0.1" and ":0" are one display; only a dot after the last colon
        // separates a screen number.
        const size_t colon = name.rfind(':');
        const size_t dot = name.rfind('.');
        if (colon != std::string_view::npos && dot != std::string_view::npos && dot > colon) {
            name = name.substr(0, dot);
        }
    }
    std::string key(name);
    for (char& c : key) {
        if (c == '/') c = '_';
    }
    return key;
}

bool is_set(const char* value) {
    return value && *value;
}

}  // namespace

std::optional<std::string> instance_lock_path(const char* wayland_display, const char* display,
                                              const char* runtime_dir, unsigned uid) {
    std::string key;
    if (is_set(wayland_display)) {
        key = display_key(wayland_display, false);
    } else if (is_set(display)) {
        key = display_key(display, true);
    } else {
        return std::nullopt;
    }
    if (is_set(runtime_dir) && runtime_dir[0] == '/') {
        return std::string(runtime_dir) + "/quorvel-" + key + ".lock";
    }
    return "/tmp/quorvel-" + std::to_string(uid) + "-" + key + ".lock";
}

InstanceLock take_instance_lock(const std::string& path) {
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return InstanceLock::unavailable;
    struct stat status;
    if (fstat(fd, &status) != 0 || status.st_uid != geteuid() || !S_ISREG(status.st_mode)) {
        close(fd);
        return InstanceLock::unavailable;
    }
    int result;
    while ((result = flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (result == 0) return InstanceLock::held;
    const bool busy = errno == EWOULDBLOCK;
    close(fd);
    return busy ? InstanceLock::busy : InstanceLock::unavailable;
}

InstanceLock lock_this_display() {
    const auto path = instance_lock_path(std::getenv("WAYLAND_DISPLAY"), std::getenv("DISPLAY"),
                                         std::getenv("XDG_RUNTIME_DIR"), geteuid());
    return path ? take_instance_lock(*path) : InstanceLock::unavailable;
}

}  // namespace sys

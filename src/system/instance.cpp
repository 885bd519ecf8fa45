/*
 * Keeps a second dock off a display by reducing the display's name to an identity, deriving a lock
 * file's path from it and taking an exclusive flock on that file. lock_this_display runs the
 * chain: identity first, then directory, path and lock, and a step that fails gives unavailable.
 * Only a lock held elsewhere gives busy. No state is kept in memory: the lock lives in a
 * descriptor that take_instance_lock leaves open on success and closes otherwise.
 */
#include "system/instance.hpp"

#include <fcntl.h>
#include <glib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <filesystem>

namespace sys {

namespace {

bool is_set(const char* value) {
    return value && *value;
}

// True for empty text: display_number tests for that itself, while x11_display_identity thereby
// accepts a bare final dot, as in ":0.".
bool all_digits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Changes ASCII letters only, so the identity does not depend on the locale.
std::string lower_case(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

// The path with symbolic links, "." and ".." resolved as far as it exists;
// the rest as written, without redundant parts.
std::string canonical_path(const std::string& path) {
    std::error_code error;
    // The overload with an error code reports a failed lookup without throwing; the path is then
    // only tidied as text, with links left unresolved.
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
    return error ? std::filesystem::path(path).lexically_normal().string() : resolved.string();
}

// A display number as written ("041" is 41); nothing unless digits.
std::optional<unsigned long> display_number(std::string_view text) {
    unsigned long number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // from_chars reports a number too large for unsigned long as an error, so it is refused, not
    // wrapped.
    if (text.empty() || !all_digits(text) || error != std::errc() ||
        end != text.data() + text.size())
        return std::nullopt;
    return number;
}

// A display named by the path of its socket, which a screen number may
// follow: the X server's own socket for display N is local display N.
std::string x11_socket_identity(std::string path) {
    const size_t dot = path.rfind('.');
    // A suffix counts as a screen number only in the last part of the path, and only when no file
    // has the full name. "/tmp/.X11-unix/X0.1" loses ".1", while the dot in ".X11-unix" is left
    // alone.
    if (dot != std::string::npos && dot > path.rfind('/') && dot + 1 < path.size() &&
        all_digits(std::string_view(path).substr(dot + 1)) && !std::filesystem::exists(path)) {
        path.erase(dot);
    }
    const std::filesystem::path socket = canonical_path(path);
    const std::string file = socket.filename().string();
    // Both sides are resolved, so the directories still compare equal where /tmp is itself a link.
    if (socket.parent_path() == canonical_path("/tmp/.X11-unix") && file.size() > 1 &&
        file[0] == 'X') {
        // A name such as "Xfoo" has no number and falls through to the plain path.
        if (const auto number = display_number(std::string_view(file).substr(1))) {
            return ":" + std::to_string(*number);
        }
    }
    return socket.string();
}

// Local hosts by the names that always mean this machine.
bool is_loopback(std::string_view host) {
    return host == "localhost" || host == "127.0.0.1" || host == "::1";
}

}  // namespace

std::optional<std::string> x11_display_identity(std::string_view name, std::string_view host_name) {
    if (name.empty()) return std::nullopt;
    if (name.front() == '/') return x11_socket_identity(std::string(name));
    // [protocol/]host:display[.screen]
    std::string_view protocol;
    // For "tcp/Box:1.0" the protocol is "tcp", the host "Box" and the rest "1.0"; on a machine of
    // another name the identity is "box:1".
    if (const size_t slash = name.rfind('/'); slash != std::string_view::npos) {
        protocol = name.substr(0, slash);
        name.remove_prefix(slash + 1);
    }
    // The last colon, since an IPv6 host has colons of its own: "[::1]:0" splits into "[::1]" and
    // "0".
    const size_t colon = name.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    std::string_view host = name.substr(0, colon);
    std::string_view rest = name.substr(colon + 1);
    const size_t dot = rest.find('.');
    if (dot != std::string_view::npos && !all_digits(rest.substr(dot + 1))) return std::nullopt;
    const auto number = display_number(rest.substr(0, dot));
    if (!number) return std::nullopt;
    // The brackets go before the comparison, because is_loopback knows the bare "::1".
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    const std::string lower_host = lower_case(host);
    // A "unix" protocol or host means the local socket, whatever follows.
    const bool local = protocol == "unix" || host.empty() || host == "unix" ||
                       is_loopback(lower_host) ||
                       (!host_name.empty() && lower_host == lower_case(host_name));
    return (local ? std::string() : lower_host) + ":" + std::to_string(*number);
}

std::optional<std::string> wayland_display_identity(const char* name, const char* runtime_dir) {
    // As the client library does when WAYLAND_DISPLAY is unset.
    if (!is_set(name)) name = "wayland-0";
    // An absolute name needs no runtime_dir, so this comes before that test.
    if (name[0] == '/') return canonical_path(name);
    // A relative directory would mean a different place for each working directory, so it gives no
    // identity.
    if (!is_set(runtime_dir) || runtime_dir[0] != '/') return std::nullopt;
    return canonical_path(std::string(runtime_dir) + "/" + name);
}

std::string instance_lock_path(const std::string& directory, std::string_view identity) {
    std::string key;
    // "/run/a_b" becomes "_run_a%5Fb". The percent sign is escaped as well; otherwise an identity
    // that contains the text "%5F" would share a file with one that has an underscore there.
    for (const char c : identity) {
        if (c == '/') {
            key += '_';
        } else if (c == '_') {
            key += "%5F";
        } else if (c == '%') {
            key += "%25";
        } else {
            key += c;
        }
    }
    std::string file = "quorvel-" + key + ".lock";
    // A socket's path may be longer than a file name can be.
    if (file.size() > NAME_MAX) {
        // Hashes the identity itself, not the escaped key. The digest is 64 hex digits, so the
        // name comes to 77 bytes; it is copied into file before g_free.
        gchar* digest = g_compute_checksum_for_data(
            G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(identity.data()), identity.size());
        file = std::string("quorvel-") + digest + ".lock";
        g_free(digest);
    }
    return directory + "/" + file;
}

std::optional<std::string> lock_directory(const char* runtime_dir, const std::string& shared) {
    if (is_set(runtime_dir) && runtime_dir[0] == '/') return std::string(runtime_dir);
    const uid_t user = geteuid();
    const std::string directory = shared + "/quorvel-" + std::to_string(user);
    // An existing directory is the normal case after the first start. New or old, it then goes
    // through the same checks.
    if (mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
    struct stat status;
    // lstat describes a link itself, which then fails S_ISDIR. Mode 0750 is refused, since 0750 &
    // 077 leaves 050.
    if (lstat(directory.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) ||
        status.st_uid != user || (status.st_mode & 077) != 0) {
        return std::nullopt;
    }
    return directory;
}

InstanceLock take_instance_lock(const std::string& path) {
    // The lock belongs to the open file description, so a launched program that inherited the
    // descriptor could keep it after the dock ends; O_CLOEXEC prevents that. O_NOFOLLOW makes open
    // fail when the file name is a link.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return InstanceLock::unavailable;
    struct stat status;
    // Checks the open descriptor, not the path, so the file examined is the one that gets locked.
    if (fstat(fd, &status) != 0 || status.st_uid != geteuid() || !S_ISREG(status.st_mode)) {
        close(fd);
        return InstanceLock::unavailable;
    }
    int result;
    // A signal may interrupt the call; only that error is retried.
    while ((result = flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    // fd is left open here, since closing it would drop the lock. A second call for the same path
    // in this process opens the file anew and gets busy.
    if (result == 0) return InstanceLock::held;
    // Read before close, which may change errno.
    const bool busy = errno == EWOULDBLOCK;
    close(fd);
    return busy ? InstanceLock::busy : InstanceLock::unavailable;
}

InstanceLock lock_this_display(DisplayKind kind) {
    const char* runtime_dir = std::getenv("XDG_RUNTIME_DIR");
    std::optional<std::string> identity;
    if (kind == DisplayKind::wayland) {
        // runtime_dir serves twice: here to find the socket of a relative name, and below as the
        // first choice for the lock's directory.
        identity = wayland_display_identity(std::getenv("WAYLAND_DISPLAY"), runtime_dir);
    } else if (const char* display = std::getenv("DISPLAY")) {
        identity = x11_display_identity(display, g_get_host_name());
    }
    if (!identity) return InstanceLock::unavailable;
    const auto directory = lock_directory(runtime_dir);
    return directory ? take_instance_lock(instance_lock_path(*directory, *identity))
                     : InstanceLock::unavailable;
}

}  // namespace sys

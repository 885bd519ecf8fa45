#include "base/files.hpp"

#include <fcntl.h>
#include <glib.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/diag.hpp"
#include "base/text.hpp"

namespace base {

namespace {

// A path with an inner NUL byte cannot be handed to the system without being
// cut short at it, which would name a different file.
bool has_nul(const std::string& path) {
    return path.find('\0') != std::string::npos;
}

// Closes the descriptor when the read is over, whichever way it ends.
struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

// The directory part of a path: "." for a bare name, "/" for a name at the
// root.
std::string directory_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// As many links as the kernel follows in one path before ELOOP.
constexpr int kMaxLinks = 40;

// Follows the symbolic links at the end of path, changing it to the file
// they lead to, which may not exist yet. Returns why it cannot.
std::optional<std::string> follow_links(std::string& path) {
    for (int hops = 0;; ++hops) {
        struct stat info;
        if (::lstat(path.c_str(), &info) != 0) {
            if (errno == ENOENT) return std::nullopt;
            return path + ": " + os_error_text(errno);
        }
        if (!S_ISLNK(info.st_mode)) return std::nullopt;
        if (hops == kMaxLinks) return path + ": " + os_error_text(ELOOP);
        char target[PATH_MAX];
        const ssize_t length = ::readlink(path.c_str(), target, sizeof target);
        if (length < 0) return path + ": " + os_error_text(errno);
        if (static_cast<size_t>(length) == sizeof target) {
            return path + ": " + os_error_text(ENAMETOOLONG);
        }
        path = join_path(directory_of(path), std::string_view(target, length));
    }
}

bool write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        text.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

}  // namespace

std::string join_path(std::string_view directory, std::string_view name) {
    if (!name.empty() && name.front() == '/') return std::string(name);
    std::string path;
    path.reserve(directory.size() + 1 + name.size());
    path.append(directory);
    if (!path.empty() && path.back() != '/') path.push_back('/');
    path.append(name);
    return path;
}

bool path_exists(const std::string& path) {
    struct stat info;
    return !has_nul(path) && ::stat(path.c_str(), &info) == 0;
}

bool is_existing_non_directory(const std::string& path) {
    struct stat info;
    return !has_nul(path) && ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

std::variant<std::string, ReadError> read_utf8_file(const std::string& path) {
    if (has_nul(path)) return ReadError{"file name contained an unexpected NUL byte"};

    // Opening a FIFO blocks until a writer appears; opened without blocking,
    // a FIFO nobody writes to reads as empty instead of holding up start-up.
    Descriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
    if (file.fd < 0) return ReadError{os_error_text(errno)};
    const int flags = ::fcntl(file.fd, F_GETFL);
    if (flags < 0 || ::fcntl(file.fd, F_SETFL, flags & ~O_NONBLOCK) < 0) {
        return ReadError{os_error_text(errno)};
    }

    std::string text;
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(file.fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return ReadError{os_error_text(errno)};
        if (n == 0) break;
        if (text.size() + static_cast<size_t>(n) > kMaxFileBytes) {
            return ReadError{os_error_text(EFBIG)};
        }
        text.append(buffer, static_cast<size_t>(n));
    }
    if (!is_valid_utf8(text)) return ReadError{"stream did not contain valid UTF-8"};
    return text;
}

std::optional<std::string> write_file_atomically(const std::string& path, std::string_view text) {
    if (has_nul(path)) return "file name contained an unexpected NUL byte";
    std::string target = path;
    if (auto error = follow_links(target)) return error;

    const std::string directory = directory_of(target);
    if (g_mkdir_with_parents(directory.c_str(), 0700) != 0) {
        return "cannot make the directory " + directory + ": " + os_error_text(errno);
    }
    struct stat existing;
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode)) return target + ": " + os_error_text(EISDIR);

    // In the target's directory, so that the rename stays on one file
    // system and replaces the file in one step.
    std::string temporary = join_path(directory, "." + name_of(target) + ".XXXXXX");
    Descriptor file{g_mkstemp_full(temporary.data(), O_WRONLY | O_CLOEXEC, exists ? 0600 : 0644)};
    if (file.fd < 0) return "cannot make a file in " + directory + ": " + os_error_text(errno);
    const auto fail = [&](const std::string& what) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return what + ": " + os_error_text(error);
    };

    if (exists) {
        // Only root may give a file to another owner: anyone else's save
        // leaves the file theirs, as an editor's does.
        [[maybe_unused]] const int given = ::fchown(file.fd, existing.st_uid, existing.st_gid);
        if (::fchmod(file.fd, existing.st_mode & 07777) != 0) {
            return fail("cannot set the mode of " + target);
        }
    }
    if (!write_all(file.fd, text) || ::fsync(file.fd) != 0) return fail("cannot write " + target);
    const int fd = file.fd;
    file.fd = -1;
    if (::close(fd) != 0) return fail("cannot write " + target);
    if (::rename(temporary.c_str(), target.c_str()) != 0) return fail("cannot replace " + target);

    // The new name reaches the disk with the directory. The new content is
    // in place already, so a directory that cannot be synced is no failure.
    Descriptor parent{::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (parent.fd >= 0) ::fsync(parent.fd);
    return std::nullopt;
}

}  // namespace base

#include "base/files.hpp"

#include <fcntl.h>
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

}  // namespace base

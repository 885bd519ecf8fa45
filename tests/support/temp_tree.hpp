#pragma once

// A temporary directory tree for tests of code that reads the file system,
// and a way to run a check without root's power to read any file.

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace test {

// A fresh directory under /tmp, removed with everything in it at the end.
// Other users may enter it, so a check run as another user can reach what
// it is meant to find unreadable.
class TempTree {
  public:
    TempTree() {
        std::string pattern = "/tmp/quorvel-test-XXXXXX";
        if (!mkdtemp(pattern.data())) std::abort();
        root_ = pattern;
        chmod(root_.c_str(), 0755);
    }
    ~TempTree() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    // The absolute path of a relative one inside the tree; the root itself
    // for an empty one.
    std::string path(const std::string& relative = "") const {
        return relative.empty() ? root_ : root_ + "/" + relative;
    }

    // Writes a file, making its parent directories; returns its path.
    std::string write(const std::string& relative, const std::string& content) const {
        const std::filesystem::path file = path(relative);
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << content;
        return file;
    }

    // Makes a directory and its parents; returns its path.
    std::string make_dir(const std::string& relative) const {
        std::filesystem::create_directories(path(relative));
        return path(relative);
    }

    // Makes a symbolic link at relative pointing to target; returns its path.
    std::string link(const std::string& relative, const std::string& target) const {
        const std::filesystem::path file = path(relative);
        std::filesystem::create_directories(file.parent_path());
        std::filesystem::create_symlink(target, file);
        return file;
    }

  private:
    std::string root_;
};

// Runs check in a child process that, when the tests run as root, has first
// become the unprivileged user "nobody" (uid and gid 65534), so permissions
// apply to it. Returns what check returned, or "child failed".
inline std::string run_unprivileged(const std::function<std::string()>& check) {
    int channel[2];
    if (pipe(channel) != 0) return "pipe failed";
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(1);
        const std::string result = check();
        const bool written = ::write(channel[1], result.data(), result.size()) ==
                             static_cast<ssize_t>(result.size());
        _exit(written ? 0 : 1);
    }
    close(channel[1]);
    std::string result;
    char buffer[4096];
    for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;) result.append(buffer, n);
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? result : "child failed";
}

}  // namespace test

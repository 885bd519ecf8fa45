#include "base/diag.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace base {

namespace {

// The lines said while each OnceEach lives, the latest made last; they may
// end in any order.
std::vector<std::set<std::string>*>& said_once() {
    static std::vector<std::set<std::string>*> said;
    return said;
}

}  // namespace

OnceEach::OnceEach() {
    said_once().push_back(&said_);
}

OnceEach::~OnceEach() {
    std::erase(said_once(), &said_);
}

void diag(std::string_view message) {
    if (!said_once().empty() && !said_once().back()->emplace(message).second) return;
    std::string line;
    line.reserve(message.size() + 10);
    line.append("quorvel: ").append(message).push_back('\n');

    std::string_view rest = line;
    while (!rest.empty()) {
        ssize_t written = ::write(STDERR_FILENO, rest.data(), rest.size());
        if (written < 0 && errno == EINTR) continue;
        // Closed (EBADF), broken pipe (EPIPE, the signal being ignored) or any
        // other failure: the line is dropped, the dock goes on.
        if (written <= 0) return;
        rest.remove_prefix(static_cast<size_t>(written));
    }
}

std::string os_error_text(int error_number) {
    return std::string(std::strerror(error_number)) + " (os error " + std::to_string(error_number) +
           ")";
}

}  // namespace base

#pragma once

#include <set>
#include <string>
#include <string_view>

namespace base {

// Writes "quorvel: <message>\n" to standard error as one unbuffered write.
// A closed standard error, or one whose reader has gone, drops the line
// without effect.
void diag(std::string_view message);

// While one lives, diag says each line once: several docks going through
// the same change say what they have to say once, not once each.
class OnceEach {
  public:
    OnceEach();
    ~OnceEach();
    OnceEach(const OnceEach&) = delete;
    OnceEach& operator=(const OnceEach&) = delete;

  private:
    std::set<std::string> said_;
};

// The system's text for an error number followed by " (os error N)",
// for example "No such file or directory (os error 2)".
std::string os_error_text(int error_number);

}  // namespace base

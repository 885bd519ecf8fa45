#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sys {

// Watches files for whatever an editor does when it saves one: writes it in
// place, writes another file and renames it over the first, or removes it
// and creates it again. A burst of such events makes one call of changed, a
// moment after the last of them. A file whose directory does not exist yet
// is watched through the nearest directory above it that does, so it is
// seen when it appears. Runs in the GLib main loop; costs nothing while
// nothing changes.
class FileWatch {
  public:
    explicit FileWatch(std::function<void()> changed);
    ~FileWatch();
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;

    // From now on watches these absolute paths, and only these.
    void watch(const std::vector<std::string>& paths);

    struct State;

  private:
    std::unique_ptr<State> state_;
};

// How long after the last event of a burst changed is called.
inline constexpr unsigned kWatchSettleMs = 100;

}  // namespace sys

#pragma once

#include <functional>

namespace base {

// Runs a function once when the main loop (GLib's default context) is next
// idle, however often it was asked to before then: a burst of requests
// makes one run. Dropping it cancels a run still to come; the function may
// drop it.
class IdleOnce {
  public:
    explicit IdleOnce(std::function<void()> run);
    ~IdleOnce();
    IdleOnce(const IdleOnce&) = delete;
    IdleOnce& operator=(const IdleOnce&) = delete;

    void schedule();
    void cancel();
    bool pending() const { return source_ != 0; }

  private:
    static int on_idle(void* data);

    std::function<void()> run_;
    unsigned source_ = 0;
};

}  // namespace base

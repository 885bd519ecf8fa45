#pragma once

#include <chrono>
#include <memory>

#include "platform/windows.hpp"

namespace platform::wayland {

// How long the tracker waits before connecting again after its connection
// ended: first, doubled after each connection that did not work (it ended
// before the windows were read, on something that is not sway's protocol,
// or was not made at all), at most longest; first again after one that
// worked.
struct SwayRetry {
    std::chrono::milliseconds first{250};
    std::chrono::milliseconds longest{60'000};
};

// The waits of SwayRetry, one after each connection that ended.
class SwayBackoff {
  public:
    explicit SwayBackoff(SwayRetry retry) : retry_(retry), next_(retry.first) {}

    // The wait before the next attempt, after a connection that worked or
    // not.
    std::chrono::milliseconds after(bool worked);

  private:
    SwayRetry retry_;
    std::chrono::milliseconds next_;
};

// No tree is asked for sooner than this after the last one came: a burst
// of events makes at most one request per gap, and the last event of it
// one after the gap.
inline constexpr std::chrono::milliseconds kSwayTreeGap{16};

// Where sway's windows are, from its IPC: the socket named by SWAYSOCK,
// followed in the default main context through its window and workspace
// events (never polled; events that change only a title are passed over).
// Nothing when SWAYSOCK is unset or its socket cannot be connected. When
// sway ends the connection, or says something that is not its protocol,
// the connection is closed and made again after a wait (retry), then the
// windows read again; until then the last report stands.
std::unique_ptr<AreaTracker> track_sway_windows(WindowsChanged changed, SwayRetry retry = {});

}  // namespace platform::wayland

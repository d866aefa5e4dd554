// The pace of the frame loop.
#pragma once

#include <chrono>

// vsync() does not wait on every X server, so frames are also paced by the clock at the
// display's usual 60 Hz. A late frame is not caught up: one frame is one simulation step, and
// after a stall the game goes on at its usual speed.
class pacer {
  public:
    static constexpr std::chrono::nanoseconds PERIOD{1000000000 / 60};
    // Waits until the next frame is due.
    void wait();

  private:
    std::chrono::steady_clock::time_point next = std::chrono::steady_clock::now();
};

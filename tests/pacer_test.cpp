// The frame loop's pace: 60 frames a second at most, and after a stall (a busy machine, a
// window being dragged) the same pace again, with no frames hurried to catch up. Only lower
// bounds on time are checked: a busy machine makes every wait longer, never shorter.
#include <chrono>
#include <thread>

#include "shell/pacer.h"
#include "tests/support.h"

namespace {

using std::chrono::steady_clock;

// The time that `frames` frames paced by `pace` take.
steady_clock::duration frames_take(pacer &pace, int frames) {
    auto start = steady_clock::now();
    for (int i = 0; i < frames; i++)
        pace.wait();
    return steady_clock::now() - start;
}

TEST(pacer, frames_come_at_most_sixty_a_second) {
    pacer pace;
    EXPECT_GE(frames_take(pace, 12), 11 * pacer::PERIOD);
}

TEST(pacer, after_a_stall_the_frames_keep_their_pace_and_none_is_caught_up) {
    pacer pace;
    frames_take(pace, 3);
    // Half a second without frames, after which thirty frames are late.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_GE(frames_take(pace, 7), 6 * pacer::PERIOD);
}

} // namespace

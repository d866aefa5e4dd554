/*
 * Sleeps until a deadline moved on by one period per call; a missed deadline restarts from now.
 */
#include "shell/pacer.h"

#include <thread>

void pacer::wait() {
    auto now = std::chrono::steady_clock::now();
    next += PERIOD;
    if (next < now)
        next = now;
    else
        std::this_thread::sleep_until(next);
}

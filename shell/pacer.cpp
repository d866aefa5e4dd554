#include "shell/pacer.h"

#include <allegro.h>
#include <thread>

#include "view/changes.h"

void pacer::wait() {
    auto now = std::chrono::steady_clock::now();
    next += PERIOD;
    if (next < now)
        next = now;
    else
        std::this_thread::sleep_until(next);
}

void show_frame(pacer &pace) {
    vsync();
    pace.wait();
    changed.copy(screen);
}

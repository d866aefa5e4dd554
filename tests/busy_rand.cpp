// Preloaded into the game (LD_PRELOAD), does to the C library's random generator what a
// desktop's sound client may: seeds it again and draws from it, from a thread of its own, all
// the time the game runs. A game must not change for it.
#include <cstdlib>
#include <ctime>
#include <thread>
#include <unistd.h>

namespace {

const bool started = [] {
    std::thread([] {
        for (unsigned i = 0;; i++) {
            srand(static_cast<unsigned>(time(nullptr)) + i);
            for (int n = 0; n < 10; n++)
                rand();
            usleep(200);
        }
    }).detach();
    return true;
}();

} // namespace

#include "input/requests.h"

#include <atomic>

namespace {

// The exit status asked for; -1 while the program runs on.
std::atomic<int> requested{-1};
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler sets it");

} // namespace

void request_quit(int status) {
    int none = -1;
    requested.compare_exchange_strong(none, status);
}

bool quit_requested() {
    return requested.load() >= 0;
}

int quit_status() {
    return quit_requested() ? requested.load() : 0;
}

#include "input/requests.h"

#include <atomic>
#include <csignal>
#include <signal.h>
#include <unistd.h>

namespace {

// The exit status asked for; -1 while the program runs on.
std::atomic<int> requested{-1};
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler sets it");

// Work underway that must not be cut short, and the signal to end by once it is done (0: none).
std::atomic<int> unbroken{0};
std::atomic<int> ending{0};

[[noreturn]] void die(int signal) {
    std::signal(signal, SIG_DFL);
    // The thread that ends may be one that holds the signal back, a library's own or a signal
    // handler's.
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, signal);
    pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    raise(signal);
    _exit(128 + signal);
}

// The desktop asked the game to pause: its window lost the keyboard.
std::atomic<bool> pause_asked{false};
std::atomic<bool> without_keyboard{false};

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

// The work and the end each announce themselves before they look at the other, so that at least
// one of them sees both and ends the program.
void end_at_once(int signal) {
    ending.store(signal);
    if (unbroken.load() == 0)
        die(signal);
}

uninterrupted::uninterrupted() {
    unbroken.fetch_add(1);
}

uninterrupted::~uninterrupted() {
    if (unbroken.fetch_sub(1) == 1 && ending.load() != 0)
        die(ending.load());
}

void request_pause() {
    pause_asked.store(true);
}

bool take_pause_request() {
    return pause_asked.exchange(false);
}

void note_away(bool a) {
    without_keyboard.store(a);
}

bool away() {
    return without_keyboard.load();
}

#include "shell/quit.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <signal.h>
#include <unistd.h>

#include "input/requests.h"
#include "record/kept.h"
#include "shell/game.h"

// Xlib's names clash with the library's, so it comes last.
#include <X11/Xlib.h>

namespace {

const int ENDING[] = {SIGTERM, SIGHUP, SIGINT};

// The same signal again this soon is the same request, sent twice by whoever sent it.
const long long GRACE_NS = 1000000000;

// When each of ENDING first came, in nanoseconds of the monotonic clock; 0 while it has not.
std::atomic<long long> first_came[3];

sigset_t ending_signals() {
    sigset_t set;
    sigemptyset(&set);
    for (int number : ENDING)
        sigaddset(&set, number);
    return set;
}

void on_signal(int number) {
    int saved_errno = errno;
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    long long at = now.tv_sec * 1000000000LL + now.tv_nsec + 1, none = 0;
    std::atomic<long long> &first = first_came[number == SIGTERM ? 0 : number == SIGHUP ? 1 : 2];
    if (first.compare_exchange_strong(none, at))
        request_quit(128 + number);
    else if (at - first.load() >= GRACE_NS)
        end_at_once(number);
    errno = saved_errno;
}

std::mutex keeper_lock;
game *keeper = nullptr;

// How long the recording of the game under way waits for the frame that changes it to end.
const std::chrono::milliseconds FRAME_WAIT(500);

// Xlib calls this from whichever thread found the connection gone, often the library's input
// thread while the main thread waits for a key, and ends the process itself if it returns. The
// library's shutdown would wait for the X lock that thread may hold, so the table is saved
// here and the process ends without running anything else. The lock keeps the main thread
// from releasing the table meanwhile, and the scorekeeper's own lock from changing it: the
// main thread never calls the X library while it holds either. The recordings follow the
// scores: the game under way ends at the frame last done, unless the frame loop is held up in a
// congratulation, when no game is under way.
int on_lost_display(Display *) {
    keeper_lock.lock();
    if (keeper) {
        keeper->scores.save();
        if (keeper->changing.try_lock_for(FRAME_WAIT))
            end_recording(*keeper, DISPLAY_LOST);
        keep_ended(*keeper);
        finish_keeping();
    }
    std::fputs("zarvok: lost the connection to the X server\n", stderr);
    _exit(1);
}

} // namespace

void hold_quit_signals() {
    sigset_t set = ending_signals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void install_quit_handlers() {
    struct sigaction action = {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : ENDING)
        sigaction(number, &action, nullptr);
    // A write to the socket of an X server that has gone would end the program at once, with
    // no word and no save; ignored, the write fails and Xlib calls the handler below.
    signal(SIGPIPE, SIG_IGN);
    // So would a save past the file-size limit; ignored, the write fails and is reported.
    signal(SIGXFSZ, SIG_IGN);
    XSetIOErrorHandler(on_lost_display);
    sigset_t set = ending_signals();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

void save_on_lost_display(game *playing) {
    std::lock_guard<std::mutex> hold(keeper_lock);
    keeper = playing;
}

#include "shell/quit.h"

#include <csignal>
#include <cstdio>
#include <mutex>
#include <unistd.h>

#include "input/requests.h"
#include "score/scorekeeper.h"

// Xlib's names clash with the library's, so it comes last.
#include <X11/Xlib.h>

namespace {

void on_signal(int number) {
    request_quit(128 + number);
}

std::mutex keeper_lock;
scorekeeper *keeper = nullptr;

// Xlib calls this from whichever thread found the connection gone, often the library's input
// thread while the main thread waits for a key, and ends the process itself if it returns. The
// library's shutdown would wait for the X lock that thread may hold, so the table is saved
// here and the process ends without running anything else. The lock keeps the main thread
// from releasing the table meanwhile, and the scorekeeper's own lock from changing it: the
// main thread never calls the X library while it holds either.
int on_lost_display(Display *) {
    keeper_lock.lock();
    if (keeper)
        keeper->save();
    std::fputs("zarvok: lost the connection to the X server\n", stderr);
    _exit(1);
}

} // namespace

void install_quit_handlers() {
    struct sigaction action = {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (int number : {SIGTERM, SIGHUP, SIGINT})
        sigaction(number, &action, nullptr);
    // A write to the socket of an X server that has gone would end the program at once, with
    // no word and no save; ignored, the write fails and Xlib calls the handler below.
    signal(SIGPIPE, SIG_IGN);
    XSetIOErrorHandler(on_lost_display);
}

void save_on_lost_display(scorekeeper *k) {
    std::lock_guard<std::mutex> hold(keeper_lock);
    keeper = k;
}

#include "shell/quit.h"

#include <allegro.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <thread>
#include <unistd.h>

#include "score/scorekeeper.h"

// Xlib's names clash with the library's, so it comes last.
#include <X11/Xlib.h>

namespace {

// The exit status asked for; -1 while the program runs on.
std::atomic<int> requested{-1};
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler sets it");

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

const std::chrono::milliseconds NAP(10);

// Stays for a while, but ends as soon as the program is asked to end: false then.
bool stay(std::chrono::steady_clock::duration length) {
    auto end = std::chrono::steady_clock::now() + length;
    while (!quit_requested() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(NAP);
    return !quit_requested();
}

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

bool wait_for_key(key_wait which) {
    if (which == FRESH_KEY) {
        if (!stay(std::chrono::seconds(1)))
            return false;
        clear_keybuf();
    }
    // The library's readkey would spin while it waits.
    while (!keypressed()) {
        if (quit_requested())
            return false;
        std::this_thread::sleep_for(NAP);
    }
    readkey();
    return true;
}

#include "input/wait.h"

#include <allegro.h>
#include <chrono>
#include <thread>

#include "input/gamepad.h"
#include "input/requests.h"
#include "input/screen_switch.h"

namespace {

const std::chrono::milliseconds NAP(10);

// Stays for a while, but ends as soon as the program is asked to end: false then.
bool stay(std::chrono::steady_clock::duration length) {
    auto end = std::chrono::steady_clock::now() + length;
    while (!quit_requested() && std::chrono::steady_clock::now() < end) {
        answer_switch_keys();
        std::this_thread::sleep_for(NAP);
    }
    return !quit_requested();
}

// The player who answered is at the game, wherever the keyboard went while the screen waited:
// the desktop's request to pause goes.
bool answered() {
    take_pause_request();
    return true;
}

// The library's readkey would spin while it waits. A program asked to end takes no answer.
bool wait_until(std::chrono::steady_clock::time_point end) {
    for (;;) {
        answer_switch_keys();
        if (quit_requested())
            return false;
        if (keypressed() && !switch_key(readkey()))
            return answered();
        poll_gamepad();
        if (pad_pressed())
            return answered();
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(NAP);
    }
}

} // namespace

bool wait_for_key(key_wait which) {
    if (which == FRESH_KEY) {
        if (!stay(std::chrono::seconds(1)))
            return false;
        clear_keybuf();
        // A button held down since before is no fresh press either.
        poll_gamepad();
    }
    return wait_until(std::chrono::steady_clock::time_point::max());
}

bool wait_for_key_within(double seconds) {
    return wait_until(std::chrono::steady_clock::now() +
                      std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                          std::chrono::duration<double>(seconds)));
}

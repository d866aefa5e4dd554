#include "input/screen_switch.h"

#include <allegro.h>
#include <atomic>

void (*switch_screen)() = nullptr;
void (*refit_screen)() = nullptr;

namespace {

std::atomic<int> presses{0};

// Per key, whether it is down (a press while it is, is the keyboard's repeat) and whether its
// press was a switch.
struct switch_key_state {
    std::atomic<bool> down{false};
    std::atomic<bool> switching{false};
};
switch_key_state f11, enter, pad_enter;

switch_key_state *state_of(int scan_code) {
    switch (scan_code) {
    case KEY_F11:
        return &f11;
    case KEY_ENTER:
        return &enter;
    case KEY_ENTER_PAD:
        return &pad_enter;
    default:
        return nullptr;
    }
}

// Called by the library's keyboard thread for every press and release.
void on_key(int code) {
    int scan_code = code & 0x7f;
    switch_key_state *k = state_of(scan_code);
    if (!k)
        return;
    if (code & 0x80) {
        k->down = false;
        k->switching = false;
        return;
    }
    if (k->down.exchange(true))
        return;
    if (scan_code == KEY_F11 || (key_shifts & KB_ALT_FLAG)) {
        k->switching = true;
        presses++;
    }
}

} // namespace

void watch_switch_keys() {
    keyboard_lowlevel_callback = on_key;
}

void answer_switch_keys() {
    if (presses.exchange(0) % 2 && switch_screen)
        switch_screen();
    if (refit_screen)
        refit_screen();
}

bool switch_key(int read) {
    int scan_code = read >> 8;
    // With Alt held the library queues a key without its character.
    return scan_code == KEY_F11 ||
           ((scan_code == KEY_ENTER || scan_code == KEY_ENTER_PAD) && (read & 0xff) == 0);
}

bool held_for_switch(int scan_code) {
    switch_key_state *k = state_of(scan_code);
    return k && k->switching;
}

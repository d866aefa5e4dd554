// F11 and Alt+Enter switch the game between a window and full screen at any time: in play and
// while a screen waits for a key. The library's keyboard thread counts the presses; the main
// thread, which alone may change the graphics mode, switches when it next looks.
#pragma once

// The switch itself, set by the shell; nothing happens while it is unset.
extern void (*switch_screen)();

// Shows the picture again where the window's size has changed, set by the shell; the frame loop
// and the key waits call it through answer_switch_keys.
extern void (*refit_screen)();

// Counts the presses of F11 and of Enter (the main one or the keypad's) with Alt from now on;
// a key held down counts once, however long the keyboard repeats it. After install_keyboard.
void watch_switch_keys();

// Switches if the keys were pressed an odd number of times since the last look: two quick
// presses leave the screen as it was; then follows the window's size (refit_screen). The frame
// loop looks every frame, the key waits while they wait.
void answer_switch_keys();

// Whether a key taken from the library's queue (as readkey gives it) is a switch key: it
// answers no key wait.
bool switch_key(int read);

// Whether the key is held as part of a switch: Enter pressed with Alt, until it is released,
// even if Alt goes first. It starts no game meanwhile.
bool held_for_switch(int scan_code);

// Waiting for the player to press a key, or a gamepad's button, between the frames of play: the
// prompt and the high-score screens.
#pragma once

enum key_wait {
    ANY_KEY,  // a key pressed before the wait answers it
    FRESH_KEY // the screen stays a second, then keys pressed so far are dropped
};

// Waits for a key press and takes it from the queue, or for a gamepad's button to go down since
// the gamepad was last read (with FRESH_KEY, since the first second), or for a request to end:
// true if the player ended the wait, and then the desktop's request to pause made meanwhile is
// dropped (input/requests.h). F11 and Alt+Enter switch the screen meanwhile and answer nothing.
// It sleeps between looks, so waiting costs no processor time.
bool wait_for_key(key_wait which);

// As wait_for_key(ANY_KEY), for `seconds` at most: false also when they went by without a key.
bool wait_for_key_within(double seconds);

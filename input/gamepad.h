// Gamepads and joysticks, through the library's joystick driver (on Linux, the devices
// /dev/input/js*): a second source of the controls of play, beside the keys. The first stick and
// the last (the d-pad on most pads) aim: left and right turn, up and down change the speed. The
// first button fires, the second starts and ends games as Enter does, the third brings the
// normal view back, the fourth pauses, and the shoulder buttons (the fifth and sixth) zoom out
// and in.
#pragma once

#include "input/controls.h"

// Looks for gamepads, once, after the library's start-up. Without one the game plays from the
// keyboard alone, and nothing is said.
void install_gamepad();

// Reads the gamepads' state: once a frame, and between the looks of the key waits.
void poll_gamepad();

// True if a gamepad held the control at the last poll.
bool pad_held(control c);

// True if a button of a gamepad went down between the last two polls.
bool pad_pressed();

// A gamepad of the tests' own, handed to the library as a joystick driver: the library installs
// and polls it as it does its Linux driver for a real pad, and it fills the library's joy[] as
// that driver does. Its axes come in the order Linux gives a common pad's (the left stick, a
// trigger, the right stick, the other trigger, the d-pad), two to a stick as the library groups
// them; a trigger at rest stands at one end. The test moves the axes and presses the buttons by
// writing `pad`.
#pragma once

#include <allegro.h>

const int PAD_AXES = 8, PAD_BUTTONS = 11;
enum pad_axis { LEFT_X, LEFT_Y, LEFT_TRIGGER, RIGHT_X, RIGHT_Y, RIGHT_TRIGGER, DPAD_X, DPAD_Y };

struct pad_state {
    int axes;                 // how many the pad has, up to PAD_AXES
    int axis[PAD_AXES];       // -128 to 128
    bool button[PAD_BUTTONS]; // down
};

// A pad at rest with all its axes: the triggers released, at their low end.
pad_state resting_pad();

extern pad_state pad;
// Called at every poll before the pad's state is reported, when set: the module that gives the
// pad to the real game reads the state from a file there.
extern void (*pad_feed)();

extern JOYSTICK_DRIVER pad_driver;
const int PAD_DRIVER = AL_ID('Z', 'P', 'A', 'D');

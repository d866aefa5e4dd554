/*
 * Implements a joystick driver whose readings come from the global `pad`. pad_init() lays out the
 * library's joy[0] from `pad.axes`, and each pad_poll() copies the current axes and buttons into
 * it. `pad.axes` must therefore be set before the driver is installed and not raised afterwards.
 */
#include "tests/pad.h"

#include <cstdio>

pad_state pad = resting_pad();
void (*pad_feed)() = nullptr;

pad_state resting_pad() {
    pad_state p = {PAD_AXES, {}, {}};
    p.axis[LEFT_TRIGGER] = p.axis[RIGHT_TRIGGER] = -128;
    return p;
}

namespace {

// Static, because joy[] keeps pointers to these names.
char axis_names[PAD_AXES][8], button_names[PAD_BUTTONS][12];

int pad_init() {
    num_joysticks = 1;
    JOYSTICK_INFO &j = joy[0];
    j.flags = JOYFLAG_ANALOGUE | JOYFLAG_DIGITAL;
    // Rounds up, so 7 axes make 4 sticks, the last with one axis.
    j.num_sticks = (pad.axes + 1) / 2;
    for (int s = 0; s < j.num_sticks; s++) {
        j.stick[s].flags = JOYFLAG_ANALOGUE | JOYFLAG_DIGITAL | JOYFLAG_SIGNED;
        j.stick[s].num_axis = pad.axes - 2 * s >= 2 ? 2 : 1;
        j.stick[s].name = "Stick";
        for (int a = 0; a < j.stick[s].num_axis; a++) {
            std::snprintf(axis_names[2 * s + a], sizeof axis_names[0], "Axis %d", 2 * s + a);
            j.stick[s].axis[a].name = axis_names[2 * s + a];
        }
    }
    j.num_buttons = PAD_BUTTONS;
    for (int b = 0; b < PAD_BUTTONS; b++) {
        std::snprintf(button_names[b], sizeof button_names[0], "Button %d", b);
        j.button[b].name = button_names[b];
    }
    return 0;
}

void pad_exit() {}

// An analogue axis reads as pushed toward an end beyond half way, as the library's drivers
// report it.
int pad_poll() {
    // Runs first, so that this poll already reports what it writes to `pad`.
    if (pad_feed)
        pad_feed();
    JOYSTICK_INFO &j = joy[0];
    for (int i = 0; i < pad.axes; i++) {
        JOYSTICK_AXIS_INFO &a = j.stick[i / 2].axis[i % 2];
        a.pos = pad.axis[i];
        // Exactly -64 or 64 sets neither flag; a released trigger, at -128, sets d1.
        a.d1 = a.pos < -64;
        a.d2 = a.pos > 64;
    }
    for (int b = 0; b < PAD_BUTTONS; b++)
        j.button[b].b = pad.button[b];
    return 0;
}

} // namespace

JOYSTICK_DRIVER pad_driver = {
    PAD_DRIVER, "",      "",      "Test pad", pad_init, pad_exit,
    pad_poll,   nullptr, nullptr, nullptr,    nullptr,
};

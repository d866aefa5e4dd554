#include "input/gamepad.h"

#include <allegro.h>

namespace {

enum axis { ACROSS, UPRIGHT };
enum end { LOW, HIGH }; // left or up; right or down

// Buttons down at the last poll, and at the one before, one bit each.
unsigned long long down = 0, before = 0;

// A stick that aims: two axes, centred at rest. A throttle, at one end when at rest, does not.
bool aims(const JOYSTICK_STICK_INFO &s) {
    return s.num_axis >= 2 && !(s.flags & JOYFLAG_UNSIGNED);
}

// The library's digital reading of the axis: pushed more than half way toward that end.
bool pushed(const JOYSTICK_STICK_INFO &s, axis a, end e) {
    return aims(s) && (e == LOW ? s.axis[a].d1 : s.axis[a].d2);
}

bool stick(axis a, end e) {
    for (int n = 0; n < num_joysticks; n++) {
        const JOYSTICK_INFO &j = joy[n];
        // The library's first stick is the main directional control; a pad's d-pad comes last.
        if (j.num_sticks > 0 &&
            (pushed(j.stick[0], a, e) || pushed(j.stick[j.num_sticks - 1], a, e)))
            return true;
    }
    return false;
}

bool button(int b) {
    return num_joysticks > 0 && (down >> b & 1);
}

} // namespace

void install_gamepad() {
    // The library says what it did not find in allegro_error alone, where no later message of
    // the game's must pick it up.
    install_joystick(JOY_TYPE_AUTODETECT);
    allegro_error[0] = '\0';
}

void poll_gamepad() {
    before = down;
    down = 0;
    if (num_joysticks <= 0)
        return;
    poll_joystick();
    for (int n = 0; n < num_joysticks; n++)
        for (int b = 0; b < joy[n].num_buttons && b < MAX_JOYSTICK_BUTTONS; b++)
            if (joy[n].button[b].b)
                down |= 1ULL << b;
}

bool pad_held(control c) {
    switch (c) {
    case TURN_LEFT:
        return stick(ACROSS, LOW);
    case TURN_RIGHT:
        return stick(ACROSS, HIGH);
    case SPEED_UP:
        return stick(UPRIGHT, LOW);
    case SPEED_DOWN:
        return stick(UPRIGHT, HIGH);
    case FIRE:
        return button(0);
    case NEW_GAME:
        return button(1);
    case NORMAL_VIEW:
        return button(2);
    case PAUSE:
        return button(3);
    case ZOOM_OUT:
        return button(4);
    case ZOOM_IN:
        return button(5);
    case LARGER_BODIES:
    case SMALLER_BODIES:
    case SOUND_SWITCH:
    case QUIT:
    case AWAY:
    case CONTROLS:
        break;
    }
    return false;
}

bool pad_pressed() {
    return (down & ~before) != 0;
}

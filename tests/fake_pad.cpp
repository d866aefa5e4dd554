// Preloaded into the game (LD_PRELOAD), puts the tests' pad (tests/pad.h) first in the list
// where the library looks for Linux joystick drivers, so that the game finds it as it would a
// pad at /dev/input/js0. The pad's state is read at every poll from the file that
// ZARVOK_TEST_PAD names: the positions of its eight axes, then its buttons as a word of 0s and
// 1s, the first button first ("0 0 -128 0 0 -128 0 0 10000000000" holds the first button).
// Until the file is there, or while it is incomplete, the pad stays as it was.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tests/pad.h"

extern "C" {
_DRIVER_INFO _linux_joystick_driver_list[] = {
    {PAD_DRIVER, &pad_driver, TRUE},
    {JOY_TYPE_NONE, &joystick_none, TRUE},
    {0, nullptr, 0},
};
}

namespace {

void read_pad() {
    const char *path = std::getenv("ZARVOK_TEST_PAD");
    FILE *f = path ? std::fopen(path, "r") : nullptr;
    if (!f)
        return;
    pad_state p = resting_pad();
    bool whole = true;
    for (int &a : p.axis)
        whole = whole && std::fscanf(f, "%d", &a) == 1;
    char buttons[PAD_BUTTONS + 1] = {};
    whole = whole && std::fscanf(f, "%11s", buttons) == 1 && std::strlen(buttons) == PAD_BUTTONS;
    std::fclose(f);
    if (!whole)
        return;
    for (int b = 0; b < PAD_BUTTONS; b++)
        p.button[b] = buttons[b] == '1';
    pad = p;
}

const bool fed = (pad_feed = read_pad, true);

} // namespace

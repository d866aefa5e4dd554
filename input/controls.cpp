#include "input/controls.h"

#include <algorithm>
#include <allegro.h>

#include "input/gamepad.h"
#include "input/requests.h"
#include "input/screen_switch.h"

std::vector<int> control_keys[CONTROLS] = {
    {KEY_LEFT},
    {KEY_RIGHT},
    {KEY_UP},
    {KEY_DOWN},
    {KEY_SPACE},
    {KEY_ENTER, KEY_ENTER_PAD},
    {KEY_EQUALS, KEY_PLUS_PAD},
    {KEY_MINUS, KEY_MINUS_PAD},
    {KEY_0},
    {KEY_9},
    {KEY_TAB},
    {KEY_M},
    {KEY_P},
    {KEY_ESC},
    {},
};

// Two keys of one control are one: held together, they act once. Enter pressed with Alt
// switches the screen instead.
bool held(control c) {
    const std::vector<int> &keys = control_keys[c];
    return std::any_of(keys.begin(), keys.end(),
                       [](int k) { return key[k] != 0 && !held_for_switch(k); }) ||
           pad_held(c);
}

void add_key(control c, int scan_code) {
    if (scan_code <= 0 || scan_code >= KEY_MAX)
        return;
    for (const std::vector<int> &keys : control_keys)
        if (std::find(keys.begin(), keys.end(), scan_code) != keys.end())
            return;
    control_keys[c].push_back(scan_code);
}

bool (*given_controls)(control_set &held) = nullptr;

control_set read_controls() {
    control_set now;
    bool away = take_pause_request();
    if (given_controls && given_controls(now))
        return now;
    for (int c = 0; c < CONTROLS; c++)
        if (held(static_cast<control>(c)))
            now.hold(static_cast<control>(c));
    if (away)
        now.hold(AWAY);
    return now;
}
